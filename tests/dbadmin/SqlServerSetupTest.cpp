// The installation's rules and steps on a fake setup host, and the
// installer's download against loopback HTTPS servers.

#include "uFakeSetupHost.h"
#include "uSqlServerSetup.h"
#include "uTestKit.h"

#include "uInstallerServers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>

namespace WASTRIX_TEST_UNIT {

namespace {

// Shared fixture: the inherited Host and Temp stand in for the machine and its disk, and each test
// changes Options and Host before it calls Run. Progress gathers the messages of every Run in a
// test and is not emptied in between, so a contains check looks through all of them.
class SqlServerSetup : public TFakeSetupHostTest {
protected:
  // The base goes first because the defaults are read from the fake host, package path included.
  // The password is set after the defaults, and tests that ask for the defaults again set it again
  // too.
  void SetUp() override {
    TFakeSetupHostTest::SetUp();
    DefaultSetupOptions(Options);
    Options.SaPassword = QStringLiteral("Haslo123");
  }

  // Must name the same folder that the code under test works in. If the two drifted apart, the
  // checks below that a file is gone would pass without proving anything.
  QString Work() const { return Temp.Path() + QStringLiteral("/tmp/Vyx-SqlServer2022"); }
  // The content is a mere placeholder, as the fake host decides about signatures by file name (see
  // BadSignatures). The file is closed when the function returns, so its bytes are on disk before
  // a Run.
  void PutPackage(const QString& folder) {
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/SQLEXPR_x64_ENU.exe"));
    file.open(QIODevice::WriteOnly);
    file.write("package");
  }
  // Runs the installation with the current Options and records each progress message as "text|1"
  // when cancelling is allowed at that step or "text|0" when it is not. The number passed between
  // the two is left out of the record.
  TSqlServerSetupResult Run() {
    return RunSqlServerSetup(
        Options,
        [this](const QString& text, int, bool canCancel) {
          Progress << QStringLiteral("%1|%2").arg(text).arg(canCancel);
        },
        [this] { return CancelNow.load(); });
  }

