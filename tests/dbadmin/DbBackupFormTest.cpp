// The backup and restore window and the automatic backup window on real
// SQLite files: the operations on their worker, the refusals, the close
// while work runs, and the backup at close with its retention.

#include "uAdministratorKit.h"
#include "uAppBackgroundJob.h"
#include "uAppClock.h"
#include "uAppGrid.h"
#include "uDbAdminTestKit.h"
#include "uDbAutoBackupForm.h"
#include "uDbBackupForm.h"
#include "uDbFileBackup.h"
#include "uDbFileOps.h"
#include "uDbMigrations.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uModalKit.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <memory>

namespace WASTRIX_TEST_UNIT {

using DbAdminKit::Files;
using DbAdminKit::LogSince;
using DbAdminKit::MakeDatabase;
using DbAdminKit::Rows;
using DbAdminKit::SqliteParams;
using TestKit::TModalScript;

namespace {

// Keeps every worker of the pool waiting, so that new work waits its turn
// until Open(). The workers share the semaphore, so one still waking from
// its wait never touches a gate that has gone.
class TPoolGate {
public:
  TPoolGate() {
    for (int i = 0; i < TAppBackgroundJobs::MaxThreads; ++i)
      TAppBackgroundJobs::Start(nullptr, [gate = FGate](const TAppJobPost&) { gate->acquire(); });
  }
  ~TPoolGate() { Open(); }
  void Open() {
    if (!FOpen)
      FGate->release(TAppBackgroundJobs::MaxThreads);
    FOpen = true;
  }

private:
  std::shared_ptr<QSemaphore> FGate = std::make_shared<QSemaphore>();
  bool FOpen = false;
};

class DbBackupForm : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(Data);
    MakeDatabase(Database, 20, QStringLiteral("pierwsze"));
    LogStart = QFile(LogFileName()).size();
  }
  void TearDown() override {
    EXPECT_TRUE(TAppBackgroundJobs::WaitForAll(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(TfrmDbBackup::ActiveOperations(), 0);
  }
  static bool Idle(const TfrmDbBackup& AForm) {
    return QTest::qWaitFor([&] { return !AForm.IsBusy(); }, 30000);
  }

  TTempDir Dir;
  const QString Data = Dir.File(QStringLiteral("dane"));
  const QString Database = Data + QStringLiteral("/Firma.db");
  const QString Folder = Data + QStringLiteral("/Kopie");
  qint64 LogStart = 0;
};

} // namespace

TEST(DbBackupFormSize, SizesInKilobytesMegabytesAndGigabytes) {
  const struct {
    qint64 Bytes;
    const char16_t* Text;
  } cases[] = {{0, u"0 KB"},
               {1536, u"2 KB"},
               {1048575, u"1024 KB"},
               {1048576, u"1,0 MB"},
               {1073741824, u"1,0 GB"},
               {5 * 1073741824LL / 2, u"2,5 GB"},
               // An unknown size leaves the cell empty.
               {-1, u""}};
  for (const auto& c : cases)
    EXPECT_EQ(TfrmDbBackup::FormatBackupSize(c.Bytes), QString::fromUtf16(c.Text)) << c.Bytes;
}

TEST_F(DbBackupForm, ConnectionsWithoutABackupGetTheirErrorAndNoWork) {
  const struct {
    QString Provider, Database, Status;
  } cases[] = {{QStringLiteral("SQLite"), QString(),
                QStringLiteral("Wybierz bazę danych w połączeniu, aby wykonać kopię lub odtworzenie.")},
               {QStringLiteral("PostgreSQL"), QStringLiteral("firma"),
                QStringLiteral("Kopia i odtworzenie są dostępne tylko dla bazy SQL Server i SQLite (wybrano: "
                               "PostgreSQL).")}};
  for (const auto& c : cases) {
    TfrmDbBackup form;
    form.AdministratorCheck = TestKit::StandingAdministrator();
    TDbConnectionParams params;
    params.Provider = c.Provider;
    params.Database = c.Database;
    form.LoadDatabase(params);
    EXPECT_FALSE(form.IsBusy());
    EXPECT_EQ(form.StatusText(), c.Status);
    EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskError);
    for (QWidget* control : std::initializer_list<QWidget*>{form.btnBackup, form.btnRestore, form.btnRefresh,
                                                            form.edRestoreFile, form.chkConfirmRestore})
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(form.btnClose->isEnabled());
    EXPECT_FALSE(form.StartBackup());
  }
}

