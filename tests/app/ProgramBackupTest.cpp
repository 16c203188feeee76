// The program's side of the backups: "Kopia bazy" with the real backup
// window on the program's own SQLite database, the release before a restore
// and the restart, the automatic backup at close and the reminder at start.

#include "AppTestKit.h"
#include "CompanyTestKit.h"
#include "LoginTestKit.h"

#include "uAppBackgroundJob.h"
#include "uAppMdi.h"
#include "uAppRibbon.h"
#include "uDatabase.h"
#include "uDbAutoBackup.h"
#include "uDbAutoBackupForm.h"
#include "uDbBackupForm.h"
#include "uDbFileBackup.h"
#include "uInstallationSettings.h"
#include "uModalKit.h"
#include "uProgramParameters.h"
#include "uWastrixProgramMainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

class TRefusingTab : public QDialog {
public:
  bool Refuse = true;

protected:
  void closeEvent(QCloseEvent* AEvent) override {
    if (Refuse)
      AEvent->ignore();
    else
      QDialog::closeEvent(AEvent);
  }
};

QStringList Zips(const QString& AFolder) {
  return QDir(AFolder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
}

class ProgramBackup : public TAppTest {
protected:
  void SetUp() override {
    TAppTest::SetUp();
    TWastrixProgramApp::SetConnection(
        Session, SqliteConnection(QStringLiteral("Testowa"), Dir.File(QStringLiteral("baza.db"))));
    Session.Database = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(Session.Database->Connect(Session.ConnectionParams));
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    Session.Company.Id = 1;
    Session.Company.ShortName = QStringLiteral("Alfa");
    InitUser(Session.User);
    Session.User.Id = 1;
    Session.User.Login = QStringLiteral("Admin");
    Session.User.IsAdmin = true;
    Session.User.IsActive = true;
  }
  void TearDown() override {
    Main.reset();
    EXPECT_TRUE(TAppBackgroundJobs::WaitForAll(30000));
    TWastrixProgramApp::ReleaseSession(Session);
    TAppTest::TearDown();
  }
  TfrmWastrixProgramMain& Open() {
    Main = std::make_unique<TfrmWastrixProgramMain>();
    Main->FTerminateProgram = [] {};
    Main->FExecuteBackupForProgram = &TfrmDbBackup::ExecuteForProgram;
    Main->FAutoBackupAtClose = &TWastrixProgramApp::AutoBackupAtClose;
    Main->Initialize(Session);
    Main->show();
    return *Main;
  }
  QString Backups() const { return Dir.File(QStringLiteral("Kopie")); }
  // "Wykonaj kopię teraz" at the start's reminder, its notice kept for the
  // main window.
  void BackUpAtTheStartsQuestion() {
    TModalScript script;
    script.Answer(dbYes);
    script.Then([](QWidget* AModal) {
      // A success closes its window by itself; a failure stays for the user to read.
      auto* window = qobject_cast<TfrmDbAutoBackup*>(AModal);
      ASSERT_TRUE(window);
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->IsFinished(); }, 30000));
      if (!window->BackupResult().Success)
        window->close();
    });
    Session.StartNotice = TWastrixProgramApp::RemindBackup(Session, TWastrixProgramApp::StartCheck(Session));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(script.Unexpected(), 0);
  }
  static bool Idle(const TfrmDbBackup& AForm) {
    return QTest::qWaitFor([&] { return !AForm.IsBusy(); }, 30000);
  }

  TWastrixProgramSession Session;
  std::unique_ptr<TfrmWastrixProgramMain> Main;
};

} // namespace

