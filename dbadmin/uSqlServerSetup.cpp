/*
 * Installs a SQL Server 2022 Express instance, from checking the options to reading back the
 * installer's exit codes. RunSqlServerSetup drives the run: it validates, finds or downloads the
 * package, checks its signature, writes a configuration file and a batch script into the work
 * folder, runs the script elevated and judges the outcome from the log the script leaves. Whatever
 * depends on the system goes through one shared, replaceable host behind a mutex. The built-in
 * host refuses the prerequisites check, so with it a run ends before anything is downloaded or
 * written. The remaining functions build texts, connection parameters and default options from the
 * same settings.
 */
#include "uSqlServerSetup.h"

#include "uHttpExchange.h"
#include "uInstallationSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A Windows folder (C:\Program Files) keeps its own delimiter.
QString Join(const QString& AFolder, const QString& AName) {
  // An empty folder yields the bare name, and a folder that already ends in either delimiter gets
  // no second one.
  if (AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/')) || AFolder.endsWith(QLatin1Char('\\')))
    return AFolder + AName;
  // Only a path with backslashes and no forward slash counts as a Windows one; a mixed path is
  // continued with a forward slash.
  const bool windows = AFolder.contains(QLatin1Char('\\')) && !AFolder.contains(QLatin1Char('/'));
  return AFolder + (windows ? QLatin1Char('\\') : QLatin1Char('/')) + AName;
}

// "0x%.8X"
QString Hex8(quint32 ACode) {
  // Pads to eight digits after upper-casing, so the x of the prefix stays small: 3010 becomes
  // 0x00000BC2.
  return QStringLiteral("0x") + QString::number(ACode, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// A missing file is no error, and the result of the removal is not reported; callers use it for
// clean-up and to clear the way for a new file.
void DeleteIfExists(const QString& AFileName) {
  if (QFileInfo::exists(AFileName))
    QFile::remove(AFileName);
}

// A file of bytes created anew with owner-only rights.
bool WritePrivateFile(const QString& AFileName, const QByteArray& AData, QString& AError) {
  // The old file is unlinked first because the mode passed to open applies only to a file that the
  // call creates; an existing one would keep its former rights.
  const QByteArray path = QFile::encodeName(AFileName);
  ::unlink(path.constData());
  // O_EXCL makes the call fail if something appears at the path after the unlink, and O_NOFOLLOW
  // refuses a symbolic link, so the bytes go only into a file made here. O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    AError = QStringLiteral("nie można utworzyć pliku %1").arg(AFileName);
    return false;
  }
  qsizetype written = 0;
  // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
  // Empty data skips the loop and leaves an empty file, which counts as success.
  while (written < AData.size()) {
    const ssize_t n = ::write(fd, AData.constData() + written, static_cast<size_t>(AData.size() - written));
    if (n <= 0)
      break;
    written += n;
  }
  const bool ok = written == AData.size() && ::close(fd) == 0;
  // A partly written file is removed, so that a cut-off configuration or script is not left for a
  // later step to run.
  if (!ok) {
    ::unlink(path.constData());
    AError = QStringLiteral("nie można zapisać pliku %1").arg(AFileName);
  }
  return ok;
}

// Encodes the text as little-endian UTF-16 behind the byte order mark FF FE, low byte first:
// U+0142 becomes 42 01. Characters beyond the basic plane are already two code units in a QString
// and pass through as such. This keeps a password intact whatever the system's code page is.
QByteArray Utf16LeWithBom(const QString& AText) {
  QByteArray data("\xFF\xFE", 2);
  for (const QChar c : AText) {
    data.append(static_cast<char>(c.unicode() & 0xFF));
    data.append(static_cast<char>(c.unicode() >> 8));
  }
  return data;
}

// The host of a system that cannot run the vendor's installer.
class TInertSetupHost final : public TSqlServerSetupHost {
public:
  // Always refuses, which is what stops RunSqlServerSetup at its first check. VerifySignature and
  // RunAndWait borrow the text set here.
  bool CheckPrerequisites(QString& AMessage) override {
    AMessage = QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64).");
    return false;
  }
  QStringList InstalledInstanceNames() override { return {}; }
  // "computer\user", or nothing when no user name is known.
  QString CurrentAccount() override {
    QString user = qEnvironmentVariable("USER");
    // The sources are tried in order: USER, LOGNAME, then the password database entry of the real
    // user id. Without a host name the user name is returned alone.
    if (user.isEmpty())
      user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
      if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        user = QString::fromLocal8Bit(entry->pw_name);
    const QString host = QSysInfo::machineHostName();
    if (user.isEmpty())
      return {};
    return host.isEmpty() ? user : host + QLatin1Char('\\') + user;
  }
  // A Windows computer name in its NetBIOS form has at most 15 characters, hence the cut.
  QString ComputerName() override { return QSysInfo::machineHostName().left(15); }
  QString TempFolder() override { return QDir::tempPath(); }
  QString ProgramFolder() override { return QCoreApplication::applicationDirPath(); }
  QString LogFolder() override {
    // ProgramW6432 is asked first because on 64-bit Windows it names the 64-bit program folder
    // even in a 32-bit process, where ProgramFiles would name the x86 one.
    QString root = qEnvironmentVariable("ProgramW6432");
    if (root.isEmpty())
      root = qEnvironmentVariable("ProgramFiles");
    return Join(root, QStringLiteral("Microsoft SQL Server\\160\\Setup Bootstrap\\Log"));
  }
  bool VerifySignature(const QString&, QString& AMessage) override { return CheckPrerequisites(AMessage); }
  // Nothing is started. The exit code is set to 0 even so, which means a caller must look at the
  // returned false before it trusts the code.
  bool RunAndWait(const QString& AProgram, const QString&, const QString&, quint64, bool,
                  const TSqlServerKeepGoing&, quint32& AExitCode, QString& AMessage) override {
    AExitCode = 0;
    CheckPrerequisites(AMessage);
    // The refusal from CheckPrerequisites is wrapped with the program's file name; the new text is
    // complete before it replaces the message it was built from.
    AMessage = QStringLiteral("Nie można uruchomić %1: %2").arg(QFileInfo(AProgram).fileName(), AMessage);
    return false;
  }
  QString InstallerUrl() override { return InstallationSettings::SqlExpressInstallerUrl(); }
};

// Guards the pointer held by HostSlot, not the calls made on the host itself. QMutex is not
// recursive, so nothing called under it may ask for CurrentHost.
QMutex HostLock;
// Hands out a reference to the one shared host pointer, created on first use. Call it only with
// HostLock held, and do not keep the reference after releasing the lock.
std::shared_ptr<TSqlServerSetupHost>& HostSlot() {
  static std::shared_ptr<TSqlServerSetupHost> host = NewSystemSetupHost();
  return host;
}

// Returns a copy of the shared pointer, taken under the lock. The caller's host therefore stays
// alive through a long installation even if SetSqlServerSetupHost replaces it meanwhile.
std::shared_ptr<TSqlServerSetupHost> CurrentHost() {
  QMutexLocker lock(&HostLock);
  return HostSlot();
}

// Lets callers pass an empty progress function. A percentage of -1 is passed where the share done
// is not known, and the last argument tells whether the step can still be cancelled.
void AnnounceSetup(const TSqlServerSetupProgress& AProgress, const QString& AText, int APercent,
                   bool ACanCancel) {
  if (AProgress)
    AProgress(AText, APercent, ACanCancel);
}

// An empty function means the work cannot be cancelled. The callback is asked anew on each call,
// so its answer has to stay true once the user has stopped the work.
bool Cancelled(const TSqlServerSetupCancel& ACancel) { return ACancel && ACancel(); }

// Compares absolute, cleaned paths without regard to case or trailing delimiters. It is a
// comparison of text: symbolic links are not resolved. RunSqlServerSetup uses the answer to decide
// whether the package may be deleted afterwards.
bool SameFolder(const QString& A, const QString& B) {
  auto clean = [](const QString& s) {
    QString p = QDir::cleanPath(QFileInfo(s).absoluteFilePath());
    // The size test keeps a root folder such as / from being cut down to nothing.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
      p.chop(1);
    return p;
  };
  return clean(A).compare(clean(B), Qt::CaseInsensitive) == 0;
}

// On failure the text is left as it was, so a caller that passes an empty string sees a missing
// file as an empty one.
bool ReadTextFile(const QString& AFileName, QString& AText) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  AText = QString::fromLocal8Bit(file.readAll());
  return true;
}

