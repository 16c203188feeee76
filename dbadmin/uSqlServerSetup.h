#pragma once
// Installation of the program's own SQL Server 2022 Express instance: the
// checks of the inputs, the setup package (found beside the program or
// downloaded over HTTPS), the configuration file and the command script, the
// elevated run and the reading of its log. What only Windows can do (the
// system check, the registry of instances, signatures, elevated programs)
// goes through a setup host; on other systems the host refuses at once.
// Nothing here raises to the caller.

#include "uDbConnectionConfig.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TSqlServerSetupOptions {
  QString InstanceName;
  QString SaPassword;
  QString Collation;
  QString SysAdminAccount;
  QString SetupFile;
  QString WorkDirectory;
  bool OpenFirewall = true;
  quint64 ParentWindow = 0;
};

struct TSqlServerSetupResult {
  bool Success = false;
  bool AlreadyInstalled = false;
  bool RebootRequired = false;
  bool FirewallConfigured = false;
  quint32 ExitCode = 0;
  QString Message;
  QString LogFolder;
};

// Text, percent (-1 when it cannot be told), whether the user may cancel now.
using TSqlServerSetupProgress = std::function<void(const QString&, int, bool)>;
// True when the user asked to stop.
using TSqlServerSetupCancel = std::function<bool()>;
// Asked every 500 ms while a started program runs; false ends it.
using TSqlServerKeepGoing = std::function<bool()>;

// The Windows side of the installation.
class TSqlServerSetupHost {
public:
  virtual ~TSqlServerSetupHost() = default;
  // True when this computer can take SQL Server 2022.
  virtual bool CheckPrerequisites(QString& AMessage) = 0;
  virtual QStringList InstalledInstanceNames() = 0;
  virtual QString CurrentAccount() = 0;
  virtual QString ComputerName() = 0;
  // The user's temporary folder and the program's own folder.
  virtual QString TempFolder() = 0;
  virtual QString ProgramFolder() = 0;
  // The vendor setup's log folder.
  virtual QString LogFolder() = 0;
  virtual bool VerifySignature(const QString& AFileName, QString& AMessage) = 0;
  // Runs a program to its end (elevated with the verb "runas").
  virtual bool RunAndWait(const QString& AProgram, const QString& AParameters, const QString& AVerb,
                          quint64 AParentWindow, bool AHidden, const TSqlServerKeepGoing& AKeepGoing,
                          quint32& AExitCode, QString& AMessage) = 0;
  // The web installer's address and extra certificates (PEM) to trust for it.
  virtual QString InstallerUrl() = 0;
  virtual QByteArray TrustedCertificates() { return {}; }
};

// The host in use is the inert system host unless a test put another in place.
void SetSqlServerSetupHost(std::shared_ptr<TSqlServerSetupHost> AHost);
// The host of this system: refuses the installation with the system check's message.
std::shared_ptr<TSqlServerSetupHost> NewSystemSetupHost();

inline constexpr const char* SetupFileName = "SQLEXPR_x64_ENU.exe";
inline constexpr const char* WebInstallerFileName = "SQL2022-SSEI-Expr.exe";

void DefaultSetupOptions(TSqlServerSetupOptions& AOptions);
bool CheckSetupPrerequisites(QString& AMessage);
bool ValidateInstanceName(const QString& AName, QString& AMessage);
bool ValidateSaPassword(const QString& APassword, QString& AMessage);
void InstalledInstanceNames(QStringList& AList);
bool IsInstanceInstalled(const QString& AInstanceName);
QString CurrentWindowsAccount();
QString InstanceServerName(const QString& AInstanceName);
QString SetupWorkDirectory();
QString SetupConfigurationText(const TSqlServerSetupOptions& AOptions);
QString SetupScriptText(const QString& AInstanceName);

struct TSetupLogCodes {
  int Extract = 0;
  int Setup = 0;
  int Firewall = 0;
  bool HasExtract = false;
  bool HasSetup = false;
  bool HasFirewall = false;
};
TSetupLogCodes ParseInstallLog(const QString& AText);
QString SetupLogFolder();
QString SetupResultMessage(quint32 AExitCode, const QString& ALogFolder);
TSqlServerSetupResult RunSqlServerSetup(const TSqlServerSetupOptions& AOptions,
                                        const TSqlServerSetupProgress& AProgress,
                                        const TSqlServerSetupCancel& ACancel);
QString AddDirectProviderOption(const QString& AOptions);
TDbConnectionParams InstanceConnectionParams(const TSqlServerSetupOptions& AOptions, const QString& AName);

// The setup package.
QStringList SetupFileFolders();
QString FindSetupFile(const QStringList& AFolders);
bool VerifySetupSignature(const QString& AFileName, QString& AMessage);
// What one download may take: the web installer is a few megabytes, so a
// larger answer or one that takes this long is not the installer.
struct TDownloadLimits {
  qint64 MaxBytes = 100LL * 1024 * 1024;
  int MaxSeconds = 20 * 60;
};
// HTTPS only, also for redirects; a stalled transfer can always be cancelled.
bool DownloadFile(const QString& AUrl, const QString& ATarget, const TSqlServerSetupProgress& AProgress,
                  const TSqlServerSetupCancel& ACancel, QString& AMessage,
                  const QByteArray& ATrustedPem = QByteArray(), const TDownloadLimits& ALimits = {});
QString DownloadSetupPackage(const TSqlServerSetupOptions& AOptions, const TSqlServerSetupProgress& AProgress,
                             const TSqlServerSetupCancel& ACancel, QString& AMessage);
qint64 DirectorySize(const QString& AFolder);