// "Kopia bazy" opens the window on the program's connection; a tab that
// refuses to close stops the restore, and once it agrees the program lets go
// of its database, the restore runs, and the program restarts without an
// automatic backup.
TEST_F(ProgramBackup, KopiaBazyRestoresTheProgramsDatabaseAfterTheTabsCloseAndRestarts) {
  TfrmWastrixProgramMain& main = Open();
  ASSERT_TRUE(main.FBackupButton->isVisible());
  auto* tab = new TRefusingTab;
  TAppMdi::Open(QStringLiteral("BDO_KPO"), [tab] { return tab; });
  int windows = 0;
  main.FExecuteBackup = [&](const TDbConnectionParams& AParams, const TDbBackupReleaseFunc& ARelease,
                            const TAdministratorCheck& ACheck) {
    ++windows;
    EXPECT_EQ(AParams.Database, Session.ConnectionParams.Database);
    TfrmDbBackup form;
    form.ReleaseDatabase = ARelease;
    form.AdministratorCheck = ACheck;
    form.LoadDatabase(AParams);
    EXPECT_TRUE(Idle(form));
    EXPECT_TRUE(form.StartBackup());
    EXPECT_TRUE(Idle(form));
    form.SelectHistory(0);
    form.chkConfirmRestore->setChecked(true);
    EXPECT_FALSE(form.StartRestore());
    EXPECT_EQ(form.StatusText(), u"Odtworzenie anulowane - program nie zamknął połączeń z bazą.");
    EXPECT_TRUE(TWastrixProgramApp::IsConnected(Session));
    tab->Refuse = false;
    EXPECT_TRUE(form.StartRestore());
    EXPECT_FALSE(TWastrixProgramApp::IsConnected(Session));
    EXPECT_TRUE(Idle(form));
    EXPECT_EQ(form.StatusKind(), TBackupStatusKind::bskSuccess) << form.StatusText().toStdString();
    return form.Restored();
  };
  TModalScript script;
  script.Answer(dbOk);
  script.Answer(dbOk);
  main.FBackupButton->trigger();
  EXPECT_EQ(windows, 1);
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Odtworzenie bazy danych");
  EXPECT_EQ(script.Dialogs()[0].Message, u"Zamknij otwarte okna programu (zakładki) i spróbuj ponownie.");
  EXPECT_EQ(script.Dialogs()[1].Title, u"Kopia bazy danych");
  EXPECT_EQ(script.Dialogs()[1].Message, u"Odtworzono bazę danych z kopii. Program uruchomi się ponownie "
                                         u"i połączy się z odtworzoną bazą.");
  EXPECT_TRUE(NewLog().contains(u"Użytkownik Admin odtworzył bazę danych z kopii."));
  EXPECT_TRUE(TWastrixProgramApp::RestartRequested());
  EXPECT_FALSE(main.isVisible());
  // The manual backup and the safety archive; nothing at close.
  EXPECT_EQ(Zips(Backups()).size(), 2);
  EXPECT_EQ(script.Unexpected(), 0);
  TWastrixProgramApp::RestartIfRequested();
  EXPECT_EQ(Started.size(), 1);
}

TEST_F(ProgramBackup, TheAutomaticBackupRunsOnceAtTheFirstCloseThatHappens) {
  TDbAutoBackupSettings settings;
  settings.Frequency = TDbBackupFrequency::bfEveryClose;
  TDbAutoBackup::SaveSettings(*Session.Parameters, settings, QStringLiteral("SQLite"));
  TfrmWastrixProgramMain& main = Open();
  // The backup's window closes by itself after its success.
  EXPECT_TRUE(main.close());
  EXPECT_TRUE(main.AutoBackupDone());
  const QStringList made = Zips(Backups());
  ASSERT_EQ(made.size(), 1);
  EXPECT_TRUE(made[0].endsWith(u"_auto.zip"));
  EXPECT_TRUE(
      NewLog().contains(QStringLiteral("Wykonano kopię bazy danych: %1/%2.").arg(Backups(), made[0])));
  main.show();
  EXPECT_TRUE(main.close());
  EXPECT_EQ(Zips(Backups()), made);
}

TEST_F(ProgramBackup, TheReminderAtStartIsForAdministratorsOnly) {
  FReminderAside.reset();
  {
    TModalScript script;
    script.Answer(dbNo);
    TWastrixProgramApp::RemindBackup(Session, TWastrixProgramApp::StartCheck(Session));
    ASSERT_EQ(script.Dialogs().size(), 1);
    EXPECT_EQ(script.Dialogs()[0].Title, u"Kopia bazy danych");
    EXPECT_TRUE(script.Dialogs()[0].Message.startsWith(u"Nie wykonano jeszcze żadnej kopii bazy danych."));
  }
  Session.User.IsAdmin = false;
  TModalScript script;
  TWastrixProgramApp::RemindBackup(Session, TWastrixProgramApp::StartCheck(Session));
  EXPECT_TRUE(script.Dialogs().isEmpty());
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(NewLog().count(u"Przypomnienie o kopii bazy danych - kopia odłożona."), 1);
}