// The fourth group of password characters is whatever is neither cased nor a digit, so a space or
// a letter from a script without case counts here along with punctuation.
bool IsOtherGroup(QChar c) { return !c.isUpper() && !c.isLower() && !c.isDigit(); }

} // namespace

// Replaces the host for calls that fetch it from now on; work already holding the old one finishes
// with it. A null pointer brings back the system host, so the slot is not left empty.
// NewSystemSetupHost runs under the lock here and must not take it itself.
void SetSqlServerSetupHost(std::shared_ptr<TSqlServerSetupHost> AHost) {
  QMutexLocker lock(&HostLock);
  HostSlot() = AHost ? std::move(AHost) : NewSystemSetupHost();
}

std::shared_ptr<TSqlServerSetupHost> NewSystemSetupHost() { return std::make_shared<TInertSetupHost>(); }

// Resets the whole structure before filling it, so earlier values are lost. SaPassword is not
// filled in here; the caller has to supply one that passes ValidateSaPassword. SetupFile stays
// empty when no package is found, which later makes RunSqlServerSetup look in the work folder and
// then download.
void DefaultSetupOptions(TSqlServerSetupOptions& AOptions) {
  AOptions = TSqlServerSetupOptions{};
  AOptions.InstanceName = QStringLiteral("VYX");
  AOptions.Collation = QStringLiteral("Polish_CI_AS");
  AOptions.SysAdminAccount = CurrentWindowsAccount();
  AOptions.SetupFile = FindSetupFile(SetupFileFolders());
  AOptions.WorkDirectory = SetupWorkDirectory();
  AOptions.OpenFirewall = true;
}

bool CheckSetupPrerequisites(QString& AMessage) {
  AMessage.clear();
  return CurrentHost()->CheckPrerequisites(AMessage);
}

