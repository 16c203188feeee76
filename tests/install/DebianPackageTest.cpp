// cpack on this build: the Debian package's control fields and its files.

#include "InstallTestKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <memory>

namespace WASTRIX_TEST_UNIT {

using namespace InstallTestKit;

namespace {

// "Field: value" lines of the control file; a continuation line (starting
// with a space) belongs to the field before it.
QMap<QString, QString> ControlFields(const QString& text) {
  QMap<QString, QString> fields;
  QString last;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
      fields[last] += QLatin1Char('\n') + line;
      continue;
    }
    const qsizetype colon = line.indexOf(QStringLiteral(": "));
    last = line.left(colon);
    fields.insert(last, line.mid(colon + 2));
  }
  return fields;
}

// "drwxr-xr-x root/root 0 2024-01-01 00:00 ./usr/bin/" as "usr/bin/ 0755",
// as Tree gives an installed folder; the owner must be root.
QString PackageTree(const QString& listing) {
  QStringList entries;
  for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 6) {
      ADD_FAILURE() << "odd line: " << line.toStdString();
      continue;
    }
    EXPECT_EQ(parts[1], QStringLiteral("root/root")) << line.toStdString();
    const QString modeText = parts[0].mid(1);
    int mode = 0;
    for (int i = 0; i < 9; ++i)
      if (i < modeText.size() && modeText[i] != QLatin1Char('-'))
        mode |= 1 << (8 - i);
    QString path = parts.mid(5).join(QLatin1Char(' '));
    if (path == QStringLiteral("./"))
      continue;
    path.remove(0, 2);
    entries.append(Entry(path, mode));
  }
  entries.sort();
  return entries.join(QLatin1Char('\n'));
}

// The package cpack makes of this build, made once for the tests here.
class DebianPackage : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Out = std::make_unique<TTempDir>();
    const TRun cpack =
        RunTool(QStringLiteral(WASTRIX_CPACK),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(WASTRIX_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), Out->Path()},
                QProcessEnvironment::systemEnvironment(), Out->Path());
    CpackFailure = cpack.Code == 0 ? QString() : cpack.Describe(QStringLiteral("cpack"));
  }
  static void TearDownTestSuite() { Out.reset(); }

  void SetUp() override {
    ASSERT_TRUE(CpackFailure.isEmpty()) << CpackFailure.toStdString();
    const QString architecture = DebianArchitecture();
    ASSERT_FALSE(architecture.isEmpty());
    Package =
        Out->File(QStringLiteral("wastrix_%1_%2.deb").arg(QStringLiteral(WASTRIX_VERSION), architecture));
    ASSERT_TRUE(QFileInfo::exists(Package)) << TestKit::FolderEntries(Out->Path()).join(u' ').toStdString();
  }

  static inline std::unique_ptr<TTempDir> Out;
  static inline QString CpackFailure;
  QString Package;
};

TEST_F(DebianPackage, CpackMakesAPackageWithTheProjectsFieldsAndOnlyTheInstalledFiles) {
  const QString architecture = DebianArchitecture();
  const QString version = QStringLiteral(WASTRIX_VERSION);
  const QString& package = Package;

  const TRun info = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package});
  ASSERT_EQ(info.Code, 0) << info.Describe(QStringLiteral("dpkg-deb --field")).toStdString();
  const QMap<QString, QString> fields = ControlFields(info.Out);
  EXPECT_EQ(fields.value(QStringLiteral("Package")), QStringLiteral("wastrix"));
  EXPECT_EQ(fields.value(QStringLiteral("Version")), version);
  EXPECT_EQ(fields.value(QStringLiteral("Architecture")), architecture);
  EXPECT_EQ(fields.value(QStringLiteral("Maintainer")),
            QStringLiteral("Vid Arividur <wastrix@vidarividur.pl>"));
  EXPECT_EQ(fields.value(QStringLiteral("Recommends")),
            QStringLiteral("tdsodbc, qt6-translations-l10n, xdg-utils"));
  // The summary, then the Polish and the English paragraph.
  const QStringList description = fields.value(QStringLiteral("Description")).split(QLatin1Char('\n'));
  ASSERT_GT(description.size(), 4);
  EXPECT_EQ(description[0], QStringLiteral("ewidencja odpadów i BDO / waste records and the BDO register"));
  EXPECT_TRUE(description[1].startsWith(QStringLiteral(" Wastrix to program, w którym polskie firmy")));
  const qsizetype gap = description.indexOf(QStringLiteral(" ."));
  ASSERT_GT(gap, 1);
  EXPECT_TRUE(description.value(gap + 1).startsWith(QStringLiteral(" Wastrix is a desktop program")));
  // Depends comes from the libraries the program is linked with, each with
  // the least version of its symbols.
  const QStringList depends = fields.value(QStringLiteral("Depends")).split(QStringLiteral(", "));
  const QRegularExpression versioned(QStringLiteral("^[a-z0-9.+-]+ \\(>= [^)]+\\)$"));
  for (const char* library :
       {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6svg6", "libqt6printsupport6",
        "libsqlite3-0", "libssl3", "libcurl4", "libodbc2", "libzip4"}) {
    SCOPED_TRACE(library);
    const QStringList named = depends.filter(QRegularExpression(
        QStringLiteral("^%1( |$)").arg(QRegularExpression::escape(QString::fromLatin1(library)))));
    ASSERT_EQ(named.size(), 1) << fields.value(QStringLiteral("Depends")).toStdString();
    EXPECT_TRUE(versioned.match(named[0]).hasMatch()) << named[0].toStdString();
  }

  const TRun contents = RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package});
  ASSERT_EQ(contents.Code, 0) << contents.Describe(QStringLiteral("dpkg-deb --contents")).toStdString();
  EXPECT_EQ(PackageTree(contents.Out).toStdString(), ExpectedTree().toStdString());
}

// Debian's own checker, its notes shown too: no error, no warning and, in a
// build with Debian's hardening flags, no hardening note (a sanitizer build
// has its own flags; "make package" holds the packaged build to them).
TEST_F(DebianPackage, LintianFindsNoErrorWarningOrHardeningNote) {
  QStringList arguments;
  if (!WASTRIX_HARDENING)
    arguments.append(QStringLiteral("--no-hardening"));
  arguments.append(Package);
  const TRun lint = RunTool(QStringLiteral(WASTRIX_SOURCE_DIR "/tools/lint-package"), arguments);
  EXPECT_EQ(lint.Code, 0) << lint.Describe(QStringLiteral("tools/lint-package")).toStdString();
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