  TSqlServerSetupOptions Options;
  QStringList Progress;
  // Read by the callback at each poll, so a test sets it before Run to cancel at the first
  // question. Being atomic, it may be read from another thread as well.
  std::atomic<bool> CancelNow{false};
};

// Each refused value is meant to meet one rule, and the exact message shows which rule caught it.
// A valid value must return true and leave the message empty.
TEST_F(SqlServerSetup, InstanceNamesAndPasswordsGetTheirOwnMessages) {
  // The second name is one letter and 16 digits, 17 characters in all, so it is just one over the
  // limit. The reserved word is found whatever its case, and the message repeats it as typed.
  const QList<std::pair<QString, QString>> names = {
      {QString(), QStringLiteral("Podaj nazwę instancji SQL Server.")},
      {QStringLiteral("A2345678901234567"), QStringLiteral("Nazwa instancji może mieć najwyżej 16 znaków.")},
      {QStringLiteral("1VYX"), QStringLiteral("Nazwa instancji musi zaczynać się literą (A-Z).")},
      {QStringLiteral("VYX-2"),
       QStringLiteral("Nazwa instancji może zawierać tylko litery A-Z, cyfry i znak _.")},
      {QStringLiteral("dEfAuLt"), QStringLiteral("Nazwa instancji \"dEfAuLt\" jest zastrzeżona.")},
      {QStringLiteral("VYX_2"), QString()},
  };
  for (const auto& [name, expected] : names) {
    QString message;
    EXPECT_EQ(ValidateInstanceName(name, message), expected.isEmpty()) << name.toStdString();
    EXPECT_EQ(message, expected);
  }
  // The lengths sit at the limits: "Abc1234" has 7 characters and "Ab1" repeated 43 times has 129.
  // "abc12345" has only two groups, while "abc 1234" passes because the space counts as a special
  // character and makes the third. "Łódź1234" is 8 characters long although it takes more bytes in
  // UTF-8.
  const QList<std::pair<QString, QString>> passwords = {
      {QStringLiteral("Abc1234"), QStringLiteral("Hasło sa musi mieć co najmniej 8 znaków.")},
      {QStringLiteral("Ab1").repeated(43), QStringLiteral("Hasło sa może mieć najwyżej 128 znaków.")},
      {QStringLiteral("Abc\"12345"), QStringLiteral("Hasło sa nie może zawierać cudzysłowu (\").")},
      {QStringLiteral("Abc\t12345"), QStringLiteral("Hasło sa nie może zawierać znaków sterujących.")},
      {QStringLiteral("abc12345"),
       QStringLiteral("Hasło sa musi zawierać znaki z co najmniej 3 grup: wielkie litery, "
                      "małe litery, cyfry, znaki specjalne.")},
      {QStringLiteral("Abcdefg1"), QString()},
      {QStringLiteral("abc 1234"), QString()},
      {QStringLiteral("Łódź1234"), QString()},
  };
  for (const auto& [password, expected] : passwords) {
    QString message;
    EXPECT_EQ(ValidateSaPassword(password, message), expected.isEmpty()) << password.toStdString();
    EXPECT_EQ(message, expected);
  }
}

TEST_F(SqlServerSetup, TextsLogAndConnection) {
  Options.SaPassword = QStringLiteral("P@ss wörd1");
  // Splitting on CRLF also checks the line ends: with bare LF the whole text would be one element
  // and the size check below would stop the test. The lines are then read by position, so a line
  // added or moved in the generated text shifts the indexes here.
  const QStringList config = SetupConfigurationText(Options).split(QStringLiteral("\r\n"));
  // Fatal on purpose, since config[19] below is read without another check.
  ASSERT_GE(config.size(), 20);
  EXPECT_EQ(config[2], QStringLiteral("[OPTIONS]"));
  EXPECT_EQ(config[3], QStringLiteral("ACTION=\"Install\""));
  EXPECT_EQ(config[9], QStringLiteral("FEATURES=SQLENGINE"));
  EXPECT_EQ(config[10], QStringLiteral("INSTANCENAME=\"VYX\""));
  EXPECT_EQ(config[12], QStringLiteral("SQLCOLLATION=\"Polish_CI_AS\""));
  // The password stands between quotes exactly as typed, with its space and its ö. A quote inside
  // it would end the value early, and ValidateSaPassword refuses one.
  EXPECT_EQ(config[14], QStringLiteral("SAPWD=\"P@ss wörd1\""));
  EXPECT_EQ(config[15], QStringLiteral("SQLSYSADMINACCOUNTS=\"KOMPUTER\\jan\""));
  EXPECT_EQ(config[19], QStringLiteral("NPENABLED=\"0\""));
  const QString script = SetupScriptText(QStringLiteral("VYX"));
  EXPECT_TRUE(script.startsWith(QStringLiteral("@echo off\r\n")));
  EXPECT_TRUE(script.contains(QStringLiteral("MSSQL16.VYX\\MSSQL\\Binn\\sqlservr.exe")));
  EXPECT_TRUE(script.contains(QStringLiteral("localport=1434")));

  // Spaces around the key and the value are ignored, keys match in any case and the unknown key x
  // does no harm. "setup=abc" is not a number, so the later "SETUP= 3010" supplies the code.
  const TSetupLogCodes codes =
      ParseInstallLog(QStringLiteral(" extract = 0 \nsetup=abc\nSETUP= 3010\nfirewall=5\nx=1"));
  EXPECT_TRUE(codes.HasExtract);
  EXPECT_EQ(codes.Extract, 0);
  EXPECT_TRUE(codes.HasSetup);
  EXPECT_EQ(codes.Setup, 3010);
  EXPECT_EQ(codes.Firewall, 5);
  // Checked alone because in the log above the valid second line would hide a bad value that had
  // been accepted. An unreadable number must count as no setup code at all, not as 0, which would
  // mean success.
  EXPECT_FALSE(ParseInstallLog(QStringLiteral("setup=x")).HasSetup);

  // The code is unsigned and shown as eight hex digits; as a signed number it would come out
  // negative.
  EXPECT_EQ(
      SetupResultMessage(0x84B40000u, QStringLiteral("C:\\Log")),
      QStringLiteral("Instalator SQL Server zakończył się błędem (kod 0x84B40000). Szczegóły w dzienniku: "
                     "C:\\Log\\Summary.txt"));
  // 1223 is the Windows code for an operation cancelled by the user, so it gets its own text,
  // without a code or a log path.
  EXPECT_EQ(SetupResultMessage(1223, QString()), QStringLiteral("Instalację SQL Server przerwano."));

  // With no options the direct provider is added as the only line. A Provider the user has already
  // chosen wins, so nothing is added and only the trailing line break goes.
  EXPECT_EQ(AddDirectProviderOption(QString()), QStringLiteral("SQL Server.Provider=prDirect"));
  EXPECT_EQ(AddDirectProviderOption(QStringLiteral("Provider=prNative\r\n")),
            QStringLiteral("Provider=prNative"));
  const TDbConnectionParams params = InstanceConnectionParams(Options, QString());
  EXPECT_EQ(params.Server, QStringLiteral("KOMPUTER\\VYX"));
  EXPECT_EQ(params.UserName, QStringLiteral("sa"));
  EXPECT_EQ(params.Password, Options.SaPassword);
  EXPECT_EQ(params.Provider, QStringLiteral("SQL Server"));
}

TEST_F(SqlServerSetup, PackageFoundInTheSubFolderAndKeptAfterTheInstallation) {
  PutPackage(Host->ProgramFolder() + QStringLiteral("/SQLServer"));
  // SetUp took the defaults before the package existed, so they are taken again now for the lookup
  // to find it.
  DefaultSetupOptions(Options);
  Options.SaPassword = QStringLiteral("Haslo123");
  EXPECT_EQ(Options.SetupFile, Host->ProgramFolder() + QStringLiteral("/SQLServer/SQLEXPR_x64_ENU.exe"));
  const TSqlServerSetupResult result = Run();
  EXPECT_TRUE(result.Success) << result.Message.toStdString();
  EXPECT_EQ(result.Message, QStringLiteral("SQL Server 2022 Express (instancja VYX) został zainstalowany."));
  EXPECT_TRUE(result.FirewallConfigured);
  // A package the user put beside the program belongs to the user and outlives a success. One
  // lying in the work folder is deleted instead, as the next test checks.
  EXPECT_TRUE(QFileInfo::exists(Options.SetupFile));
  // One run means the script alone: with the package at hand the web installer is not needed. Each
  // entry holds the program, its parameters and the verb, and "runas" is the Windows verb that
  // asks for administrator rights.
  ASSERT_EQ(Host->Runs.size(), 1);
  EXPECT_EQ(Host->Runs[0][0], QStringLiteral("cmd.exe"));
  EXPECT_EQ(Host->Runs[0][2], QStringLiteral("runas"));
  // The first quote closes the package path and the last one closes a pair opened earlier in the
  // command. The word firewall is the argument that asks the script for the firewall rules.
  EXPECT_TRUE(Host->Runs[0][1].endsWith(QStringLiteral("SQLEXPR_x64_ENU.exe\" firewall\"")));
  // The script saw the password file, owner-only, as UTF-16 with its mark.
  EXPECT_TRUE(Host->ConfigSeen.startsWith("\xFF\xFE"));
  EXPECT_FALSE(Host->ConfigPermissions.testAnyFlags(QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                    QFile::WriteOther));
  // The password file, the script and its log are all gone by now, which is why the checks above
  // use what the host noted while the script ran.
  EXPECT_EQ(TestKit::FolderEntries(Work()), QStringList());
  // The trailing 0 says that this step can't be cancelled, unlike the download, which is announced
  // with 1.
  EXPECT_TRUE(
      Progress.contains(QStringLiteral("Instalacja SQL Server 2022 Express (kilka-kilkanaście minut) - "
                                       "potwierdź uprawnienia administratora...|0")));
}

TEST_F(SqlServerSetup, EachOutcomeOfTheScriptHasItsMessage) {
  // Log to Firewall are the input: what the script leaves in its log, its exit code, whether the
  // instance then appears as registered, and the firewall option. The remaining three are the
  // expected result.
  struct TCase {
    QString Log;
    quint32 ScriptCode;
    bool Registers;
    bool Firewall;
    bool Success;
    bool Reboot;
    QString Message;
  };
  const QString summary = Host->LogFolder() + QStringLiteral("\\Summary.txt");
  // A failed extraction is reported before the setup code is looked at. 3010 is a success that
  // needs a restart. A failed firewall rule only adds a warning, and without the firewall option a
  // missing firewall line is no fault. Setup code 0 is not enough if the instance isn't
  // registered. With an empty log the script's own exit code, here 0x84B40002, goes into the
  // message.
  const QList<TCase> cases = {
      {QStringLiteral("extract=5\r\n"), 5, false, true, false, false,
       QStringLiteral(
           "Nie można rozpakować pakietu SQLEXPR_x64_ENU.exe (kod 5) - plik może być uszkodzony lub brakuje "
           "miejsca na dysku.")},
      {QStringLiteral("extract=0\r\nsetup=3010\r\nfirewall=0\r\n"), 3010, true, true, true, true,
       QStringLiteral("Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć.")},
      {QStringLiteral("extract=0\r\nsetup=0\r\n"), 0, true, false, true, false,
       QStringLiteral("SQL Server 2022 Express (instancja VYX) został zainstalowany.")},
      {QStringLiteral("extract=0\r\nsetup=0\r\nfirewall=1\r\n"), 0, true, true, true, false,
       QStringLiteral(
           "SQL Server 2022 Express (instancja VYX) został zainstalowany. Nie udało się dodać reguł zapory "
           "Windows - połączenia z innych komputerów mogą być blokowane.")},
      {QStringLiteral("extract=0\r\nsetup=0\r\n"), 0, false, true, false, false,
       QStringLiteral(
           "Instalator zakończył pracę, ale instancja SQL Server nie została zarejestrowana. Szczegóły w "
           "dzienniku: ") +
           summary},
      {QStringLiteral("extract=0\r\nsetup=1223\r\n"), 1223, false, true, false, false,
       QStringLiteral("Instalację SQL Server przerwano.")},
      {QString(), 0x84B40002u, false, true, false, false,
       QStringLiteral(
           "Instalator SQL Server zakończył się błędem (kod 0x84B40002). Szczegóły w dzienniku: ") +
           summary},
  };
  for (const TCase& c : cases) {
    // A successful case registers the instance; left there, it would make the next case end at
    // once as already installed.
    Host->Instances.clear();
    Host->Log = c.Log;
    Host->ScriptCode = c.ScriptCode;
    Host->RegisterOnRun = c.Registers;
    PutPackage(Work());
    // With no file chosen, the run takes the package in the work folder as one downloaded earlier.
    // Only then does the deletion checked below apply, and the package must be put back for each
    // case.
    Options.SetupFile.clear();
    Options.OpenFirewall = c.Firewall;
    const TSqlServerSetupResult result = Run();
    EXPECT_EQ(result.Message, c.Message);
    EXPECT_EQ(result.Success, c.Success) << c.Message.toStdString();
    EXPECT_EQ(result.RebootRequired, c.Reboot);
    // A downloaded package is kept for another try and deleted after a success.
    EXPECT_EQ(QFileInfo::exists(Work() + QStringLiteral("/SQLEXPR_x64_ENU.exe")), !c.Success);
    // These three go after every outcome, success or failure; the first holds the sa password in
    // plain text.
    EXPECT_FALSE(QFileInfo::exists(Work() + QStringLiteral("/Configuration.ini")));
    EXPECT_FALSE(QFileInfo::exists(Work() + QStringLiteral("/install.log")));
    EXPECT_FALSE(QFileInfo::exists(Work() + QStringLiteral("/install.cmd")));
  }
}

// The refusals share one fixture, so each block undoes its own cause before the next one.
// Otherwise an earlier refusal would answer for a later one.
TEST_F(SqlServerSetup, RefusalsBeforeAnythingIsWritten) {
  // A password file left by a crash goes at the start of the next run.
  QDir().mkpath(Work());
  QFile stale(Work() + QStringLiteral("/Configuration.ini"));
  stale.open(QIODevice::WriteOnly);
  stale.write("SAPWD=\"old\"");
  stale.close();
  Host->Refusal = QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64).");
  EXPECT_EQ(Run().Message, Host->Refusal);
  // The run was refused by the prerequisites, yet the old password file is gone, so the clean-up
  // must not wait for those checks to pass.
  EXPECT_FALSE(stale.exists());
  Host->Refusal.clear();

