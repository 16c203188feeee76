// The installation window: on this system it shows the host's refusal; on the
// fake host it runs the installation on its worker, cancels a download and
// refuses to close while the setup runs.

#include "uAdministratorKit.h"
#include "uFakeSetupHost.h"
#include "uInstallerServers.h"
#include "uSqlServerSetupForm.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <initializer_list>

namespace WASTRIX_TEST_UNIT {

namespace {

// Both fields get the same text, so the two passwords agree; a test that needs a mismatch
// overwrites the repeat field afterwards.
void TypePasswords(TfrmSqlServerSetup& form, const QString& password) {
  form.PasswordEdit()->setText(password);
  form.RepeatEdit()->setText(password);
}

// On a system that cannot run the installation the window says so as it
// opens and asks for nothing; the account is "computer\\user" or not shown.
TEST(SqlServerSetupWindow, ThisSystemShowsTheHostsRefusal) {
  // With no fake host set, the refusal expected below comes from the system the test runs on.
  SetSqlServerSetupHost(nullptr);
  const QString refusal = QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64).");
  for (const char* user : {"jan", ""}) {
    SCOPED_TRACE(user);
    // The two variables are changed only while the form is constructed and put back before
    // anything is asserted. Options() is called after that and still has to give the name "jan",
    // so the form must take the user name in its constructor.
    const QByteArray oldUser = qgetenv("USER");
    const QByteArray oldLogName = qgetenv("LOGNAME");
    qputenv("USER", user);
    qputenv("LOGNAME", user);
    TfrmSqlServerSetup form;
    qputenv("USER", oldUser);
    qputenv("LOGNAME", oldLogName);
    EXPECT_FALSE(form.IsInstalled());
    EXPECT_EQ(form.StatusText(), refusal);
    EXPECT_EQ(form.StatusKind(), sskError);
    // The list type is spelled out because the elements are pointers to different widget classes,
    // from which no common type could be deduced.
    for (QWidget* input : std::initializer_list<QWidget*>{form.PasswordEdit(), form.RepeatEdit(),
                                                          form.FileEdit(), form.MainButton()})
      EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
    EXPECT_EQ(form.MainButton()->text(), QStringLiteral("Instaluj"));
    EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Zamknij"));
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    // Asked all the same, it refuses first.
    form.Confirm();
    EXPECT_FALSE(form.IsInstalling());
    EXPECT_EQ(form.StatusText(), refusal);
    const QString account = form.Options().SysAdminAccount;
    // For the empty user the account must not be a computer name with nothing after the backslash.
    EXPECT_FALSE(account.endsWith(u'\\')) << account.toStdString();
    if (*user) {
      EXPECT_EQ(account, QSysInfo::machineHostName() + QStringLiteral("\\jan"));
    }
    // The account's field is found by its text among all line edits. An empty account is left out
    // of the search, since the empty password fields would match it. isHidden() is used rather
    // than isVisible() because the form itself is never shown, which would make every child count
    // as not visible.
    QLineEdit* shown = nullptr;
    for (QLineEdit* edit : form.findChildren<QLineEdit*>())
      if (edit->text() == account && !account.isEmpty())
        shown = edit;
    EXPECT_EQ(shown != nullptr && !shown->isHidden(), !account.isEmpty());
  }
}

class SqlServerSetupWindowOnFakeHost : public TFakeSetupHostTest {
protected:
  // The installer comes from a loopback server that sends a little and then
  // nothing.
  void StartStalledDownload(TInstallerServers& servers, TfrmSqlServerSetup& form) {
    // The host has to hold the server's address and PEM before Confirm starts the work. The file
    // field is cleared because a path there would mean an installation from a local file, without
    // any download.
    Host->Url = servers.Url("/stalled");
    Host->Trusted = servers.Identity.Pem;
    TypePasswords(form, QStringLiteral("Haslo123"));
    form.FileEdit()->clear();
    form.Confirm();
  }
  // Two waits are needed: the window leaves its installing state first, then the count of
  // background jobs must fall to zero so that none runs on into the next test. The QTRY macros
  // process events while they wait, which lets the worker's result reach the window.
  void WaitForCompletion(TfrmSqlServerSetup& form) {
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsInstalling(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(TAppBackgroundJobs::Running(), 0, 5000);
  }
};

TEST_F(SqlServerSetupWindowOnFakeHost, InputsAndTheirMessages) {
  TfrmSqlServerSetup form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  EXPECT_EQ(form.SourceHint()->text(),
            QStringLiteral("Brak pliku - instalator zostanie pobrany z serwera Microsoft (ok. 250 MB)."));
  const QString package = Temp.File(QStringLiteral("SQLEXPR_x64_ENU.exe"));
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement. Only its existence matters here.
  QFile(package).open(QIODevice::WriteOnly);
  form.FileEdit()->setText(package);
  EXPECT_EQ(form.SourceHint()->text(), QStringLiteral("Instalacja z pliku lokalnego - bez pobierania."));

  form.Confirm();
  EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj hasło konta sa."));
  TypePasswords(form, QStringLiteral("Haslo123"));
  // Only the repeat is changed, so Haslo123 stands against Haslo124 and the message about the
  // missing password no longer applies.
  form.RepeatEdit()->setText(QStringLiteral("Haslo124"));
  form.Confirm();
  EXPECT_EQ(form.StatusText(), QStringLiteral("Powtórzone hasło różni się od hasła sa."));
  TypePasswords(form, QStringLiteral("Haslo123"));
  // This file is never created, and the passwords agree again, so the path is the only thing left
  // to complain about.
  form.FileEdit()->setText(Temp.File(QStringLiteral("brak.exe")));
  form.Confirm();
  EXPECT_EQ(form.StatusText(),
            QStringLiteral("Nie znaleziono pliku %1.").arg(Temp.File(QStringLiteral("brak.exe"))));
  EXPECT_EQ(form.StatusKind(), sskError);
  // The computer is checked before anything typed.
  Host->Refusal = QStringLiteral("odmowa");
  // The password is now empty and the path still names a missing file, so "odmowa" can win only if
  // the host is asked before both inputs.
  form.PasswordEdit()->clear();
  form.Confirm();
  EXPECT_EQ(form.StatusText(), QStringLiteral("odmowa"));
  Host->Refusal.clear();

  // Once the host reports the instance, RefreshState turns the window from installing to using it:
  // one existing password is enough, so the repeat field and the installer group go away.
  Host->Instances = {QStringLiteral("VYX")};
  form.RefreshState();
  EXPECT_EQ(form.MainButton()->text(), QStringLiteral("Użyj instancji"));
  EXPECT_EQ(form.StateLabel()->text(), QStringLiteral("zainstalowana - podaj hasło konta sa, aby jej użyć"));
  EXPECT_TRUE(form.InstallerGroup()->isHidden());
  EXPECT_TRUE(form.RepeatEdit()->isHidden());
}

TEST_F(SqlServerSetupWindowOnFakeHost, InstallsOnItsWorkerAndHandsBackTheConnection) {
  const QString package = Temp.File(QStringLiteral("SQLEXPR_x64_ENU.exe"));
  QFile(package).open(QIODevice::WriteOnly);
  TfrmSqlServerSetup form;
  // Without an administrator check the installation is refused, as
  // TheInstallationAsksTheAdministratorCheckFirst shows.
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TypePasswords(form, QStringLiteral("Haslo123"));
  form.FileEdit()->setText(package);
  form.Confirm();
  EXPECT_TRUE(form.IsInstalling());
  EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Przerwij"));
  WaitForCompletion(form);
  EXPECT_EQ(form.StatusText(),
            QStringLiteral("SQL Server 2022 Express (instancja VYX) został zainstalowany."));
  EXPECT_EQ(form.StatusKind(), sskSuccess);
  EXPECT_EQ(form.ResultMessage(), form.StatusText());
  EXPECT_EQ(form.ConnectionParams().Server, QStringLiteral("KOMPUTER\\VYX"));
  EXPECT_EQ(form.ConnectionParams().Password, QStringLiteral("Haslo123"));
  EXPECT_TRUE(form.IsInstalled());
}

// The right is asked again when the installation is to start: a user whom
// another administrator demoted meanwhile gets the reason, and nothing runs.
TEST_F(SqlServerSetupWindowOnFakeHost, TheInstallationAsksTheAdministratorCheckFirst) {
  const QString package = Temp.File(QStringLiteral("SQLEXPR_x64_ENU.exe"));
  QFile(package).open(QIODevice::WriteOnly);
  const QString reason = QStringLiteral("Odebrano Ci uprawnienia administratora.");
  // The first round sets no check at all and expects the general message; the second sets one that
  // refuses and expects its own reason. Passwords and file are valid in both, so nothing else can
  // stop the installation.
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    TfrmSqlServerSetup form;
    if (given)
      form.SetAdministratorCheck(TAdministratorCheck([&](QString& AReason) {
        AReason = reason;
        return false;
      }));
    TypePasswords(form, QStringLiteral("Haslo123"));
    form.FileEdit()->setText(package);
    // The second press shows that a refusal does not wear off: asking again gives the same answer.
    for (int press = 0; press < 2; ++press) {
      QTest::mouseClick(form.MainButton(), Qt::LeftButton);
      EXPECT_FALSE(form.IsInstalling());
      EXPECT_EQ(form.StatusText(), given ? reason : AdministratorOnlyMessage());
      EXPECT_EQ(form.StatusKind(), sskError);
    }
  }
}

TEST_F(SqlServerSetupWindowOnFakeHost, CancelOfAStalledDownloadEndsAsAFailure) {
  // The servers are declared before the form, so they are destroyed after it and outlive the
  // download.
  TInstallerServers servers;
  TfrmSqlServerSetup form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  StartStalledDownload(servers, form);
  ASSERT_TRUE(form.IsInstalling());
  // Neither the close box nor Esc closes it; both cancel the download.
  QCloseEvent close;
  // sendEvent delivers at once, so the answer can be read on the next line. A QCloseEvent starts
  // out accepted; finding it not accepted means the form turned it down.
  QApplication::sendEvent(&form, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_EQ(form.StatusText(), QStringLiteral("Przerywanie pobierania..."));
  EXPECT_EQ(form.StatusKind(), sskWarning);
  WaitForCompletion(form);
  // The warning above marks only the request to cancel; this final text appears once the worker
  // has ended.
  EXPECT_EQ(form.StatusText(), QStringLiteral("Pobieranie przerwano."));
  EXPECT_EQ(form.StatusKind(), sskError);
  EXPECT_EQ(form.CloseButton()->text(), QStringLiteral("Zamknij"));
  EXPECT_TRUE(form.ConnectionParams().Server.isEmpty());
}

TEST_F(SqlServerSetupWindowOnFakeHost, NoCloseWhileTheSetupRuns) {
  const QString package = Temp.File(QStringLiteral("SQLEXPR_x64_ENU.exe"));
  QFile(package).open(QIODevice::WriteOnly);
  // The delay keeps the setup running long enough for the checks below to meet it halfway.
  Host->ScriptDelayMs = 800;
  TfrmSqlServerSetup form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  TypePasswords(form, QStringLiteral("Haslo123"));
  form.FileEdit()->setText(package);
  form.Confirm();
  // During a download the button stays usable for cancelling; its being disabled is the sign that
  // the setup itself has begun.
  QTRY_VERIFY_WITH_TIMEOUT(!form.CloseButton()->isEnabled(), 5000);
  form.reject();
  EXPECT_EQ(form.StatusText(), QStringLiteral("Trwa instalacja SQL Server - poczekaj na jej zakończenie."));
  EXPECT_TRUE(form.IsInstalling());
  // The program's end cannot cancel the elevated run: it waits for it.
  EXPECT_TRUE(TAppBackgroundJobs::EndAll(10000));
  // EndAll has waited for the job, but the window still needs its events processed to learn the
  // result. Success then shows that the setup was not cut short.
  WaitForCompletion(form);
  EXPECT_EQ(form.StatusKind(), sskSuccess);
}

// The program ends during the download of the installer: the end cancels
// it, and the result still reaches the window, which refuses to close
// before it.
TEST_F(SqlServerSetupWindowOnFakeHost, TheProgramsEndCancelsADownload) {
  TInstallerServers servers;
  TfrmSqlServerSetup form;
  form.SetAdministratorCheck(TestKit::StandingAdministrator());
  StartStalledDownload(servers, form);
  ASSERT_TRUE(form.IsInstalling());
  // The stalled server would never finish the transfer, so ending within ten seconds depends on
  // the cancel.
  EXPECT_TRUE(TAppBackgroundJobs::EndAll(10000));
  WaitForCompletion(form);
  EXPECT_EQ(form.StatusText(), QStringLiteral("Pobieranie przerwano."));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