// Reports the first rule broken, and the returned value is simply whether a message was set. The
// order matters: the empty test has to precede the look at the first character. The narrow
// character set also matters elsewhere, because SetupScriptText puts the name unescaped into a
// batch script, a firewall rule and a path.
bool ValidateInstanceName(const QString& AName, QString& AMessage) {
  AMessage.clear();
  // Plain ASCII ranges are used instead of QChar's own tests, which would also accept letters such
  // as Ł.
  auto isLetter = [](QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
  };
  auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  if (AName.isEmpty())
    AMessage = QStringLiteral("Podaj nazwę instancji SQL Server.");
  else if (AName.size() > 16)
    AMessage = QStringLiteral("Nazwa instancji może mieć najwyżej %1 znaków.").arg(16);
  else if (!isLetter(AName.at(0)))
    AMessage = QStringLiteral("Nazwa instancji musi zaczynać się literą (A-Z).");
  else if (std::any_of(AName.begin(), AName.end(),
                       [&](QChar c) { return !isLetter(c) && !isDigit(c) && c != QLatin1Char('_'); }))
    AMessage = QStringLiteral("Nazwa instancji może zawierać tylko litery A-Z, cyfry i znak _.");
  else if (AName.compare(QLatin1String("MSSQLSERVER"), Qt::CaseInsensitive) == 0 ||
           AName.compare(QLatin1String("DEFAULT"), Qt::CaseInsensitive) == 0)
    AMessage = QStringLiteral("Nazwa instancji \"%1\" jest zastrzeżona.").arg(AName);
  return AMessage.isEmpty();
}

// Checks the length first, then the characters that would damage the configuration file, then the
// mix of groups. Lengths count UTF-16 units. A quotation mark would end the quoted SAPWD value
// early and a line break would split its line, since SetupConfigurationText escapes nothing.
bool ValidateSaPassword(const QString& APassword, QString& AMessage) {
  AMessage.clear();
  if (APassword.size() < 8)
    AMessage = QStringLiteral("Hasło sa musi mieć co najmniej %1 znaków.").arg(8);
  else if (APassword.size() > 128)
    AMessage = QStringLiteral("Hasło sa może mieć najwyżej %1 znaków.").arg(128);
  else if (APassword.contains(QLatin1Char('"')))
    AMessage = QStringLiteral("Hasło sa nie może zawierać cudzysłowu (\").");
  else if (std::any_of(APassword.begin(), APassword.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; }))
    AMessage = QStringLiteral("Hasło sa nie może zawierać znaków sterujących.");
  else {
    const bool upper = std::any_of(APassword.begin(), APassword.end(), [](QChar c) { return c.isUpper(); });
    const bool lower = std::any_of(APassword.begin(), APassword.end(), [](QChar c) { return c.isLower(); });
    const bool digit = std::any_of(APassword.begin(), APassword.end(), [](QChar c) { return c.isDigit(); });
    const bool other = std::any_of(APassword.begin(), APassword.end(), IsOtherGroup);
    // Three of the four groups are enough: Abcdefg1 has upper, lower and digit and passes, while
    // abcdefg1 has only two and is refused.
    if (int(upper) + int(lower) + int(digit) + int(other) < 3)
      AMessage =
          QStringLiteral("Hasło sa musi zawierać znaki z co najmniej 3 grup: wielkie litery, małe litery, "
                         "cyfry, znaki specjalne.");
  }
  return AMessage.isEmpty();
}

void InstalledInstanceNames(QStringList& AList) { AList = CurrentHost()->InstalledInstanceNames(); }

// Compares without regard to case, so vyx matches an installed VYX. The list is read from the host
// on each call, which lets RunSqlServerSetup use it both before and after the installer has run.
bool IsInstanceInstalled(const QString& AInstanceName) {
  QStringList names;
  InstalledInstanceNames(names);
  return names.contains(AInstanceName, Qt::CaseInsensitive);
}

QString CurrentWindowsAccount() { return CurrentHost()->CurrentAccount(); }

// Builds computer\instance. When neither the host nor COMPUTERNAME gives a name, the dot stands
// for the local machine, as in .\VYX.
QString InstanceServerName(const QString& AInstanceName) {
  QString computer = CurrentHost()->ComputerName();
  if (computer.isEmpty())
    computer = qEnvironmentVariable("COMPUTERNAME");
  if (computer.isEmpty())
    computer = QStringLiteral(".");
  return computer + QLatin1Char('\\') + AInstanceName;
}

QString SetupWorkDirectory() {
  return Join(CurrentHost()->TempFolder(), QStringLiteral("Vyx-SqlServer2022"));
}