  // An account made only of spaces counts as missing. The defaults taken again below bring back a
  // usable one.
  Options.SysAdminAccount = QStringLiteral("  ");
  EXPECT_EQ(Run().Message, QStringLiteral("Nie ustalono konta Windows administratora serwera."));
  DefaultSetupOptions(Options);
  Options.SaPassword = QStringLiteral("short");
  EXPECT_EQ(Run().Message, QStringLiteral("Hasło sa musi mieć co najmniej 8 znaków."));
  Options.SaPassword = QStringLiteral("Haslo123");

  // The folder was made at the top of this test. Removed here, it lets the check below prove that
  // a run for an installed instance creates nothing.
  QDir(Work()).removeRecursively();
  // Instance names are compared without regard to case: "vyx" on the host matches the option VYX,
  // and the message uses the spelling of the option. The result is a success with AlreadyInstalled
  // set.
  Host->Instances = {QStringLiteral("vyx")};
  const TSqlServerSetupResult installed = Run();
  EXPECT_TRUE(installed.Success);
  EXPECT_TRUE(installed.AlreadyInstalled);
  EXPECT_EQ(installed.Message, QStringLiteral("Instancja SQL Server VYX jest już zainstalowana."));
  EXPECT_FALSE(QFileInfo::exists(Work()));
  Host->Instances.clear();