// Backup now, then the restore through the program's wrapper: the release
// before the work, the log and the message after the window, the restart last.
TEST_F(DbBackupForm, BackupNowThenRestoreReleasesFirstAndRestartsLast) {
  QStringList order;
  const auto window = [&](const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& ARelease,
                          const TAdministratorCheck& ACheck) {
    TfrmDbBackup form;
    form.AdministratorCheck = ACheck;
    form.ReleaseDatabase = ARelease;
    form.LoadDatabase(AParams);
    EXPECT_TRUE(form.IsBusy());
    EXPECT_TRUE(Idle(form));
    EXPECT_EQ(form.edBackupDirectory->text(), Folder);
    EXPECT_TRUE(form.History().isEmpty());

    EXPECT_TRUE(form.StartBackup());
    EXPECT_FALSE(form.StartBackup());
    EXPECT_TRUE(Idle(form));
    EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Utworzono i sprawdzono kopię: ") + Folder));
    EXPECT_EQ(form.History().size(), 1);

    TestKit::ExecSql(*TestKit::OpenSqlite(Database), QStringLiteral("DELETE FROM pozycja WHERE id > 5"));
    EXPECT_EQ(Rows(Database).size(), 5);
    // Nothing happens without the file and the confirmation.
    EXPECT_FALSE(form.StartRestore());
    EXPECT_EQ(form.StatusText(), u"Wybierz kopię z listy albo wpisz ścieżkę pliku kopii.");
    form.SelectHistory(0);
    EXPECT_EQ(form.edRestoreFile->text(), form.History()[0].FileName);
    EXPECT_FALSE(form.btnRestore->isEnabled());
    EXPECT_FALSE(form.StartRestore());
    EXPECT_EQ(form.StatusText(), u"Zaznacz potwierdzenie - odtworzenie zastąpi bieżące dane.");
    form.chkConfirmRestore->setChecked(true);
    EXPECT_TRUE(form.btnRestore->isEnabled());
    EXPECT_TRUE(form.StartRestore());
    EXPECT_TRUE(Idle(form));
    EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
    EXPECT_TRUE(form.Restored());
    EXPECT_FALSE(form.chkConfirmRestore->isChecked());
    // The new backup and the safety archive of the replaced database.
    EXPECT_EQ(form.History().size(), 2);
    order.append(QStringLiteral("okno zamknięte"));
    return form.Restored();
  };
  const QStringList rows = Rows(Database);
  TModalScript script;
  script.Then([&](QWidget* AModal) {
    order.append(QStringLiteral("komunikat"));
    EXPECT_TRUE(LogSince(LogStart).contains(u"Użytkownik Admin odtworzył bazę danych z kopii."));
    AModal->close();
  });
  EXPECT_TRUE(TfrmDbBackup::ExecuteForProgram(
      SqliteParams(Database), QStringLiteral("Admin"),
      [&] {
        order.append(QStringLiteral("zwolnienie"));
        return true;
      },
      [&] { order.append(QStringLiteral("restart")); }, window, TestKit::StandingAdministrator()));
  EXPECT_EQ(order, (QStringList{QStringLiteral("zwolnienie"), QStringLiteral("okno zamknięte"),
                                QStringLiteral("komunikat"), QStringLiteral("restart")}));
  EXPECT_EQ(Rows(Database), rows);
}

TEST_F(DbBackupForm, ARefusedReleaseStopsTheRestoreAndRestartsOnlyAfterARelease) {
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database),
                                            Folder + QStringLiteral("/Firma_20250101_120000.zip"), message))
      << message.toStdString();
  const QStringList rows = Rows(Database);
  for (const bool releasedBefore : {false, true}) {
    SCOPED_TRACE(releasedBefore);
    int restarts = 0;
    int asked = 0;
    TModalScript script;
    if (releasedBefore)
      script.Answer(dbOk);
    const bool restart = TfrmDbBackup::ExecuteForProgram(
        SqliteParams(Database), QStringLiteral("Admin"), [&] { return ++asked == 1 && releasedBefore; },
        [&] { ++restarts; },
        [&](const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& ARelease,
            const TAdministratorCheck& ACheck) {
          TfrmDbBackup form;
          form.AdministratorCheck = ACheck;
          form.ReleaseDatabase = ARelease;
          form.LoadDatabase(AParams);
          EXPECT_TRUE(Idle(form));
          form.SelectHistory(0);
          form.chkConfirmRestore->setChecked(true);
          if (releasedBefore) {
            // Released once; the restore then fails on a file that is no backup.
            form.edRestoreFile->setText(Database + QStringLiteral("-brak.zip"));
            EXPECT_TRUE(form.StartRestore());
            EXPECT_TRUE(Idle(form));
            EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskError);
            // The refusal wants the confirmation again.
            EXPECT_FALSE(form.chkConfirmRestore->isChecked());
            form.chkConfirmRestore->setChecked(true);
          }
          EXPECT_FALSE(form.StartRestore());
          EXPECT_FALSE(form.IsBusy());
          EXPECT_EQ(form.StatusText(), u"Odtworzenie anulowane - program nie zamknął połączeń z bazą.");
          EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskWarning);
          return form.Restored();
        },
        TestKit::StandingAdministrator());
    EXPECT_EQ(restart, releasedBefore);
    EXPECT_EQ(restarts, releasedBefore ? 1 : 0);
    if (releasedBefore) {
      ASSERT_EQ(script.Dialogs().size(), 1);
      EXPECT_EQ(script.Dialogs()[0].Message,
                u"Nie odtworzono bazy danych - połączenia z bazą zostały zamknięte. Program uruchomi "
                u"się ponownie i połączy się z bieżącą bazą.");
    }
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(Rows(Database), rows);
  }
}

