#pragma once
// Shared state of the start-up tests: the program's migration modules on the
// process-wide migrator, the start's hooks put back around every test, the
// log read from where a test began, and connection lists in temporary folders.

#include "uAppPaths.h"
#include "uAppScale.h"
#include "uAppStartup.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uCompanyRepository.h"
#include "uDbConnection.h"
#include "uDbConnectionConfig.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uLogger.h"
#include "uProgramMigrations.h"
#include "uScopedHook.h"
#include "uTestKit.h"
#include "uWastrixProgramApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

class TAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterProgramMigrations(TDbMigrator::Global());
    InitializeAppearance();
    Reset();
    FLogStart = QFile(LogFileName()).size();
  }
  void TearDown() override { Reset(); }

  static void Reset() {
    DbConnectionEditorHook = {};
    WindowScaleSaveHook = {};
    SetUnhandledExceptionHandler({});
    SetLogConnection(nullptr);
  }

  // What the log file got since the test began.
  QString NewLog() const {
    QFile file(LogFileName());
    if (!file.open(QIODevice::ReadOnly))
      return QString();
    file.seek(FLogStart);
    return QString::fromUtf8(file.readAll());
  }

  // A new list file holding the connections, the first of them the default.
  static void WriteList(const QString& AFileName, const QList<TDbConnectionParams>& AConnections) {
    QFile::remove(AFileName);
    TDbConnectionConfig config;
    for (const TDbConnectionParams& connection : AConnections)
      config.AddOrUpdate(connection);
    if (!AConnections.isEmpty())
      config.SetDefaultName(AConnections.first().Name);
    config.SaveToFile(AFileName);
  }

  // A list whose sealed content no longer opens.
  static void WriteDamagedList(const QString& AFileName) {
    WriteList(AFileName, {SqliteConnection(QStringLiteral("Baza"), QStringLiteral("/baza.db"))});
    QByteArray bytes = TestKit::ReadFile(AFileName);
    bytes[bytes.size() - 1] = char(bytes.back() ^ 0x5a);
    TestKit::WriteFile(AFileName, bytes);
  }

  // A connection to a SQLite file as the first-run choice leaves it: the file
  // exists (a database without tables) wherever its folder does, since
  // opening never creates it.
  static TDbConnectionParams SqliteConnection(const QString& AName, const QString& AFile) {
    if (QFileInfo(AFile).absoluteDir().exists() && !QFileInfo::exists(AFile)) {
      TDbConnectSettings settings;
      settings.Provider = QStringLiteral("SQLite");
      settings.Database = AFile;
      settings.Options = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
      TDbConnection created;
      created.SetSettings(settings);
      created.Connect();
      TDbQuery(created, QStringLiteral("PRAGMA user_version = 0")).ExecSQL();
    }
    TDbConnectionParams params;
    params.Name = AName;
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFile;
    params.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True\r\n");
    return params;
  }

  // A stored company: a business with the NIP, or revenue records with the e-mail.
  static TCompany SaveCompany(TCompanyRepository& ACompanies, TCompanyKind AKind, const QString& AShortName,
                              const QString& AIdentity) {
    TCompany company;
    InitCompany(company, AKind);
    company.ShortName = AShortName;
    company.Name = AShortName + QStringLiteral(" sp. z o.o.");
    (AKind == ckBusiness ? company.Nip : company.Email) = AIdentity;
    ACompanies.Save(company);
    return company;
  }

  TTempDir Dir;
  // The programs the restart started ("program | folder").
  QStringList Started;
  bool StartSucceeds = true;
  // The backup reminder has tests of its own; they reset this to have the
  // real one back.
  std::optional<TScopedHook> FReminderAside{std::in_place, BackupReminderHook, nullptr};

private:
  const TScopedHook FStart{ProgramStartHook, [this](const QString& AProgram, const QString& AFolder) {
                             Started.append(AProgram + QStringLiteral(" | ") + AFolder);
                             return StartSucceeds;
                           }};
  qint64 FLogStart = 0;
};

// A whole start of the program on the files of a fresh installation: no
// connection list, no sibling list and no data folder before or after.
class TProgramRunTest : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    RemoveProgramFiles();
  }
  void TearDown() override {
    TWastrixProgramApp::ReleaseSession(Session);
    RemoveProgramFiles();
    TAppTest::TearDown();
  }
  static void RemoveProgramFiles() {
    QFile::remove(TDbConnectionConfig::DefaultFileName());
    QFile::remove(SiblingList());
    QDir(TWastrixProgramApp::DataFolder()).removeRecursively();
  }
  static QString SiblingList() {
    return QDir(AppPaths::ProgramFolder()).filePath(QStringLiteral("Tabulon_Polaczenia.dat"));
  }

  TWastrixProgramSession Session;
};