  // With a package in place the run gets as far as the signature check instead of starting a
  // download.
  PutPackage(Work());
  Host->BadSignatures[QStringLiteral("SQLEXPR_x64_ENU.exe")] = QStringLiteral(
      "Plik SQLEXPR_x64_ENU.exe nie jest podpisany przez Microsoft Corporation (wydawca: nieznany).");
  EXPECT_EQ(Run().Message, Host->BadSignatures.first());
  // Runs keeps growing through the test, so an empty list shows that neither this run nor an
  // earlier one started a program.
  EXPECT_TRUE(Host->Runs.isEmpty());
  Host->BadSignatures.clear();

  CancelNow = true;
  EXPECT_EQ(Run().Message, QStringLiteral("Instalację przerwano."));
  EXPECT_TRUE(Host->Runs.isEmpty());
  CancelNow = false;

  // Stands for a script that did not start because the user declined the rights. The host's text
  // reaches the user unchanged, and the password file has to go on this path too.
  Host->ScriptMessage = QStringLiteral("Nie udzielono uprawnień administratora - instalację przerwano.");
  EXPECT_EQ(Run().Message, Host->ScriptMessage);
  EXPECT_FALSE(QFileInfo::exists(Work() + QStringLiteral("/Configuration.ini")));
}

// No package is put anywhere, so the run has to fetch the small web installer first and let that
// one fetch the package.
TEST_F(SqlServerSetup, DownloadedThroughTheWebInstaller) {
  TInstallerServers servers;
  Host->Url = servers.Url("/installer");
  Host->Trusted = servers.Identity.Pem;
  const TSqlServerSetupResult result = Run();
  EXPECT_TRUE(result.Success) << result.Message.toStdString();
  // The order matters: the web installer is verified first, then the package it brought. Each must
  // be checked before it is started.
  EXPECT_EQ(Host->Verified,
            (QStringList{QStringLiteral("SQL2022-SSEI-Expr.exe"), QStringLiteral("SQLEXPR_x64_ENU.exe")}));
  ASSERT_EQ(Host->Runs.size(), 2);
  EXPECT_TRUE(Host->Runs[0][1].startsWith(QStringLiteral("/ACTION=Download /MEDIAPATH=\"")));
  // The web installer runs without a verb, thus without administrator rights; only the second run,
  // the script, needs them.
  EXPECT_TRUE(Host->Runs[0][2].isEmpty());
  EXPECT_TRUE(Progress.contains(QStringLiteral("Pobieranie SQL Server 2022 Express: 0 MB...|1")));
  EXPECT_EQ(TestKit::FolderEntries(Work()), QStringList());

  // A web installer that brings nothing: its code in eight digits.
  Host->Instances.clear();
  Host->WebInstallerMakesPackage = false;
  // 0x1F must appear as 0x0000001F, padded with zeros to the same width as the long setup codes.
  Host->WebInstallerCode = 0x1F;
  EXPECT_EQ(Run().Message,
            QStringLiteral("Instalator internetowy nie pobrał pakietu SQLEXPR_x64_ENU.exe (kod "
                           "0x0000001F). Sprawdź połączenie z internetem lub umieść plik "
                           "SQLEXPR_x64_ENU.exe obok programu."));
  // A cancel while it downloads.
  QDir(Work() + QStringLiteral("/Download")).removeRecursively();
  Host->WebInstallerMakesPackage = true;
  // The first question is answered with false (1 > 1) and the second with true (2 > 1). The run
  // thus passes its opening check and is stopped during the download, which has a different
  // message from a cancel before the start.
  int asked = 0;
  const TSqlServerSetupResult cancelled = RunSqlServerSetup(Options, {}, [&] { return ++asked > 1; });
  EXPECT_EQ(cancelled.Message, QStringLiteral("Pobieranie przerwano."));
}

TEST_F(SqlServerSetup, DownloadAnswers) {
  TInstallerServers servers;
  const QString target = Temp.File(QStringLiteral("SQL2022-SSEI-Expr.exe"));
  QString message;
  int announced = 0;
  ASSERT_TRUE(DownloadFile(
      servers.Url("/installer"), target, [&](const QString&, int, bool) { ++announced; }, {}, message,
      servers.Identity.Pem))
      << message.toStdString();
  // The whole body has arrived and stands under its final name.
  EXPECT_EQ(QFileInfo(target).size(), 300000);
  EXPECT_GT(announced, 0);

  struct TCase {
    const char* Path;
    QString Message;
  };
  // Only the beginning is compared, because what follows the colon is the detail of the particular
  // network error.
  const QList<TCase> cases = {
      {"/missing", QStringLiteral("Nie można pobrać instalatora SQL Server (HTTP 404 Not Found).")},
      {"/moved", QStringLiteral("Nie można pobrać instalatora SQL Server: ")},
      {"/short", QStringLiteral("Nie można pobrać instalatora SQL Server: ")},
  };
  for (const TCase& c : cases) {
    const QString other = Temp.File(QStringLiteral("other.exe"));
    EXPECT_FALSE(DownloadFile(servers.Url(c.Path), other, {}, {}, message, servers.Identity.Pem));
    EXPECT_TRUE(message.startsWith(c.Message)) << message.toStdString();
    // Neither the target nor its ".part" file may stay behind, so that a broken download can't be
    // taken for an installer later.
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral(".part")));
  }
  EXPECT_EQ(servers.PlainRequests.load(), 0);
  // Without the test certificate the server is not trusted; plain http is refused.
  EXPECT_FALSE(DownloadFile(servers.Url("/installer"), Temp.File(QStringLiteral("x")), {}, {}, message));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Nie można pobrać instalatora SQL Server: ")));
  // The address names the test's own plain port, so the zero count below shows that the refusal
  // came before any request was sent.
  EXPECT_FALSE(DownloadFile(QStringLiteral("http://127.0.0.1:%1/installer").arg(servers.PlainPort),
                            Temp.File(QStringLiteral("x")), {}, {}, message));
  EXPECT_EQ(servers.PlainRequests.load(), 0);
}