// The window cannot be closed while its backup runs; a window that is gone
// before the result comes drops it, and the count still goes down.
TEST_F(DbBackupForm, TheWindowRefusesToCloseWhileABackupRunsAndALateResultIsDropped) {
  {
    TfrmDbBackup form;
    form.AdministratorCheck = TestKit::StandingAdministrator();
    form.LoadDatabase(SqliteParams(Database));
    ASSERT_TRUE(Idle(form));
    form.show();
    auto gate = std::make_unique<TPoolGate>();
    ASSERT_TRUE(form.StartBackup());
    EXPECT_EQ(TfrmDbBackup::ActiveOperations(), 1);
    EXPECT_FALSE(form.btnClose->isEnabled());
    EXPECT_TRUE(form.pbProgress->isVisibleTo(&form));
    for (const auto& close : std::initializer_list<std::function<void()>>{
             [&] { form.close(); }, [&] { QTest::keyClick(&form, Qt::Key_Escape); },
             [&] { form.reject(); }}) {
      form.SetStatus(QString(), TBackupStatusKind::bskInfo);
      close();
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.StatusText(), u"Trwa operacja na bazie danych - poczekaj na jej zakończenie.");
      EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskWarning);
    }
    gate->Open();
    ASSERT_TRUE(Idle(form));
    EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess);
    EXPECT_TRUE(form.btnClose->isEnabled());
    form.btnClose->click();
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDbBackup::ActiveOperations() == 0; }, 30000));
  const QStringList before = Files(Folder);
  {
    TPoolGate gate;
    {
      auto form = std::make_unique<TfrmDbBackup>();
      form->AdministratorCheck = TestKit::StandingAdministrator();
      form->LoadDatabase(SqliteParams(Database));
      EXPECT_EQ(TfrmDbBackup::ActiveOperations(), 1);
    }
    gate.Open();
  }
  EXPECT_TRUE(TAppBackgroundJobs::WaitForAll(30000));
  EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDbBackup::ActiveOperations() == 0; }, 30000));
  EXPECT_EQ(Files(Folder), before);
}

// ---------------------------------------------------------------------------
// The automatic backup

namespace {

class DbAutoBackupForm : public DbBackupForm {
protected:
  void SetUp() override {
    DbBackupForm::SetUp();
    Program = TestKit::OpenSqlite(Dir.File(QStringLiteral("program.db")));
    TDbMigrator migrator;
    RegisterProgramParameterMigrations(migrator);
    QString error;
    ASSERT_TRUE(migrator.Migrate(Program.get(), error)) << error.toStdString();
    Parameters = std::make_unique<TProgramParameters>(Program.get());
  }
  void TearDown() override {
    TfrmDbAutoBackup::Work = Run;
    DbBackupForm::TearDown();
  }
  void Archive(const QString& AName) {
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database), Folder + u'/' + AName, message))
        << message.toStdString();
  }

  const TDbAutoBackupProc Run = TfrmDbAutoBackup::Work;
  std::unique_ptr<TDbConnection> Program;
  std::unique_ptr<TProgramParameters> Parameters;
};

} // namespace

// Daily, last backup yesterday, five automatic archives and KeepCount 3:
// the backup at close runs in its window, which closes by itself, and only
// the oldest automatic archives go.
TEST_F(DbAutoBackupForm, TheBackupAtCloseRunsWhenDueAndKeepsWhatTheRetentionAllows) {
  TFakeClock clock(QDateTime(QDate(2025, 3, 6), QTime(9, 30)));
  for (const char* name :
       {"Firma_20250301_100000_auto.zip", "Firma_20250302_100000_auto.zip", "Firma_20250303_100000_auto.zip",
        "Firma_20250304_100000_auto.zip", "Firma_20250305_100000_auto.zip", "Firma_20250228_100000.zip",
        "Firma_20250227_100000_przed_odtworzeniem.zip"})
    Archive(QString::fromLatin1(name));
  TDbAutoBackupSettings settings;
  settings.KeepCount = 3;
  TDbAutoBackup::SaveSettings(*Parameters, settings, QStringLiteral("SQLite"));

  EXPECT_TRUE(TDbAutoBackup::RunAtClose(SqliteParams(Database), Parameters.get()));
  const QString made = Folder + QStringLiteral("/Firma_20250306_093000_auto.zip");
  EXPECT_EQ(Files(Folder), (QStringList{QStringLiteral("Firma_20250227_100000_przed_odtworzeniem.zip"),
                                        QStringLiteral("Firma_20250228_100000.zip"),
                                        QStringLiteral("Firma_20250304_100000_auto.zip"),
                                        QStringLiteral("Firma_20250305_100000_auto.zip"),
                                        QStringLiteral("Firma_20250306_093000_auto.zip")}));
  EXPECT_TRUE(LogSince(LogStart).contains(QStringLiteral("Wykonano kopię bazy danych: %1. Usunięto "
                                                         "najstarsze kopie automatyczne: 3.")
                                              .arg(made)));
  // Made today: not due again the same day; off: never.
  EXPECT_FALSE(TDbAutoBackup::RunAtClose(SqliteParams(Database), Parameters.get()));
  clock.Set(QDateTime(QDate(2025, 3, 7), QTime(8, 0)));
  settings.Enabled = false;
  TDbAutoBackup::SaveSettings(*Parameters, settings, QStringLiteral("SQLite"));
  EXPECT_FALSE(TDbAutoBackup::RunAtClose(SqliteParams(Database), Parameters.get()));
  EXPECT_EQ(Files(Folder).size(), 5);
  // Neither for another provider nor without parameters.
  TDbConnectionParams other = SqliteParams(Database);
  other.Provider = QStringLiteral("PostgreSQL");
  EXPECT_FALSE(TDbAutoBackup::RunAtClose(other, Parameters.get()));
  EXPECT_FALSE(TDbAutoBackup::RunAtClose(SqliteParams(Database), nullptr));
}