// Builds the answer file for the installer. The text contains the sa password, so it belongs only
// in a file made by WritePrivateFile. Values are placed between quotation marks as they are; the
// instance name and password should have passed their validators first.
QString SetupConfigurationText(const TSqlServerSetupOptions& AOptions) {
  // SECURITYMODE=SQL turns on SQL Server logins beside Windows ones; without it the sa account
  // that InstanceConnectionParams uses could not log in.
  const QList<std::pair<QString, QString>> values = {
      {QStringLiteral("ACTION"), QStringLiteral("Install")},
      {QStringLiteral("QUIETSIMPLE"), QStringLiteral("True")},
      {QStringLiteral("IACCEPTSQLSERVERLICENSETERMS"), QStringLiteral("True")},
      {QStringLiteral("SUPPRESSPRIVACYSTATEMENTNOTICE"), QStringLiteral("True")},
      {QStringLiteral("ENU"), QStringLiteral("True")},
      {QStringLiteral("UPDATEENABLED"), QStringLiteral("False")},
      {QStringLiteral("FEATURES"), QString()},
      {QStringLiteral("INSTANCENAME"), AOptions.InstanceName},
      {QStringLiteral("INSTANCEID"), AOptions.InstanceName},
      {QStringLiteral("SQLCOLLATION"), AOptions.Collation},
      {QStringLiteral("SECURITYMODE"), QStringLiteral("SQL")},
      {QStringLiteral("SAPWD"), AOptions.SaPassword},
      {QStringLiteral("SQLSYSADMINACCOUNTS"), AOptions.SysAdminAccount},
      {QStringLiteral("SQLSVCSTARTUPTYPE"), QStringLiteral("Automatic")},
      {QStringLiteral("BROWSERSVCSTARTUPTYPE"), QStringLiteral("Automatic")},
      {QStringLiteral("TCPENABLED"), QStringLiteral("1")},
      {QStringLiteral("NPENABLED"), QStringLiteral("0")},
  };
  QStringList lines = {
      QStringLiteral("; SQL Server 2022 Express - instalacja instancji programu (Vid Arividur)"),
      QStringLiteral("; Plik tymczasowy - zawiera hasło sa, usuwany po instalacji"),
      QStringLiteral("[OPTIONS]")};
  // FEATURES is the one key written without quotation marks, and its value comes from this line:
  // the entry in the list only fixes its position.
  for (const auto& [key, value] : values)
    lines << (key == QLatin1String("FEATURES") ? key + QStringLiteral("=SQLENGINE")
                                               : key + QStringLiteral("=\"") + value + QLatin1Char('"'));
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Builds the batch script that unpacks the package, runs the installer and optionally adds
// firewall rules. It logs extract=, setup= and firewall= lines for ParseInstallLog; a step that
// was not reached leaves no line. The exit code is that of unpacking or setup, and a firewall
// failure does not change it.
QString SetupScriptText(const QString& AInstanceName) {
  // The rule name contains the instance name, so several instances keep separate rules. The script
  // deletes a rule of that name before adding it, so that a repeated installation does not pile up
  // duplicates.
  const QString rule = QStringLiteral("SQL Server (%1)").arg(AInstanceName);
  // A %1 or %2 is the script's own argument in lines without arg(), but a placeholder filled here
  // in lines with it. The Setup folder is removed first, or an old SETUP.EXE would satisfy the
  // check after unpacking. Redirections precede echo because cmd takes a digit directly before >>
  // as a handle number. Codes 0 and 3010 both go on to the firewall, and FW keeps the first
  // failure of the two rules.
  const QStringList lines = {
      QStringLiteral("@echo off"),
      QStringLiteral("rem Instalacja SQL Server 2022 Express - Vid Arividur (plik tymczasowy)"),
      QStringLiteral("rem %1 = pakiet SQLEXPR_x64_ENU.exe, %2 = firewall - reguly zapory Windows"),
      QStringLiteral("setlocal"),
      QStringLiteral("set \"WORK=%~dp0\""),
      QStringLiteral("set \"LOG=%WORK%install.log\""),
      QStringLiteral("del /f /q \"%LOG%\" >nul 2>&1"),
      QStringLiteral("rmdir /s /q \"%WORK%Setup\" >nul 2>&1"),
      QStringLiteral("\"%~1\" /Q /X:\"%WORK%Setup\""),
      QStringLiteral("set RC=%ERRORLEVEL%"),
      QStringLiteral("if \"%RC%\"==\"0\" if not exist \"%WORK%Setup\\SETUP.EXE\" set RC=2"),
      QStringLiteral(">>\"%LOG%\" echo extract=%RC%"),
      QStringLiteral("if not \"%RC%\"==\"0\" goto cleanup"),
      QStringLiteral("\"%WORK%Setup\\SETUP.EXE\" /CONFIGURATIONFILE=\"%WORK%Configuration.ini\""),
      QStringLiteral("set RC=%ERRORLEVEL%"),
      QStringLiteral(">>\"%LOG%\" echo setup=%RC%"),
      QStringLiteral("if /i not \"%~2\"==\"firewall\" goto cleanup"),
      QStringLiteral("if not \"%RC%\"==\"0\" if not \"%RC%\"==\"3010\" goto cleanup"),
      QStringLiteral("netsh advfirewall firewall delete rule name=\"%1\" >nul 2>&1").arg(rule),
      QStringLiteral(
          "netsh advfirewall firewall add rule name=\"%1\" dir=in action=allow "
          "program=\"%ProgramW6432%\\Microsoft SQL Server\\MSSQL16.%2\\MSSQL\\Binn\\sqlservr.exe\" "
          "enable=yes >nul 2>&1")
          .arg(rule, AInstanceName),
      QStringLiteral("set FW=%ERRORLEVEL%"),
      QStringLiteral("netsh advfirewall firewall delete rule name=\"SQL Server Browser\" >nul 2>&1"),
      QStringLiteral("netsh advfirewall firewall add rule name=\"SQL Server Browser\" dir=in action=allow "
                     "protocol=UDP localport=1434 enable=yes >nul 2>&1"),
      QStringLiteral("if \"%FW%\"==\"0\" set FW=%ERRORLEVEL%"),
      QStringLiteral(">>\"%LOG%\" echo firewall=%FW%"),
      QStringLiteral(":cleanup"),
      QStringLiteral("del /f /q \"%WORK%Configuration.ini\" >nul 2>&1"),
      QStringLiteral("rmdir /s /q \"%WORK%Setup\" >nul 2>&1"),
      QStringLiteral("exit /b %RC%"),
  };
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Reads name=number lines in any order and ignores the rest; if a name repeats, the last value
// wins. The Has flags separate a logged 0 from a step that was not logged. From "extract=0" and
// "setup=3010" come Extract 0 and Setup 3010, with HasFirewall left unset.
TSetupLogCodes ParseInstallLog(const QString& AText) {
  TSetupLogCodes codes;
  const QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;
    const QString name = line.left(eq).trimmed();
    bool ok = false;
    // Codes are read as signed because cmd prints ERRORLEVEL that way: a large unsigned code
    // appears as a negative number.
    const int value = line.mid(eq + 1).trimmed().toInt(&ok);
    if (name.isEmpty() || !ok)
      continue;
    if (name.compare(QLatin1String("extract"), Qt::CaseInsensitive) == 0) {
      codes.Extract = value;
      codes.HasExtract = true;
    } else if (name.compare(QLatin1String("setup"), Qt::CaseInsensitive) == 0) {
      codes.Setup = value;
      codes.HasSetup = true;
    } else if (name.compare(QLatin1String("firewall"), Qt::CaseInsensitive) == 0) {
      codes.Firewall = value;
      codes.HasFirewall = true;
    }
  }
  return codes;
}

QString SetupLogFolder() { return CurrentHost()->LogFolder(); }

// Only 0, 1223 and 3010 have wording of their own; other codes are shown in hexadecimal, with a
// pointer to Summary.txt when the log folder is known. The text rests on the code alone, so
// RunSqlServerSetup corrects it when the instance is missing after a code of 0.
QString SetupResultMessage(quint32 AExitCode, const QString& ALogFolder) {
  switch (AExitCode) {
  case 0: return QStringLiteral("Instalacja SQL Server zakończona powodzeniem.");
  case 1223: return QStringLiteral("Instalację SQL Server przerwano.");
  case 3010:
    return QStringLiteral("Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć.");
  default: break;
  }
  QString text = QStringLiteral("Instalator SQL Server zakończył się błędem (kod %1).").arg(Hex8(AExitCode));
  if (!ALogFolder.isEmpty())
    text += QStringLiteral(" Szczegóły w dzienniku: ") + Join(ALogFolder, QStringLiteral("Summary.txt"));
  return text;
}

// Adds the direct provider unless the options already choose one, so a user's choice is kept.
// Blank lines are dropped and line ends become CRLF. Empty input gives just "SQL
// Server.Provider=prDirect".
QString AddDirectProviderOption(const QString& AOptions) {
  QStringList lines;
  for (const QString& line : AOptions.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
    if (!line.trimmed().isEmpty())
      lines << line;
  // Only the part before the first equals sign is compared, trimmed and without regard to case, so
  // " provider = x" counts as a choice already made.
  const bool named = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
    return name.compare(QLatin1String("SQL Server.Provider"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0;
  });
  if (!named)
    lines << QStringLiteral("SQL Server.Provider=prDirect");
  return lines.join(QStringLiteral("\r\n")).trimmed();
}

// Describes a login to the new instance as sa, with the same password that went into the
// configuration file. The options must therefore be those used for the installation.
TDbConnectionParams InstanceConnectionParams(const TSqlServerSetupOptions& AOptions, const QString& AName) {
  TDbConnectionParams params;
  params.Name = AName;
  params.Provider = QStringLiteral("SQL Server");
  params.Server = InstanceServerName(AOptions.InstanceName);
  params.Port = 0;
  params.UserName = QStringLiteral("sa");
  params.Password = AOptions.SaPassword;
  params.SpecificOptions = AddDirectProviderOption(QString());
  params.WindowsAuthentication = false;
  return params;
}

// The order is the order of preference for FindSetupFile: a package shipped beside the program
// wins over one left in the work folder.
QStringList SetupFileFolders() {
  const QString program = CurrentHost()->ProgramFolder();
  return {program, Join(program, QStringLiteral("SQLServer")), SetupWorkDirectory()};
}

QString FindSetupFile(const QStringList& AFolders) {
  for (const QString& folder : AFolders) {
    // An empty folder would make Join return the bare file name, which would then be looked up in
    // the current directory.
    if (folder.isEmpty())
      continue;
    const QString file = Join(folder, QString::fromLatin1(SetupFileName));
    // isFile rather than a mere existence test, so a folder of that name is passed over.
    if (QFileInfo(file).isFile())
      return file;
  }
  return {};
}

// Both programs go through here before they are started: the web installer in DownloadSetupPackage
// and the package itself in RunSqlServerSetup. The existence test comes first to give a missing
// file its own message.
bool VerifySetupSignature(const QString& AFileName, QString& AMessage) {
  AMessage.clear();
  if (!QFileInfo::exists(AFileName)) {
    AMessage = QStringLiteral("Nie znaleziono pliku %1.").arg(AFileName);
    return false;
  }
  return CurrentHost()->VerifySignature(AFileName, AMessage);
}

// Downloads into a .part file beside the target and renames it only after a complete answer with
// status 200, so the target name does not show a half-finished download. Failures inside are
// thrown as exceptions and turned into AMessage at the end; on a result of false the .part file is
// removed. The target's folder must already exist.
bool DownloadFile(const QString& AUrl, const QString& ATarget, const TSqlServerSetupProgress& AProgress,
                  const TSqlServerSetupCancel& ACancel, QString& AMessage, const QByteArray& ATrustedPem,
                  const TDownloadLimits& ALimits) {
  AMessage.clear();
  bool result = false;
  const QString part = ATarget + QStringLiteral(".part");
  try {
    QFile file(part);
    DeleteIfExists(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw std::runtime_error(QStringLiteral("nie można utworzyć pliku %1").arg(part).toStdString());
    THttpRequest request;
    request.Url = AUrl;
    THttpPolicy policy;
    policy.Protocols = "https";
    policy.FollowRedirects = true;
    policy.MaxRedirects = 10;
    policy.ConnectTimeoutMs = 30000;
    policy.LowSpeedBytes = 1024;
    policy.StallSeconds = 60;
    // Widened before the multiplication, so that the milliseconds are computed in 64 bits.
    policy.TotalMs = qint64(ALimits.MaxSeconds) * 1000;
    policy.MaxBytes = ALimits.MaxBytes;
    policy.TrustedPem = ATrustedPem;
    policy.Cancelled = [&ACancel] { return Cancelled(ACancel); };
    // Holds the last byte count shown, so repeated calls without new data are not announced again.
    // It starts at -1 and is captured by reference, so it has to outlive the exchange.
    qint64 announced = -1;
    policy.Progress = [&AProgress, &announced](qint64 AReceived, qint64 ATotal) {
      if (!AProgress || AReceived <= 0 || AReceived == announced)
        return;
      announced = AReceived;
      // The percentage is -1 while the server has not stated a size. With 52428800 of 262144000
      // bytes received it is 20, and the text shows 50.0 MB.
      const int percent =
          ATotal >= 1 ? static_cast<int>(qRound(static_cast<double>(AReceived) * 100.0 / ATotal)) : -1;
      AProgress(QStringLiteral("Pobieranie instalatora SQL Server: %1 MB...")
                    .arg(static_cast<double>(AReceived) / 1048576.0, 0, 'f', 1),
                percent, true);
    };
    // A write that takes fewer bytes than given, as on a full disk, is returned to the exchange as
    // false.
    const THttpOutcome outcome = HttpExchange(request, policy, [&file](const char* AData, qsizetype ASize) {
      return file.write(AData, ASize) == ASize;
    });
    // Flushed explicitly before closing, because buffered bytes may fail to reach the disk only
    // now and the result is needed further down.
    const bool flushed = file.flush();
    file.close();
    // The order of these tests decides the message. A user's cancellation comes first, so that it
    // is not shown as a network error; the size and time limits come before the general test for
    // an incomplete exchange, so that they keep their own explanations.
    if (Cancelled(ACancel)) {
      AMessage = QStringLiteral("Pobieranie przerwano.");
    } else if (outcome.Stop == THttpStop::TooLarge) {
      AMessage =
          QStringLiteral("Nie można pobrać instalatora SQL Server: serwer wysyła więcej niż %1 MB - to "
                         "nie jest instalator SQL Server, pobieranie przerwano.")
              .arg(ALimits.MaxBytes / (1024 * 1024));
    } else if (outcome.Stop == THttpStop::Overdue) {
      // Whole minutes are shown as minutes, anything else as seconds: 1800 gives 30 min and 90
      // gives 90 s.
      const QString limit = ALimits.MaxSeconds % 60 == 0
                                ? QStringLiteral("%1 min").arg(ALimits.MaxSeconds / 60)
                                : QStringLiteral("%1 s").arg(ALimits.MaxSeconds);
      AMessage = QStringLiteral("Nie można pobrać instalatora SQL Server: pobieranie trwa dłużej niż %1 - "
                                "przerwano je. Sprawdź połączenie z internetem i spróbuj ponownie.")
                     .arg(limit);
    } else if (!outcome.Completed) {
      throw std::runtime_error(outcome.Error.toStdString());
    } else if (!flushed) {
      throw std::runtime_error(QStringLiteral("nie można zapisać pliku %1").arg(part).toStdString());
    } else if (outcome.Status == 200) {
      // QFile::rename does not overwrite an existing file, so an earlier download has to go first.
      DeleteIfExists(ATarget);
      if (!QFile::rename(part, ATarget))
        throw std::runtime_error(QStringLiteral("nie można zapisać pliku %1").arg(ATarget).toStdString());
      result = true;
    } else {
      // An answer such as 404 arrives completely but is not the installer; its body sits in the
      // .part file and is removed below.
      AMessage = QStringLiteral("Nie można pobrać instalatora SQL Server (HTTP %1 %2).")
                     .arg(outcome.Status)
                     .arg(QString::fromLatin1(outcome.StatusText));
    }
  } catch (const std::exception& error) {
    // The texts were thrown as UTF-8 by toStdString and are read back the same way, which keeps
    // the Polish letters. Cancellation again takes precedence over the error.
    AMessage = Cancelled(ACancel) ? QStringLiteral("Pobieranie przerwano.")
                                  : QStringLiteral("Nie można pobrać instalatora SQL Server: ") +
                                        QString::fromUtf8(error.what());
  }
  // The QFile lived inside the try block, so it is closed by now, also after an exception.
  if (!result)
    DeleteIfExists(part);
  return result;
}

// Works in two stages: it fetches the small web installer, checks its signature, then runs it to
// download the full package. It returns the package's path in the work folder, or an empty string
// with AMessage set. The work folder must exist beforehand, because the web installer is written
// there before any folder is created; RunSqlServerSetup sees to that.
QString DownloadSetupPackage(const TSqlServerSetupOptions& AOptions, const TSqlServerSetupProgress& AProgress,
                             const TSqlServerSetupCancel& ACancel, QString& AMessage) {
  AMessage.clear();
  const std::shared_ptr<TSqlServerSetupHost> host = CurrentHost();
  const QString webInstaller = Join(AOptions.WorkDirectory, QString::fromLatin1(WebInstallerFileName));
  if (!DownloadFile(host->InstallerUrl(), webInstaller, AProgress, ACancel, AMessage,
                    host->TrustedCertificates()))
    return {};
  if (!VerifySetupSignature(webInstaller, AMessage))
    return {};
  const QString downloads = Join(AOptions.WorkDirectory, QStringLiteral("Download"));
  QDir().mkpath(downloads);
  AnnounceSetup(AProgress, QStringLiteral("Pobieranie SQL Server 2022 Express (ok. 250 MB)..."), -1, true);
  const QString parameters =
      QStringLiteral("/ACTION=Download /MEDIAPATH=\"%1\" /MEDIATYPE=Core /LANGUAGE=en-US /QUIET")
          .arg(QDir::toNativeSeparators(downloads));
  // Handed to RunAndWait to report progress and to ask for a stop by returning false. The amount
  // is measured as the size of the download folder, since the other program reports none, and the
  // percentage stays -1.
  const TSqlServerKeepGoing keepGoing = [&] {
    AnnounceSetup(AProgress,
                  QStringLiteral("Pobieranie SQL Server 2022 Express: %1 MB...")
                      .arg(static_cast<double>(DirectorySize(downloads)) / 1048576.0, 0, 'f', 0),
                  -1, true);
    return !Cancelled(ACancel);
  };
  quint32 exitCode = 0;
  QString runMessage;
  if (!host->RunAndWait(webInstaller, parameters, QString(), AOptions.ParentWindow, true, keepGoing, exitCode,
                        runMessage)) {
    AMessage = Cancelled(ACancel) ? QStringLiteral("Pobieranie przerwano.") : runMessage;
    return {};
  }
  // Success is judged by whether the package can be found, also in subfolders, and not by the exit
  // code, which appears only in the error text.
  QDirIterator it(downloads, {QString::fromLatin1(SetupFileName)}, QDir::Files, QDirIterator::Subdirectories);
  if (it.hasNext()) {
    const QString found = it.next();
    // The package moves from the download folder up to the work folder, where FindSetupFile looks
    // for it, so a later attempt after a failed installation need not download again. The move has
    // to come before the download folder is deleted.
    const QString package = Join(AOptions.WorkDirectory, QString::fromLatin1(SetupFileName));
    DeleteIfExists(package);
    QFile::rename(found, package);
    QDir(downloads).removeRecursively();
    DeleteIfExists(webInstaller);
    return package;
  }
  AMessage =
      QStringLiteral("Instalator internetowy nie pobrał pakietu %1 (kod %2). Sprawdź połączenie z internetem "
                     "lub umieść plik %1 obok programu.")
          .arg(QString::fromLatin1(SetupFileName), Hex8(exitCode));
  return {};
}

// Sums the files of the whole tree, hidden and system ones included, so that temporary files of a
// running download are counted. A folder that does not exist gives 0.
qint64 DirectorySize(const QString& AFolder) {
  qint64 total = 0;
  QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    total += it.fileInfo().size();
  }
  return total;
}

// Runs the whole installation and reports through the result; exceptions derived from
// std::exception are caught here. Nothing is written until the package is found and its signature
// accepted, apart from the work folder and a download. The call blocks until the installer ends,
// and two runs must not share a work folder, since the file names in it are fixed.
TSqlServerSetupResult RunSqlServerSetup(const TSqlServerSetupOptions& AOptions,
                                        const TSqlServerSetupProgress& AProgress,
                                        const TSqlServerSetupCancel& ACancel) {
  TSqlServerSetupResult result;
  const std::shared_ptr<TSqlServerSetupHost> host = CurrentHost();
  result.LogFolder = host->LogFolder();
  const QString work = AOptions.WorkDirectory;
  const QString configFile = Join(work, QStringLiteral("Configuration.ini"));
  const QString scriptFile = Join(work, QStringLiteral("install.cmd"));
  const QString logFile = Join(work, QStringLiteral("install.log"));
  // A crashed run may have left the password behind.
  DeleteIfExists(configFile);

  QString message;
  // The checks stop at the first failure, so the message belongs to that one. Only validated names
  // and passwords reach the texts built below.
  if (!CheckSetupPrerequisites(message) || !ValidateInstanceName(AOptions.InstanceName, message) ||
      !ValidateSaPassword(AOptions.SaPassword, message)) {
    result.Message = message;
    return result;
  }
  if (AOptions.SysAdminAccount.trimmed().isEmpty()) {
    result.Message = QStringLiteral("Nie ustalono konta Windows administratora serwera.");
    return result;
  }
  // An existing instance counts as success without running anything. The password in the options
  // is then not applied to it, which AlreadyInstalled lets the caller tell apart.
  if (IsInstanceInstalled(AOptions.InstanceName)) {
    result.Success = true;
    result.AlreadyInstalled = true;
    result.Message =
        QStringLiteral("Instancja SQL Server %1 jest już zainstalowana.").arg(AOptions.InstanceName);
    return result;
  }
  bool ran = false;
  try {
    if (!QDir().mkpath(work))
      throw std::runtime_error(QStringLiteral("nie można utworzyć katalogu %1").arg(work).toStdString());
    QString package;
    // The chosen file may have been moved or deleted since the options were filled, so its
    // existence is tested again before falling back to the work folder and then to a download.
    if (!AOptions.SetupFile.isEmpty() && QFileInfo::exists(AOptions.SetupFile))
      package = AOptions.SetupFile;
    if (package.isEmpty())
      package = FindSetupFile({work});
    if (package.isEmpty()) {
      package = DownloadSetupPackage(AOptions, AProgress, ACancel, message);
      if (package.isEmpty()) {
        result.Message = message;
        return result;
      }
    }
    // Remembers whether the package lies in the work folder. Only such a copy is deleted after
    // success; a file the user keeps elsewhere stays.
    const bool inWork = SameFolder(QFileInfo(package).absolutePath(), work);
    AnnounceSetup(AProgress, QStringLiteral("Sprawdzanie podpisu cyfrowego instalatora..."), -1, true);
    // Checked for each source of the package, also after a download, where only the web installer
    // has been verified so far.
    if (!VerifySetupSignature(package, message)) {
      result.Message = message;
      return result;
    }
    // The last point at which the user can cancel. Later steps announce that they cannot be
    // cancelled, and the installer is started with an empty keep-going function.
    if (Cancelled(ACancel)) {
      result.Message = QStringLiteral("Instalację przerwano.");
      return result;
    }
    // An old log would supply codes from an earlier run if the script failed to start properly.
    DeleteIfExists(logFile);
    QString error;
    ran = true; // from here the files are cleaned up whatever happens
    // The configuration is written first, and the script only if that succeeded. Latin-1 is enough
    // for the script because its text and a validated instance name are plain ASCII.
    if (!WritePrivateFile(configFile, Utf16LeWithBom(SetupConfigurationText(AOptions)), error) ||
        !WritePrivateFile(scriptFile, SetupScriptText(AOptions.InstanceName).toLatin1(), error))
      throw std::runtime_error(error.toStdString());
    AnnounceSetup(
        AProgress,
        QStringLiteral("Instalacja SQL Server 2022 Express (kilka-kilkanaście minut) - potwierdź uprawnienia "
                       "administratora..."),
        -1, false);
    // With /s, cmd strips just the outermost pair of quotation marks, so both inner paths keep
    // theirs and may contain spaces; /d skips AutoRun commands. The three arguments are
    // substituted in one call, so a percent sign in a path is not taken for a placeholder.
    const QString parameters =
        QStringLiteral("/d /s /c \"\"%1\" \"%2\" %3\"")
            .arg(QDir::toNativeSeparators(scriptFile), QDir::toNativeSeparators(package),
                 AOptions.OpenFirewall ? QStringLiteral("firewall") : QStringLiteral("nofirewall"));
    quint32 scriptCode = 0;
    // The runas verb asks Windows for administrator rights. A false result means there is no
    // script outcome to read, so the message from the host is used.
    if (!host->RunAndWait(QStringLiteral("cmd.exe"), parameters, QStringLiteral("runas"),
                          AOptions.ParentWindow, true, {}, scriptCode, message)) {
      result.Message = message;
    } else {
      QString logText;
      // A missing log leaves the text empty; then no codes are found and the exit code of the
      // script decides.
      ReadTextFile(logFile, logText);
      const TSetupLogCodes codes = ParseInstallLog(logText);
      // A failed unpacking gets its own explanation, because the installer did not start and its
      // log folder would tell nothing about it.
      if (codes.HasExtract && codes.Extract != 0) {
        result.ExitCode = static_cast<quint32>(codes.Extract);
        result.Message =
            QStringLiteral("Nie można rozpakować pakietu %1 (kod %2) - plik może być uszkodzony lub brakuje "
                           "miejsca na dysku.")
                .arg(QFileInfo(package).fileName())
                .arg(codes.Extract);
      } else {
        // The logged code of the installer is preferred to that of cmd. The cast restores the
        // unsigned form: a logged -5 becomes 4294967291, shown as 0xFFFFFFFB.
        const quint32 code = codes.HasSetup ? static_cast<quint32>(codes.Setup) : scriptCode;
        result.ExitCode = code;
        result.RebootRequired = code == 3010;
        // A good code alone is not enough: the instance must also appear in the host's list. Code
        // 3010 counts as success with a restart still to come.
        result.Success = (code == 0 || code == 3010) && IsInstanceInstalled(AOptions.InstanceName);
        result.FirewallConfigured = codes.HasFirewall && codes.Firewall == 0;
        result.Message = SetupResultMessage(code, result.LogFolder);
        // Replaces the general text only for code 0, with the instance's name on success or a note
        // that it was not registered. Code 3010 keeps its request to restart.
        if (result.Success && code == 0)
          result.Message = QStringLiteral("SQL Server 2022 Express (instancja %1) został zainstalowany.")
                               .arg(AOptions.InstanceName);
        else if (!result.Success && code == 0)
          result.Message = QStringLiteral("Instalator zakończył pracę, ale instancja SQL Server nie została "
                                          "zarejestrowana. Szczegóły w dzienniku: ") +
                           Join(result.LogFolder, QStringLiteral("Summary.txt"));
        // Failed firewall rules do not undo a successful installation; they only add a warning. A
        // missing firewall line counts as failure here too.
        if (result.Success && AOptions.OpenFirewall && !result.FirewallConfigured)
          result.Message +=
              QStringLiteral(" Nie udało się dodać reguł zapory Windows - połączenia z innych ") +
              QStringLiteral("komputerów mogą być blokowane.");
        if (result.Success && inWork)
          DeleteIfExists(package);
      }
    }
  } catch (const std::exception& error) {
    // Success is cleared as well as the message replaced, in case the exception came after the
    // result had been partly filled.
    result.Success = false;
    result.Message =
        QStringLiteral("Instalacja SQL Server nie powiodła się: ") + QString::fromUtf8(error.what());
  }
  // Reached after success, a failed run and a caught exception alike, so the password file does
  // not outlive the call. The script deletes the configuration itself, but may not have run at
  // all.
  if (ran) {
    DeleteIfExists(configFile);
    DeleteIfExists(scriptFile);
    DeleteIfExists(logFile);
  }
  return result;
}