TEST_F(SqlServerSetup, StalledDownloadIsCancelledWithinSeconds) {
  TInstallerServers servers;
  const QString target = Temp.File(QStringLiteral("stalled.exe"));
  QElapsedTimer clock;
  clock.start();
  QString message;
  // The cancel turns true after one second while the server sends nothing, so it has to be polled
  // on its own and not only when data arrives. Five seconds leave room for the polling interval
  // and a slow machine.
  EXPECT_FALSE(DownloadFile(
      servers.Url("/stalled"), target, {}, [&] { return clock.elapsed() > 1000; }, message,
      servers.Identity.Pem));
  EXPECT_EQ(message, QStringLiteral("Pobieranie przerwano."));
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
}

TEST_F(SqlServerSetup, ADownloadTooLargeOrTooLongIsStoppedWithItsMessage) {
  TInstallerServers servers;
  TDownloadLimits limits;
  // Small limits keep the test short. The expected messages name 1 MB and 2 s, so the texts must
  // be built from the limits passed in, not from fixed numbers.
  limits.MaxBytes = 1024 * 1024;
  limits.MaxSeconds = 2;
  const QString tooLarge =
      QStringLiteral("Nie można pobrać instalatora SQL Server: serwer wysyła więcej niż 1 MB - "
                     "to nie jest instalator SQL Server, pobieranie przerwano.");
  struct TCase {
    const char* Path;
    QString Message;
  };
  const QList<TCase> cases = {
      {"/huge", tooLarge},
      {"/endless", tooLarge},
      {"/dribble", QStringLiteral("Nie można pobrać instalatora SQL Server: pobieranie trwa dłużej niż 2 s - "
                                  "przerwano je. Sprawdź połączenie z internetem i spróbuj ponownie.")},
  };
  const QString target = Temp.File(QStringLiteral("SQL2022-SSEI-Expr.exe"));
  for (const TCase& c : cases) {
    QElapsedTimer clock;
    clock.start();
    QString message;
    EXPECT_FALSE(DownloadFile(servers.Url(c.Path), target, {}, {}, message, servers.Identity.Pem, limits));
    EXPECT_EQ(message, c.Message) << c.Path;
    // A wide margin over the 2 s limit: it catches a download that runs on and reports its message
    // only at the end.
    EXPECT_LT(clock.elapsed(), 15000) << c.Path;
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
  }
  // The real installer fits the program's own limits, and the user's cancel still works.
  QString message;
  EXPECT_TRUE(DownloadFile(servers.Url("/installer"), target, {}, {}, message, servers.Identity.Pem));
  QElapsedTimer clock;
  clock.start();
  // The call above left a finished file at target, so here only the message is checked and not
  // that the target is missing. Half a second is well before the time limit, and the answer must
  // be the cancel message.
  EXPECT_FALSE(DownloadFile(
      servers.Url("/dribble"), target, {}, [&] { return clock.elapsed() > 500; }, message,
      servers.Identity.Pem));
  EXPECT_EQ(message, QStringLiteral("Pobieranie przerwano."));
}

// A plain TEST without the fixture, so no fake host is put in place and the real system answers.
// It expects a machine that the setup does not support.
TEST(SqlServerSetupSystemHost, RefusesAtOnce) {
  QString message;
  EXPECT_FALSE(CheckSetupPrerequisites(message));
  EXPECT_EQ(message, QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64)."));
  TSqlServerSetupOptions options;
  DefaultSetupOptions(options);
  // A valid password makes sure that the refusal comes from the prerequisites. Both callbacks are
  // empty, which the run must accept.
  options.SaPassword = QStringLiteral("Haslo123");
  EXPECT_EQ(RunSqlServerSetup(options, {}, {}).Message, message);
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