TEST_F(DbAutoBackupForm, TheWindowShowsEachOutcomeAndClosesItselfOnlyAfterACleanSuccess) {
  struct TCase {
    const char* Name;
    TDbAutoBackupResult Result;
    TAutoBackupStatusKind Kind;
    QString Status;
    bool ClosesItself;
  };
  TDbAutoBackupResult failed;
  failed.Message = QStringLiteral("Katalog kopii: najwyżej 260 znaków.");
  TDbAutoBackupResult warned;
  warned.Success = true;
  warned.Message = QStringLiteral("Wykonano kopię bazy danych: a.zip.");
  warned.Warning = QStringLiteral("Nie usunięto starych kopii: brak dostępu");
  TDbAutoBackupResult clean = warned;
  clean.Warning.clear();
  clean.DeletedCount = 2;
  const TCase cases[] = {
      {"failure", failed, TAutoBackupStatusKind::abkError, failed.Message, false},
      {"warning", warned, TAutoBackupStatusKind::abkWarning, warned.Message + u' ' + warned.Warning, false},
      {"success", clean, TAutoBackupStatusKind::abkSuccess,
       clean.Message + QStringLiteral(" Usunięto najstarsze kopie automatyczne: 2."), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Shared with the worker and opened on every way out, so a failed
    // expectation never leaves the worker waiting on a gate that has gone.
    const auto gate = std::make_shared<QSemaphore>();
    const auto open = qScopeGuard([gate] { gate->release(); });
    TfrmDbAutoBackup::Work = [gate, result = c.Result](const TDbConnectionParams&,
                                                       const TDbAutoBackupSettings&,
                                                       const TDbAutoBackup::TProgress& AProgress) {
      AProgress(QStringLiteral("Kopia bazy danych do pliku a.zip..."));
      gate->acquire();
      return result;
    };
    const qint64 logStart = QFile(LogFileName()).size();
    TModalScript script;
    script.Then([&](QWidget* AModal) {
      auto* form = qobject_cast<TfrmDbAutoBackup*>(AModal);
      ASSERT_NE(form, nullptr);
      EXPECT_TRUE(form->IsBusy());
      EXPECT_FALSE(form->btnClose->isEnabled());
      form->close();
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(form->StatusText(), u"Trwa kopia bazy danych - poczekaj na jej zakończenie.");
      gate->release();
      ASSERT_TRUE(QTest::qWaitFor([&] { return form->IsFinished(); }, 30000));
      EXPECT_EQ(form->StatusKind(), c.Kind);
      EXPECT_EQ(form->StatusText(), c.Status);
      if (!c.ClosesItself) {
        EXPECT_EQ(form->InfoText(),
                  c.Result.Success ? QStringLiteral("Kopia bazy danych zakończona.")
                                   : QStringLiteral("Nie wykonano kopii bazy danych. Sprawdź komunikat "
                                                    "poniżej i ustawienia kopii w parametrach programu."));
        QTest::qWait(TfrmDbAutoBackup::CloseDelayMs + 300);
        EXPECT_TRUE(form->isVisible());
        form->btnClose->click();
      }
    });
    const TDbAutoBackupResult result = TfrmDbAutoBackup::Execute(SqliteParams(Database), {});
    EXPECT_EQ(result.Success, c.Result.Success);
    EXPECT_EQ(result.Message, c.Result.Message);
    TDbAutoBackup::LogResult(result);
    const QString log = LogSince(logStart);
    EXPECT_TRUE(log.contains(
        (c.Result.Success ? QString() : QStringLiteral("Automatyczna kopia bazy danych nieudana: ")) +
        c.Result.Message));
    EXPECT_EQ(log.contains(warned.Warning), !c.Result.Warning.isEmpty());
  }
}

// The reminder: due after ReminderDays without a backup, also with the
// automatic backup off; "Później" postpones, the other answer runs the backup.
TEST_F(DbAutoBackupForm, TheReminderAsksAndRunsTheBackupOnlyWhenAnswered) {
  TFakeClock clock(QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
  Archive(QStringLiteral("Firma_20250310_080000.zip"));
  TDbAutoBackupSettings settings;
  settings.Enabled = false;
  TDbAutoBackup::SaveSettings(*Parameters, settings, QStringLiteral("SQLite"));
  {
    TModalScript script;
    script.Answer(dbNo);
    EXPECT_TRUE(TDbAutoBackup::RemindAtStart(SqliteParams(Database), Parameters.get(),
                                             TestKit::StandingAdministrator()));
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Title, u"Kopia bazy danych");
    EXPECT_EQ(script.Dialogs()[0].Kind, dkWarning);
    EXPECT_EQ(script.Dialogs()[0].Message,
              u"Ostatnia kopia bazy danych: 2025-03-10 08:00 (10 dni temu).\r\n\r\nRegularna kopia "
              u"chroni dane przed utratą (awaria dysku, błąd, wirus). Czy wykonać kopię teraz?");
    EXPECT_EQ(script.Dialogs()[0].Buttons,
              (QStringList{QStringLiteral("Wykonaj kopię teraz"), QStringLiteral("Później")}));
    EXPECT_TRUE(LogSince(LogStart).contains(u"Przypomnienie o kopii bazy danych - kopia odłożona."));
    EXPECT_EQ(Files(Folder).size(), 1);
  }
  {
    TModalScript script;
    script.Answer(dbYes);
    // The backup's window closes by itself.
    script.Then([](QWidget*) {});
    EXPECT_TRUE(TDbAutoBackup::RemindAtStart(SqliteParams(Database), Parameters.get(),
                                             TestKit::StandingAdministrator()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(Files(Folder).size(), 2);
  }
  // With a fresh backup there is nothing to remind of.
  TModalScript script;
  EXPECT_FALSE(TDbAutoBackup::RemindAtStart(SqliteParams(Database), Parameters.get(),
                                            TestKit::StandingAdministrator()));
  EXPECT_TRUE(script.Dialogs().isEmpty());
}

// An automatic archive dated after now (a clock once set ahead) with
// "Liczba kopii" 1: it is no last backup, the log names it, and the
// retention keeps the archive the run has just written.
TEST_F(DbAutoBackupForm, AFutureDatedArchiveIsPassedOverAndTheRunKeepsItsOwnArchive) {
  TFakeClock clock(QDateTime(QDate(2025, 3, 6), QTime(9, 30)));
  Archive(QStringLiteral("Firma_20990101_120000_auto.zip"));
  Archive(QStringLiteral("Firma_20250305_100000_auto.zip"));
  TDbAutoBackupSettings settings;
  settings.KeepCount = 1;
  TDbAutoBackup::SaveSettings(*Parameters, settings, QStringLiteral("SQLite"));

  QDateTime last;
  QString message;
  ASSERT_TRUE(TDbAutoBackup::LastBackupTime(SqliteParams(Database), last, message, QString()));
  EXPECT_EQ(last, QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
  EXPECT_EQ(TDbAutoBackup::LastBackupText(last, AppClock::Now()),
            u"Ostatnia kopia bazy danych: 2025-03-05 10:00 (1 dzień temu).");

  EXPECT_TRUE(TDbAutoBackup::RunAtClose(SqliteParams(Database), Parameters.get()));
  const QString made = Folder + QStringLiteral("/Firma_20250306_093000_auto.zip");
  EXPECT_EQ(Files(Folder), QStringList{QStringLiteral("Firma_20250306_093000_auto.zip")});
  const QString log = LogSince(LogStart);
  EXPECT_TRUE(log.contains(QStringLiteral("Automatyczna kopia bazy danych: pominięto kopie z datą "
                                          "późniejszą niż bieżąca (zegar komputera był przestawiony?): ") +
                           Folder + QStringLiteral("/Firma_20990101_120000_auto.zip")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Wykonano kopię bazy danych: %1.").arg(made)));
  // Made today: the daily backup is not due again.
  EXPECT_FALSE(TDbAutoBackup::RunAtClose(SqliteParams(Database), Parameters.get()));
}

// The hint says that an empty folder field means "Kopie" beside the file.
TEST_F(DbBackupForm, AnEmptyFolderFieldBacksUpIntoTheDefaultFolder) {
  TfrmDbBackup form;
  form.AdministratorCheck = TestKit::StandingAdministrator();
  form.LoadDatabase(SqliteParams(Database));
  ASSERT_TRUE(Idle(form));
  form.show();
  form.edBackupDirectory->selectAll();
  QTest::keyClick(form.edBackupDirectory, Qt::Key_Delete);
  QTest::keyClicks(form.edBackupDirectory, QStringLiteral("   "));
  QTest::mouseClick(form.btnBackup, Qt::LeftButton);
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Utworzono i sprawdzono kopię: ") + Folder + u'/'));
  EXPECT_EQ(Files(Folder).size(), 1);
  EXPECT_EQ(form.History().size(), 1);
}

// A SQLite connection that still carries a server name is named by its file.
TEST_F(DbAutoBackupForm, TheWindowNamesAFileDatabaseByItsFile) {
  TDbConnectionParams params = SqliteParams(Database);
  params.Server = QStringLiteral("SERWER");
  TfrmDbAutoBackup form;
  form.Prepare(params, {});
  EXPECT_EQ(form.SubtitleText()->text(), QStringLiteral("Baza ") + Database);
}

// The history's columns keep the proportion of their design widths (130,
// 520, 90) once the window has its size: the file name gets the room.
TEST_F(DbBackupForm, TheHistoryColumnsKeepTheirDesignWidths) {
  TfrmDbBackup form;
  form.AdministratorCheck = TestKit::StandingAdministrator();
  form.LoadDatabase(SqliteParams(Database));
  ASSERT_TRUE(Idle(form));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  const TAppGridView* view = form.tvHistory;
  const double date = view->ColumnWidth(TfrmDbBackup::colHistoryDate);
  const double file = view->ColumnWidth(TfrmDbBackup::colHistoryFile);
  const double size = view->ColumnWidth(TfrmDbBackup::colHistorySize);
  EXPECT_NEAR(date + file + size, view->viewport()->width(), 3);
  EXPECT_NEAR(file / size, 520.0 / 90.0, 0.2) << date << " " << file << " " << size;
  EXPECT_NEAR(date / size, 130.0 / 90.0, 0.1) << date << " " << file << " " << size;
}

// The administrator check reads through the program's connection, which a
// restore's release closes: a refused restore leaves the window working for
// the next backup and restore on the answer given before the release.
namespace {

// Clicks the row of the history's grid, as a user picks a backup.
void ClickHistoryRow(TfrmDbBackup& AForm, int ARow) {
  const QModelIndex cell = AForm.tvHistory->model()->index(ARow, TfrmDbBackup::colHistoryFile);
  QTest::mouseClick(AForm.tvHistory->viewport(), Qt::LeftButton, {},
                    AForm.tvHistory->visualRect(cell).center());
}

// Types the file into "Plik kopii", ticks the confirmation and presses "Odtwórz bazę".
void RestoreTyped(TfrmDbBackup& AForm, const QString& AFile) {
  AForm.edRestoreFile->selectAll();
  QTest::keyClick(AForm.edRestoreFile, Qt::Key_Delete);
  QTest::keyClicks(AForm.edRestoreFile, AFile);
  if (!AForm.chkConfirmRestore->isChecked())
    QTest::mouseClick(AForm.chkConfirmRestore, Qt::LeftButton);
  QTest::mouseClick(AForm.btnRestore, Qt::LeftButton);
}

} // namespace

TEST_F(DbBackupForm, ARefusedRestoreIsFollowedByAGoodOneInTheSameWindow) {
  std::unique_ptr<TDbConnection> program = TestKit::OpenSqlite(Database);
  int checks = 0, releases = 0;
  TfrmDbBackup form;
  form.AdministratorCheck = TAdministratorCheck([&](QString& AReason) {
    ++checks;
    if (program && program->Connected())
      return true;
    AReason =
        QStringLiteral("Nie udało się sprawdzić uprawnień administratora: Brak połączenia z bazą danych.");
    return false;
  });
  form.ReleaseDatabase = [&] {
    ++releases;
    program.reset();
    return true;
  };
  form.LoadDatabase(SqliteParams(Database));
  ASSERT_TRUE(Idle(form));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QString text = Dir.File(QStringLiteral("notatka.zip"));
  TestKit::WriteFile(text, "to nie jest kopia");
  const auto restore = [&](const QString& AFile) {
    RestoreTyped(form, AFile);
    EXPECT_TRUE(Idle(form));
  };
  restore(text);
  EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskError);
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ")))
      << form.StatusText().toStdString();
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(program);

  QTest::mouseClick(form.btnBackup, Qt::LeftButton);
  ASSERT_TRUE(Idle(form));
  EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
  ASSERT_EQ(form.History().size(), 1);
  TestKit::ExecSql(*TestKit::OpenSqlite(Database), QStringLiteral("DELETE FROM pozycja WHERE id > 5"));
  restore(form.History()[0].FileName);
  EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
  EXPECT_TRUE(form.Restored());
  EXPECT_EQ(Rows(Database).size(), 20);
  // Asked once, while the connection was there.
  EXPECT_EQ(checks, 1);
}

// The data were replaced even when the folder cannot be listed afterwards:
// the restore counts as done, is logged and told, and the status line keeps
// the warning about the list.
TEST_F(DbBackupForm, ARestoreWhoseHistoryCannotBeReadAfterwardsIsToldAsDone) {
  const QString backup = Folder + QStringLiteral("/Firma_20250101_120000.zip");
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database), backup, message))
      << message.toStdString();
  const QStringList rows = Rows(Database);
  TestKit::ExecSql(*TestKit::OpenSqlite(Database), QStringLiteral("DELETE FROM pozycja WHERE id > 5"));
  int restarts = 0;
  TModalScript script;
  script.Answer(dbOk);
  EXPECT_TRUE(TfrmDbBackup::ExecuteForProgram(
      SqliteParams(Database), QStringLiteral("Admin"), [] { return true; }, [&] { ++restarts; },
      [&](const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& ARelease,
          const TAdministratorCheck& ACheck) {
        TfrmDbBackup form;
        form.AdministratorCheck = ACheck;
        form.ReleaseDatabase = ARelease;
        bool unreadable = false;
        form.ReadFileHistory = [&unreadable](const QString& AFolder, const QString& ADatabase) {
          if (unreadable)
            throw EDbFileError(QStringLiteral("Nie można odczytać katalogu %1: brak dostępu").arg(AFolder));
          return TDbFileBackup::GetBackupHistory(AFolder, ADatabase);
        };
        form.LoadDatabase(AParams);
        EXPECT_TRUE(Idle(form));
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        unreadable = true;
        RestoreTyped(form, backup);
        EXPECT_TRUE(Idle(form));
        EXPECT_TRUE(form.Restored());
        EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskWarning);
        EXPECT_TRUE(
            form.StatusText().startsWith(QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(backup)))
            << form.StatusText().toStdString();
        EXPECT_TRUE(form.StatusText().endsWith(
            QStringLiteral(" Nie można odczytać listy kopii: Nie można odczytać katalogu %1: brak dostępu")
                .arg(Folder)))
            << form.StatusText().toStdString();
        EXPECT_FALSE(form.chkConfirmRestore->isChecked());
        return form.Restored();
      },
      TestKit::StandingAdministrator()));
  EXPECT_EQ(restarts, 1);
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Odtworzono bazę danych z kopii. Program uruchomi się ponownie i "
                                         u"połączy się z odtworzoną bazą.");
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(LogSince(LogStart).count(u"Użytkownik Admin odtworzył bazę danych z kopii."), 1);
  EXPECT_EQ(Rows(Database), rows);
}

