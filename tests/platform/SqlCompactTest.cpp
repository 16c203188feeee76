/*
 * Checks how the SQL Server Compact provider is recognised in connection options, where its
 * runtime folder is looked for, and which messages come back without it. The fixture writes small
 * files under the program's folder and removes them in TearDown, as the last test expects the
 * runtime to be absent. That test also needs a machine without SQL Server Compact installed.
 */
#include "uAppPaths.h"
#include "uDbTestKit.h"
#include "uSqlCompact.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace WASTRIX_TEST_UNIT {

namespace {

const char* const MissingRuntime =
    "Brak bibliotek SQL Server Compact 4.0 (katalog SQLCompact/amd64 obok programu) i SQL Server "
    "Compact nie jest zainstalowany.";

// Runtime files under the program's folder, removed afterwards.
class SqlCompactRuntime : public ::testing::Test {
protected:
  void TearDown() override {
    for (const QString& folder : Created)
      QDir(folder).removeRecursively();
  }
  void Put(const QString& relative, bool manifest) {
    const QString folder = QDir(AppPaths::ProgramFolder()).filePath(relative);
    // The first path segment is noted before anything is written: for SQLCompact/amd64 that is
    // SQLCompact, so TearDown clears the parent folder too, even after a failed write.
    Created.append(QDir(AppPaths::ProgramFolder()).filePath(relative.section(u'/', 0, 0)));
    TestKit::WriteFile(QDir(folder).filePath(QString::fromLatin1(SqlCompactProviderFile)), "dll");
    if (manifest)
      TestKit::WriteFile(QDir(folder).filePath(QString::fromLatin1(SqlCompactManifestFile)), "<x/>");
  }
  QStringList Created;
};

} // namespace

TEST(SqlCompact, OptionsNameTheCompactProvider) {
  struct Case {
    QStringList Lines;
    bool Compact;
  };
  // Case and outer spaces are ignored, the whole value must match, and a key with the SQL Server
  // prefix outweighs a plain Provider: prDirect with the prefix beats prCompact without it.
  const Case cases[] = {
      {{"SQL Server.Provider=prCompact"}, true},
      {{"sql server.provider =  PRCOMPACT "}, true},
      {{"Provider=prCompact"}, true},
      {{"SQL Server.Provider=prDirect", "Provider=prCompact"}, false},
      {{"SQL Server.Provider=prCompactX"}, false},
      {{"SQLite.Provider=prCompact"}, false},
      {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSqlCompactOptions(c.Lines), c.Compact) << c.Lines.join(u'|').toStdString();
}

TEST_F(SqlCompactRuntime, FolderCountsOnlyWithBothFiles) {
  EXPECT_EQ(SqlCompactRuntimeFolder(), QString());
  EXPECT_FALSE(SqlCompactAvailable());
  EXPECT_FALSE(IsSqlCompactRuntimeFolder(QString()));

  Put(QStringLiteral("SQLCompact/amd64"), false);
  EXPECT_EQ(SqlCompactRuntimeFolder(), QString());
  Put(QStringLiteral("SQLCompact/amd64"), true);
  EXPECT_EQ(SqlCompactRuntimeFolder(), QDir(AppPaths::ProgramFolder()).filePath("SQLCompact/amd64"));
  EXPECT_TRUE(SqlCompactAvailable());
}

TEST_F(SqlCompactRuntime, BaseFolderOfTheProgramOrAParent) {
  // The program folder is <root>/program: its parent is the test root.
  const QString base = QDir(TestKit::Root()).filePath("Base/SQLCompact/amd64");
  TestKit::WriteFile(QDir(base).filePath(QString::fromLatin1(SqlCompactProviderFile)), "dll");
  TestKit::WriteFile(QDir(base).filePath(QString::fromLatin1(SqlCompactManifestFile)), "<x/>");
  EXPECT_EQ(SqlCompactRuntimeFolder(), base);
  // With both places filled, the folder beside the program comes before the parent's Base folder.
  Put(QStringLiteral("SQLCompact/amd64"), true);
  EXPECT_EQ(SqlCompactRuntimeFolder(), QDir(AppPaths::ProgramFolder()).filePath("SQLCompact/amd64"));
  // This folder lies outside the program's folder and is not in Created, so TearDown would leave
  // it behind.
  QDir(QDir(TestKit::Root()).filePath("Base")).removeRecursively();
}

TEST(SqlCompact, ActivationAndCreationReportTheMissingProvider) {
  QString message = QStringLiteral("stale");
  EXPECT_FALSE(ActivateSqlCompact(message));
  EXPECT_EQ(message.toStdString(), MissingRuntime);
  EXPECT_FALSE(SqlCompactInstalled());

  TTempDir dir;
  // The checks run in order: a blank name, then a file that exists, then the provider. So the
  // first two messages appear although the runtime is absent, and the existing file keeps its
  // bytes.
  EXPECT_FALSE(CreateSqlCompactDatabase(QStringLiteral(" "), message));
  EXPECT_EQ(message, QStringLiteral("Podaj plik bazy danych SQL Server Compact."));
  const QString existing = dir.File(QStringLiteral("jest.sdf"));
  TestKit::WriteFile(existing, "dane");
  EXPECT_FALSE(CreateSqlCompactDatabase(existing, message));
  EXPECT_EQ(message, QStringLiteral("Plik bazy danych %1 już istnieje.").arg(existing));
  EXPECT_EQ(TestKit::ReadFile(existing), QByteArray("dane"));
  const QString fresh = dir.File(QStringLiteral("nowy/baza.sdf"));
  EXPECT_FALSE(CreateSqlCompactDatabase(fresh, message));
  EXPECT_EQ(message.toStdString(), MissingRuntime);
  EXPECT_FALSE(QFile::exists(fresh));
}

} // namespace WASTRIX_TEST_UNIT
