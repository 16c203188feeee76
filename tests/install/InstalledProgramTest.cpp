// cmake --install of this build into a staging folder: the files and their
// modes, the desktop entry, and the installed program started in an empty
// home with its own folder read-only, as a package leaves it under /usr.

#include "InstallTestKit.h"
#include "uDbConnectionConfig.h"
#include "uFolderKit.h"
#include "uInstallationSettings.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

using namespace InstallTestKit;

namespace {

// The keys of the desktop entry's one group.
QMap<QString, QString> DesktopEntry(const QString& file) {
  QMap<QString, QString> keys;
  const QStringList lines = QString::fromUtf8(TestKit::ReadFile(file)).split(QLatin1Char('\n'));
  EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
  for (const QString& line : lines.mid(1)) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    EXPECT_FALSE(line.startsWith(QLatin1Char('['))) << "a second group: " << line.toStdString();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    EXPECT_GT(equals, 0) << line.toStdString();
    keys.insert(line.left(equals), line.mid(equals + 1));
  }
  return keys;
}

// The installed program's environment: an empty home and nothing else of the
// test's, the offscreen platform, the sanitizers' options of the suite.
QProcessEnvironment ProgramEnvironment(const QString& home, const QString& runtime, const QString& temp) {
  const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment environment;
  for (const char* name : {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (own.contains(QString::fromLatin1(name)))
      environment.insert(QString::fromLatin1(name), own.value(QString::fromLatin1(name)));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  environment.insert(QStringLiteral("TMPDIR"), temp);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Warsaw"));
  return environment;
}

TEST(InstalledProgram, StagedInstallationHoldsTheProgramEntryAndIconAndKeepsItsFilesInTheUsersFolder) {
  TTempDir stage;
  QProcessEnvironment installEnvironment = QProcessEnvironment::systemEnvironment();
  installEnvironment.insert(QStringLiteral("DESTDIR"), stage.Path());
  const TRun install = RunTool(QStringLiteral(WASTRIX_CMAKE),
                               {QStringLiteral("--install"), QStringLiteral(WASTRIX_BUILD_DIR),
                                QStringLiteral("--prefix"), QStringLiteral("/usr")},
                               installEnvironment);
  ASSERT_EQ(install.Code, 0) << install.Describe(QStringLiteral("cmake --install")).toStdString();
  const QString root = stage.Path();
  const QString usr = root + QStringLiteral("/usr");

  // The files and their modes, and nothing else.
  EXPECT_EQ(Tree(root).toStdString(), ExpectedTree().toStdString());
  const QString program = usr + QStringLiteral("/bin/Wastrix");
  EXPECT_EQ(TestKit::ReadFile(usr + QStringLiteral("/share/icons/hicolor/128x128/apps/wastrix.png")),
            TestKit::ReadFile(QStringLiteral(WASTRIX_SOURCE_DIR "/ui/logo/VYX_LOGO_128.png")));
  EXPECT_EQ(TestKit::ReadFile(usr + QStringLiteral("/share/icons/hicolor/scalable/apps/wastrix.svg")),
            TestKit::ReadFile(QStringLiteral(WASTRIX_SOURCE_DIR "/ui/logo/VYX_LOGO.svg")));

  // The desktop entry is valid without a warning or hint, and names the
  // installed program without a path and its icon.
  const QString entryFile = usr + QStringLiteral("/share/applications/wastrix.desktop");
  const TRun validate = RunTool(QStringLiteral("desktop-file-validate"), {entryFile});
  EXPECT_EQ(validate.Code, 0) << validate.Describe(QStringLiteral("desktop-file-validate")).toStdString();
  EXPECT_EQ((validate.Out + validate.Err).toStdString(), "");
  const QMap<QString, QString> entry = DesktopEntry(entryFile);
  EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
  EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Wastrix"));
  EXPECT_EQ(entry.value(QStringLiteral("GenericName")), QStringLiteral("Ewidencja odpadów"));
  EXPECT_TRUE(
      entry.value(QStringLiteral("Comment")).startsWith(QStringLiteral("Ewidencja odpadów i praca z BDO")));
  EXPECT_EQ(entry.value(QStringLiteral("Categories")), QStringLiteral("Office;"));
  EXPECT_EQ(entry.value(QStringLiteral("Exec")), QFileInfo(program).fileName());
  EXPECT_EQ(entry.value(QStringLiteral("Icon")) + QStringLiteral(".png"), QStringLiteral("wastrix.png"));
  EXPECT_EQ(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));

  // The program's folder as a package leaves it: nobody may write into it.
  const QString bin = QFileInfo(program).absolutePath();
  TImmutableFolder immutable(bin);
  const QByteArray binPath = QFile::encodeName(bin);
  const auto writableAgain = qScopeGuard([&] { ::chmod(binPath.constData(), 0755); });
  if (!immutable.On()) {
    if (::geteuid() == 0)
      GTEST_SKIP() << "the file system cannot make the program's folder read-only for root";
    ASSERT_EQ(::chmod(binPath.constData(), 0555), 0);
  }
  TTempDir home;
  TTempDir runtime;
  TTempDir temp;
  const QProcessEnvironment environment = ProgramEnvironment(home.Path(), runtime.Path(), temp.Path());
  const QString fallback = home.Path() + QStringLiteral("/.config/Vid Arividur/Wastrix");
  const QString check = QStringLiteral("--check-settings");

  // The first start in an empty home: every file of the program is named in
  // the fallback folder, and there is no connection yet (the first-run
  // question follows in a real start).
  const TRun first = RunTool(program, {check}, environment, home.Path());
  ASSERT_EQ(first.Code, 0) << first.Describe(program + QLatin1Char(' ') + check).toStdString();
  EXPECT_EQ(first.Out.toStdString(), QStringLiteral("Ustawienia instalacji: %1/Wastrix_Instalacja.ini\n"
                                                    "Połączenia z bazą danych: %1/Wastrix_Polaczenia.dat\n"
                                                    "Dziennik: %1/Wastrix.log\n"
                                                    "Połączenie domyślne: brak\n")
                                         .arg(fallback)
                                         .toStdString());
  EXPECT_EQ(TestKit::FileMode(fallback), 0700);
  // A check of the settings is no start of the program.
  EXPECT_FALSE(QString::fromUtf8(TestKit::ReadFile(fallback + QStringLiteral("/Wastrix.log")))
                   .contains(QStringLiteral("Uruchomiono program")));

  // Settings put into the fallback folder are the ones it reads: a connection
  // list sealed with the container secret of the installation settings there.
  TTempDir made;
  TDbConnectionConfig list;
  TDbConnectionParams connection;
  connection.Name = QStringLiteral("Baza biura");
  connection.Provider = QStringLiteral("SQLite");
  connection.Database = home.File(QStringLiteral("biuro.db"));
  list.AddOrUpdate(connection);
  list.SetDefaultName(connection.Name);
  list.SaveToFile(made.File(QStringLiteral("list")));
  const QByteArray secret = InstallationSettings::ContainerSecret().ToByteArray().toHex();
  TestKit::WriteFile(fallback + QStringLiteral("/Wastrix_Instalacja.ini"),
                     "[Instalacja]\r\nSekretKontenera=" + secret + "\r\n");
  TestKit::WriteFile(fallback + QStringLiteral("/Wastrix_Polaczenia.dat"),
                     TestKit::ReadFile(made.File(QStringLiteral("list"))));
  const TRun second = RunTool(program, {check}, environment, home.Path());
  ASSERT_EQ(second.Code, 0) << second.Describe(program + QLatin1Char(' ') + check).toStdString();
  EXPECT_TRUE(second.Out.endsWith(QStringLiteral("Połączenie domyślne: Baza biura\n")))
      << second.Out.toStdString();

  // Nothing was written beside the program; the fallback folder holds the
  // program's files.
  EXPECT_EQ(Tree(root).toStdString(), ExpectedTree().toStdString());
  EXPECT_EQ(TestKit::FolderEntries(fallback),
            (QStringList{QStringLiteral("Wastrix.log"), QStringLiteral("Wastrix_Instalacja.ini"),
                         QStringLiteral("Wastrix_Polaczenia.dat")}));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