// A refused restore leaves "Plik kopii" as the user typed it, whatever was
// picked in the history before and whether a restore was done in the window
// already, and wants the confirmation again.
TEST_F(DbBackupForm, ARefusedRestoreKeepsTheTypedFileAndClearsTheConfirmation) {
  for (const QString& name :
       {QStringLiteral("Firma_20250101_120000.zip"), QStringLiteral("Firma_20250102_120000.zip")}) {
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database), Folder + u'/' + name, message))
        << message.toStdString();
  }
  const QString text = Dir.File(QStringLiteral("notatka.zip"));
  TestKit::WriteFile(text, "to nie jest kopia");
  struct TCase {
    QString File;
    QString Message;
  };
  const TCase refusals[] = {
      {Dir.File(QStringLiteral("brak.zip")),
       QStringLiteral("Nie znaleziono pliku kopii %1.").arg(Dir.File(QStringLiteral("brak.zip")))},
      {text, QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ")},
  };
  TfrmDbBackup form;
  form.AdministratorCheck = TestKit::StandingAdministrator();
  form.LoadDatabase(SqliteParams(Database));
  ASSERT_TRUE(Idle(form));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QStringList rows = Rows(Database);
  for (const bool afterGoodRestore : {false, true}) {
    SCOPED_TRACE(afterGoodRestore);
    if (afterGoodRestore) {
      RestoreTyped(form, form.History().back().FileName);
      ASSERT_TRUE(Idle(form));
      ASSERT_TRUE(form.Restored()) << form.StatusText().toStdString();
    }
    for (const TCase& refusal : refusals) {
      SCOPED_TRACE(refusal.File.toStdString());
      // A click on the row already current changes nothing: the user picks another.
      const int pick = form.tvHistory->currentIndex().row() == 0 ? 1 : 0;
      ClickHistoryRow(form, pick);
      EXPECT_EQ(form.edRestoreFile->text().toStdString(), form.History()[pick].FileName.toStdString());
      RestoreTyped(form, refusal.File);
      ASSERT_TRUE(Idle(form));
      EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskError);
      EXPECT_TRUE(form.StatusText().startsWith(refusal.Message)) << form.StatusText().toStdString();
      EXPECT_EQ(form.edRestoreFile->text().toStdString(), refusal.File.toStdString());
      EXPECT_FALSE(form.chkConfirmRestore->isChecked());
      EXPECT_FALSE(form.btnRestore->isEnabled());
      // Another press restores nothing.
      QTest::mouseClick(form.btnRestore, Qt::LeftButton);
      EXPECT_FALSE(form.IsBusy());
      EXPECT_EQ(Rows(Database), rows);
    }
  }
}