// "Wykonaj kopię teraz" at the start's question: the main window then says in
// its status what the backup came to, the file or why it failed, on a bar of
// its own (its panes give way while it shows). The archive the user asked for
// is named as one made by hand and removes no automatic one.
TEST_F(ProgramBackup, TheBackupMadeAtTheStartsQuestionIsToldInTheMainWindowsStatus) {
  FReminderAside.reset();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    QDir(Backups()).removeRecursively();
    QFile::remove(Backups());
    if (fails)
      TestKit::WriteFile(Backups(), "nie katalog");
    BackUpAtTheStartsQuestion();
    const QStringList made = Zips(Backups());
    const QString expected =
        fails
            ? QStringLiteral("Nie wykonano kopii bazy danych: Nie można wykonać kopii bazy danych: Nie można "
                             "utworzyć katalogu %1: istnieje plik o tej nazwie.")
                  .arg(Backups())
            : QStringLiteral("Wykonano kopię bazy danych: %1/%2.").arg(Backups(), made.value(0));
    EXPECT_EQ(made.size(), fails ? 0 : 1);
    EXPECT_EQ(Session.StartNotice, expected);
    if (!fails) {
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^baza_[0-9]{8}_[0-9]{6}\\.zip$"))
                      .match(made.value(0))
                      .hasMatch())
          << made.value(0).toStdString();
    }
    TfrmWastrixProgramMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(main.StatusBar()->currentMessage(), expected);
    for (int p = 0; p < main.StatusBar()->PaneCount(); ++p)
      EXPECT_FALSE(main.StatusBar()->Pane(p)->isVisible())
          << main.StatusBar()->Pane(p)->text().toStdString() << " under the message";
    main.StatusBar()->clearMessage();
    for (int p = 0; p < 4; ++p)
      EXPECT_TRUE(main.StatusBar()->Pane(p)->isVisible()) << p;
    Main.reset();
  }
}

// The automatic archives the retention keeps stay as they were after a
// backup the user asked for at the start: it is none of them.
TEST_F(ProgramBackup, TheBackupAskedForAtTheStartRemovesNoAutomaticOne) {
  FReminderAside.reset();
  TDbAutoBackupSettings settings;
  settings.KeepCount = 1;
  TDbAutoBackup::SaveSettings(*Session.Parameters, settings, QStringLiteral("SQLite"));
  QDir().mkpath(Backups());
  const QStringList automatic = {QStringLiteral("baza_20250101_120000_auto.zip"),
                                 QStringLiteral("baza_20250102_120000_auto.zip")};
  for (const QString& name : automatic) {
    QString message;
    ASSERT_TRUE(TDbFileBackup::BackupDatabase(Session.ConnectionParams, Backups() + u'/' + name, message))
        << message.toStdString();
  }
  BackUpAtTheStartsQuestion();
  QStringList made = Zips(Backups());
  for (const QString& name : automatic)
    EXPECT_TRUE(made.removeOne(name)) << name.toStdString();
  ASSERT_EQ(made.size(), 1);
  EXPECT_FALSE(made[0].contains(u"_auto")) << made[0].toStdString();
  EXPECT_EQ(Session.StartNotice,
            QStringLiteral("Wykonano kopię bazy danych: %1/%2.").arg(Backups(), made[0]));
}

// The start reminds the administrator after the company choice.
class ProgramBackupStart : public TProgramRunTest {};

TEST_F(ProgramBackupStart, TheStartRemindsTheAdministratorAfterTheCompanyChoice) {
  FReminderAside.reset();
  TModalScript script;
  script.Answer(dbYes);
  script.Then(LoginStep(QStringLiteral("Admin"), InstallationSettings::InitialAdminPassword(),
                        QStringLiteral("Nowe-haslo-admina")));
  script.Then(CompanyTestKit::FirstCompanyStep(QStringLiteral("Pierwsza"), QStringLiteral("5260250274")));
  script.Answer(dbNo);
  ASSERT_TRUE(TWastrixProgramApp::Run(Session));
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[1].Title, u"Kopia bazy danych");
  // "Później": no backup, nothing for the main window to tell.
  EXPECT_TRUE(Session.StartNotice.isEmpty());
  EXPECT_EQ(Session.Company.ShortName, u"Pierwsza");
  // The title database administration names new databases after.
  EXPECT_EQ(TDbMaintenance::ProgramTitle(), QString::fromUtf16(TWastrixProgramApp::ProgramTitle));
}

} // namespace WASTRIX_TEST_UNIT
