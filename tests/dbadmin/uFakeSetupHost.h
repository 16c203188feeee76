/*
 * Every folder the fake names, apart from the fixed log folder, lies under Root, and a test steers
 * it by setting public fields before the run and reading others after it. RunAndWait tells two
 * programs apart by file name: the web installer leaves a package under Download, and any other
 * program is played as the script, which reads Configuration.ini, writes install.log and may add
 * an instance. The fixture makes a new host for each test, so no records carry over, and registers
 * it before the test body runs.
 */
#pragma once
// A setup host that plays the Windows side: a scripted list of instances,
// signatures by file name, and programs whose runs write what the real ones
// would (the web installer's download folder, the script's log).

#include "uSqlServerSetup.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <functional>
#include <utility>

class TFakeSetupHost : public TSqlServerSetupHost {
public:
  explicit TFakeSetupHost(QString ARoot) : Root(std::move(ARoot)) {}

  // One field decides both results: an empty Refusal passes, any other text refuses and becomes
  // the message.
  bool CheckPrerequisites(QString& AMessage) override {
    AMessage = Refusal;
    return Refusal.isEmpty();
  }
  QStringList InstalledInstanceNames() override { return Instances; }
  QString CurrentAccount() override { return QStringLiteral("KOMPUTER\\jan"); }
  QString ComputerName() override { return QStringLiteral("KOMPUTER"); }
  QString TempFolder() override { return Root + QStringLiteral("/tmp"); }
  QString ProgramFolder() override { return Root + QStringLiteral("/program"); }
  QString LogFolder() override {
    return QStringLiteral("C:\\Program Files\\Microsoft SQL Server\\160\\Setup Bootstrap\\Log");
  }
  bool VerifySignature(const QString& AFileName, QString& AMessage) override {
    // Recorded before the verdict, so a rejected file is listed too. The lookup uses the bare
    // name, and a name absent from BadSignatures gives an empty message, which passes.
    Verified << QFileInfo(AFileName).fileName();
    AMessage = BadSignatures.value(QFileInfo(AFileName).fileName());
    return AMessage.isEmpty();
  }
  bool RunAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb, quint64, bool,
                  const TSqlServerKeepGoing& AKeepGoing, quint32& AExitCode, QString& AMessage) override {
    Runs << QStringList{QFileInfo(AProgram).fileName(), AParameters, AVerb};
    AExitCode = 0;
    if (QFileInfo(AProgram).fileName() == QLatin1String(WebInstallerFileName)) {
      const QString downloads = QFileInfo(AProgram).absolutePath() + QStringLiteral("/Download");
      if (WebInstallerMakesPackage) {
        QDir().mkpath(downloads + QStringLiteral("/ExpressCore"));
        QFile file(downloads + QStringLiteral("/ExpressCore/") + QLatin1String(SetupFileName));
        file.open(QIODevice::WriteOnly);
        file.write("package");
      }
      // Asks up to three times, so a callback that turns false on its second or third call still
      // cancels. The package is already written by then and stays.
      for (int step = 0; step < 3; ++step)
        if (AKeepGoing && !AKeepGoing()) {
          AMessage = QStringLiteral("Przerwano.");
          return false;
        }
      AExitCode = WebInstallerCode;
      return true;
    }
    // Plays a run that failed outright: no configuration is read and no log written. A script that
    // ran but failed is ScriptCode, reported with a true result.
    if (!ScriptMessage.isEmpty()) {
      AMessage = ScriptMessage;
      return false;
    }
    if (ScriptDelayMs > 0)
      QThread::msleep(static_cast<unsigned long>(ScriptDelayMs));
    // The script: what it found in the work folder, then the log it writes.
    const QString work = Root + QStringLiteral("/tmp/Vyx-SqlServer2022/");
    // Kept during the run, so a test can check text and permissions even if the file is gone
    // afterwards.
    QFile config(work + QStringLiteral("Configuration.ini"));
    if (config.open(QIODevice::ReadOnly)) {
      ConfigSeen = config.readAll();
      ConfigPermissions = config.permissions();
    }
    QFile log(work + QStringLiteral("install.log"));
    log.open(QIODevice::WriteOnly);
    log.write(Log.toLatin1());
    log.close();
    // Independent of ScriptCode: a failing script still registers the instance unless the test
    // clears this flag.
    if (RegisterOnRun)
      Instances << QStringLiteral("VYX");
    AExitCode = ScriptCode;
    return true;
  }
  QString InstallerUrl() override { return Url; }
  QByteArray TrustedCertificates() override { return Trusted; }

  QString Root;
  QString Refusal;
  QStringList Instances;
  QMap<QString, QString> BadSignatures;
  QStringList Verified;
  QList<QStringList> Runs;
  bool WebInstallerMakesPackage = true;
  quint32 WebInstallerCode = 0;
  QString ScriptMessage;
  QString Log = QStringLiteral("extract=0\r\nsetup=0\r\nfirewall=0\r\n");
  quint32 ScriptCode = 0;
  int ScriptDelayMs = 0;
  bool RegisterOnRun = true;
  QByteArray ConfigSeen;
  QFile::Permissions ConfigPermissions;
  QString Url;
  QByteArray Trusted;
};

// Tests on the fake host, in a temporary folder; the system host comes back after.
class TFakeSetupHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    Host = std::make_shared<TFakeSetupHost>(Temp.Path());
    QDir().mkpath(Host->ProgramFolder());
    QDir().mkpath(Host->TempFolder());
    SetSqlServerSetupHost(Host);
  }
  void TearDown() override { SetSqlServerSetupHost(nullptr); }

  TTempDir Temp;
  std::shared_ptr<TFakeSetupHost> Host;
};