namespace {

// The file of the row the list shows picked; empty when none is.
QString HighlightedFile(const TfrmDbBackup& AForm) {
  const QModelIndexList rows = AForm.tvHistory->selectionModel()->selectedRows(TfrmDbBackup::colHistoryFile);
  return rows.size() == 1 ? rows[0].data().toString() : QString();
}

// Clears a line edit and types the text into it, as a user does.
void TypeInto(QLineEdit* AEdit, const QString& AText) {
  AEdit->selectAll();
  QTest::keyClick(AEdit, Qt::Key_Delete);
  QTest::keyClicks(AEdit, AText);
}

} // namespace

// Every way the history is read again leaves "Plik kopii" as the user left
// it, and the list shows picked the row of that file, or none when it is not
// listed: a backup, a restore, a refused restore, a refresh and another folder.
TEST_F(DbBackupForm, ARefilledHistoryNeverPicksABackupForTheUser) {
  TFakeClock clock(QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)));
  for (const char* name : {"Firma_20250101_120000.zip", "Firma_20250102_120000.zip"}) {
    QString message;
    ASSERT_TRUE(
        TDbFileBackup::BackupDatabase(SqliteParams(Database), Folder + u'/' + QLatin1String(name), message))
        << message.toStdString();
  }
  // An archive named like a backup whose entry is no database: listed, refused at restore.
  DbAdminKit::MakeZip(Folder + QStringLiteral("/Firma_20250103_120000.zip"),
                      {{QStringLiteral("Firma.db"), "to nie jest baza"}});
  const QString other = Dir.File(QStringLiteral("inne"));
  QString message;
  ASSERT_TRUE(TDbFileBackup::BackupDatabase(SqliteParams(Database),
                                            other + QStringLiteral("/Firma_20241231_120000.zip"), message))
      << message.toStdString();
  enum TWay { wBackup, wRefresh, wRestore, wRefusedRestore, wOtherFolder, wBackFolder };
  // What the user leaves in "Plik kopii" first: nothing, or the row picked with a click.
  enum TChoice { cEmpty, cClicked };
  const struct {
    const char* Name;
    TWay Way;
    TChoice Choice;
    int Row;
  } cases[] = {
      {"kopia, pole puste", wBackup, cEmpty, 0},
      {"kopia, wybrany wiersz", wBackup, cClicked, 1},
      {"odświeżenie, pole puste", wRefresh, cEmpty, 0},
      {"odświeżenie, wybrany wiersz", wRefresh, cClicked, 2},
      {"odtworzenie", wRestore, cClicked, 3},
      {"odtworzenie odrzucone", wRefusedRestore, cClicked, 0},
      {"inny katalog, pole puste", wOtherFolder, cEmpty, 0},
      {"powrót do katalogu, wybrany wiersz innego", wBackFolder, cClicked, 0},
  };
  TfrmDbBackup form;
  form.AdministratorCheck = TestKit::StandingAdministrator();
  form.LoadDatabase(SqliteParams(Database));
  ASSERT_TRUE(Idle(form));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    clock.AdvanceSeconds(1);
    if (c.Choice == cEmpty) {
      TypeInto(form.edRestoreFile, QString());
    } else {
      // The damaged archive for the refused restore, a good one otherwise.
      int row = c.Row;
      if (c.Way == wRefusedRestore || c.Way == wRestore)
        for (row = 0; row < form.History().size(); ++row)
          if (form.History()[row].FileName.endsWith(c.Way == wRefusedRestore ? u"20250103_120000.zip"
                                                                             : u"20250102_120000.zip"))
            break;
      ASSERT_LT(row, form.History().size());
      ClickHistoryRow(form, row);
      ASSERT_EQ(form.edRestoreFile->text(), form.History()[row].FileName);
      ASSERT_EQ(HighlightedFile(form), form.History()[row].FileName);
    }
    const QString chosen = form.edRestoreFile->text();
    const qsizetype before = form.History().size();
    switch (c.Way) {
    case wBackup: QTest::mouseClick(form.btnBackup, Qt::LeftButton); break;
    case wRefresh: QTest::mouseClick(form.btnRefresh, Qt::LeftButton); break;
    case wRestore:
    case wRefusedRestore:
      QTest::mouseClick(form.chkConfirmRestore, Qt::LeftButton);
      QTest::mouseClick(form.btnRestore, Qt::LeftButton);
      break;
    case wOtherFolder:
    case wBackFolder:
      TypeInto(form.edBackupDirectory, c.Way == wOtherFolder ? other : Folder);
      QTest::mouseClick(form.btnRefresh, Qt::LeftButton);
      break;
    }
    ASSERT_TRUE(Idle(form));
    QCoreApplication::processEvents();
    const bool refused = c.Way == wRefusedRestore;
    EXPECT_EQ(form.StatusKind(),
              refused ? TBackupStatusKind::bskError
                      : (c.Way == wRefresh || c.Way >= wOtherFolder ? TBackupStatusKind::bskInfo
                                                                    : TBackupStatusKind::bskSuccess))
        << form.StatusText().toStdString();
    // A backup and a restore's safety archive add one on top.
    if (c.Way == wBackup || c.Way == wRestore) {
      EXPECT_EQ(form.History().size(), before + 1);
    }
    EXPECT_EQ(form.edRestoreFile->text(), chosen);
    const bool listed = std::any_of(form.History().cbegin(), form.History().cend(),
                                    [&](const TDbBackupInfo& AInfo) { return AInfo.FileName == chosen; });
    EXPECT_EQ(HighlightedFile(form), listed ? chosen : QString());
    EXPECT_EQ(listed, c.Choice == cClicked && c.Way != wBackFolder);
  }
}

} // namespace WASTRIX_TEST_UNIT
