/*
 * Decides when a database backup is due, makes it and removes old automatic ones. Settings come
 * from the program parameters through LoadSettings, FindLastBackup finds the newest backup, and
 * IsDue and IsReminderDue compare its time with now. Run checks the settings, writes the backup
 * and only then applies the retention, which recognises automatic backups by their file names
 * alone. SQL Server work goes through TDbMaintenance, SQLite work through TDbFileBackup and
 * RunSqlite. The class keeps no state; everything passes through arguments and the result.
 */
#include "uDbAutoBackup.h"

#include "uAppClock.h"
#include "uAppError.h"
#include "uAppText.h"
#include "uDbFileBackup.h"
#include "uDbMaintenance.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// The names the settings are stored under, shared by LoadSettings and SaveSettings. Changing one
// cuts off the values already saved, and the default applies again.
const QString ParEnabled = QStringLiteral("kopia_automatyczna");
const QString ParFrequency = QStringLiteral("kopia_czestotliwosc");
const QString ParDirectory = QStringLiteral("kopia_katalog");
const QString ParKeepCount = QStringLiteral("kopia_liczba_zachowanych");
const QString ParReminderDays = QStringLiteral("kopia_przypomnienie_dni");

// Wants a letter, a colon and a backslash: "C:\Kopie" passes, while "C:Kopie", which is relative
// to the drive's current folder, and "C:/Kopie" do not.
bool IsDrivePath(const QString& AFolder) {
  if (AFolder.size() < 3)
    return false;
  const QChar drive = AFolder[0];
  return ((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z')) && AFolder[1] == u':' &&
         AFolder[2] == u'\\';
}

bool IsFullFolder(const QString& AFolder, const QString& AProvider) {
  // A path of this computer; not QDir::isAbsolutePath, which takes ":/" resources too.
  if (TDbFileBackup::IsSqlite(AProvider))
    return AFolder.startsWith(u'/');
  // A folder on the server's computer, Windows or not.
  return AFolder.startsWith(QStringLiteral("\\\\")) || IsDrivePath(AFolder) || AFolder.startsWith(u'/');
}

// A value out of range gives the default, not the nearest limit: with a maximum of 365 and a
// default of 14, 400 gives 14, while 0 stays 0.
int InRange(int AValue, int AMax, int ADefault) { return AValue >= 0 && AValue <= AMax ? AValue : ADefault; }

// Takes either separator, since a server's folder may be a Windows path or not. With no separator
// both searches give -1, so the name is taken from position 0, whole.
QString FileNameOnly(const QString& AFile) {
  return AFile.mid(qMax(AFile.lastIndexOf(u'/'), AFile.lastIndexOf(u'\\')) + 1);
}

} // namespace

void TDbAutoBackup::DefaultSettings(TDbAutoBackupSettings& ASettings) { ASettings = TDbAutoBackupSettings(); }

bool TDbAutoBackup::Validate(const TDbAutoBackupSettings& ASettings, QString& AMessage,
                             const QString& AProvider) {
  // The checks form one chain, so the message names the first failure only. An empty folder
  // passes: Run then takes the server's default folder, or the one resolved for the SQLite file.
  // The frequency is not checked here.
  AMessage.clear();
  const QString folder = TrimText(ASettings.Directory);
  if (folder.size() > MaxDirectoryLength)
    AMessage = QStringLiteral("Katalog kopii: najwyżej %1 znaków.").arg(MaxDirectoryLength);
  else if (!folder.isEmpty() && !IsFullFolder(folder, AProvider))
    // A file database is backed up on this computer: its example is a path of this system.
    AMessage = TDbFileBackup::IsSqlite(AProvider)
                   ? QStringLiteral("Katalog kopii: podaj pełną ścieżkę katalogu na tym komputerze, np. %1.")
                         .arg(QDir(QDir::homePath()).filePath(QStringLiteral("Kopie")))
                   : QStringLiteral("Katalog kopii: podaj pełną ścieżkę (baza SQL Server - na komputerze "
                                    "z serwerem), np. C:\\Kopie lub \\\\serwer\\kopie.");
  else if (ASettings.KeepCount < 0 || ASettings.KeepCount > MaxKeepCount)
    AMessage = QStringLiteral("Liczba zachowanych kopii: od 0 do %1 (0 - bez usuwania starych kopii).")
                   .arg(MaxKeepCount);
  else if (ASettings.ReminderDays < 0 || ASettings.ReminderDays > MaxReminderDays)
    AMessage =
        QStringLiteral("Przypomnienie o kopii: od 0 do %1 dni (0 - bez przypomnienia).").arg(MaxReminderDays);
  return AMessage.isEmpty();
}

bool TDbAutoBackup::IsSupported(const QString& AProvider) {
  return TDbMaintenance::IsSqlServer(AProvider) || TDbFileBackup::IsSqlite(AProvider);
}

QString TDbAutoBackup::FrequencyCaption(TDbBackupFrequency AFrequency) {
  switch (AFrequency) {
  case TDbBackupFrequency::bfEveryClose: return QStringLiteral("Przy każdym zamknięciu programu");
  case TDbBackupFrequency::bfDaily: return QStringLiteral("Raz dziennie (przy zamknięciu programu)");
  case TDbBackupFrequency::bfWeekly: return QStringLiteral("Raz w tygodniu (przy zamknięciu programu)");
  }
  return QString();
}

TDbAutoBackupSettings TDbAutoBackup::LoadSettings(TProgramParameters& AParameters) {
  TDbAutoBackupSettings settings;
  settings.Enabled = AParameters.GetBoolean(ParEnabled, settings.Enabled);
  // The range check comes before the cast, so a stored number outside 0 to 2 becomes the default
  // frequency and never an enum value the switches do not know.
  settings.Frequency = static_cast<TDbBackupFrequency>(
      InRange(AParameters.GetInteger(ParFrequency, 1), 2, static_cast<int>(settings.Frequency)));
  // Taken as stored apart from the trimming; a folder that is not a full path is caught by
  // Validate at the start of Run.
  settings.Directory = TrimText(AParameters.GetString(ParDirectory));
  settings.KeepCount =
      InRange(AParameters.GetInteger(ParKeepCount, settings.KeepCount), MaxKeepCount, settings.KeepCount);
  settings.ReminderDays = InRange(AParameters.GetInteger(ParReminderDays, settings.ReminderDays),
                                  MaxReminderDays, settings.ReminderDays);
  return settings;
}

void TDbAutoBackup::SaveSettings(TProgramParameters& AParameters, const TDbAutoBackupSettings& ASettings,
                                 const QString& AProvider) {
  QString message;
  if (!Validate(ASettings, message, AProvider))
    throw EProgramParameterError(message);
  AParameters.SetString(ParEnabled, ASettings.Enabled ? QStringLiteral("1") : QStringLiteral("0"));
  AParameters.SetInteger(ParFrequency, static_cast<int>(ASettings.Frequency));
  AParameters.SetString(ParDirectory, TrimText(ASettings.Directory));
  AParameters.SetInteger(ParKeepCount, ASettings.KeepCount);
  AParameters.SetInteger(ParReminderDays, ASettings.ReminderDays);
}

bool TDbAutoBackup::IsDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                          const QDateTime& ANow) {
  if (!ASettings.Enabled)
    return false;
  // With no backup known, one is due whatever the frequency.
  if (!ALast.isValid())
    return true;
  switch (ASettings.Frequency) {
  case TDbBackupFrequency::bfEveryClose: return true;
  // Calendar dates count, not hours: after a backup at 23:50 the next is due at 00:10. A second
  // close on the same day makes none.
  case TDbBackupFrequency::bfDaily: return ALast.date() < ANow.date();
  // Here elapsed time counts: after a backup on Monday at 18:00, the next Monday at 17:00 is still
  // too early and 18:00 is due.
  case TDbBackupFrequency::bfWeekly: return DbNaiveMsecsBetween(ALast, ANow) >= 7 * DbMsecsPerDay;
  }
  return true;
}

bool TDbAutoBackup::IsReminderDue(const TDbAutoBackupSettings& ASettings, const QDateTime& ALast,
                                  const QDateTime& ANow) {
  // Does not look at Enabled, so the reminder also works with the automatic backup switched off; 0
  // days turns it off. The product is computed in 64 bits because the milliseconds of 365 days do
  // not fit an int.
  return ASettings.ReminderDays > 0 &&
         (!ALast.isValid() ||
          DbNaiveMsecsBetween(ALast, ANow) >= qint64(ASettings.ReminderDays) * DbMsecsPerDay);
}

QString TDbAutoBackup::LastBackupText(const QDateTime& ALast, const QDateTime& ANow) {
  if (!ALast.isValid())
    return QStringLiteral("Nie wykonano jeszcze żadnej kopii bazy danych.");
  // Counts changes of date, not full days: a backup from 23:50 yesterday, read at 00:10, is one
  // day old, and one from today is 0 days old.
  const qint64 days = ALast.date().daysTo(ANow.date());
  return QStringLiteral("Ostatnia kopia bazy danych: %1 (%2 %3 temu).")
      .arg(ALast.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
      .arg(days)
      .arg(days == 1 ? QStringLiteral("dzień") : QStringLiteral("dni"));
}

bool TDbAutoBackup::IsAutoBackupFile(const QString& AFileName, const QString& ABaseName,
                                     const QString& AExtension) {
  // An empty base name would leave a pattern that fits names belonging to no particular database.
  if (ABaseName.isEmpty())
    return false;
  // For the base "Firma" and ".bak" it accepts "Firma_20300105_181500_auto.bak", but neither
  // "Firma2_20300105_181500_auto.bak" nor a name without "_auto". The name and the extension are
  // escaped so that a dot in them stands for a dot only. Digits are counted, not checked as a
  // date.
  const QRegularExpression pattern(u'^' + QRegularExpression::escape(ABaseName) +
                                       QStringLiteral("_[0-9]{8}_[0-9]{6}_auto") +
                                       QRegularExpression::escape(AExtension) + u'$',
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(FileNameOnly(AFileName)).hasMatch();
}

QStringList TDbAutoBackup::FilesToDelete(const QStringList& AFiles, const QString& ABaseName, int AKeepCount,
                                         const QString& AExtension, const QString& AOwnFile) {
  // 0 means that nothing is ever deleted, not that no backup is kept.
  if (AKeepCount <= 0)
    return {};
  auto isOwn = [&](const QString& AFile) {
    return !AOwnFile.isEmpty() &&
           FileNameOnly(AFile).compare(FileNameOnly(AOwnFile), Qt::CaseInsensitive) == 0;
  };
  QStringList automatic;
  bool ownListed = false;
  for (const QString& file : AFiles)
    if (isOwn(file))
      ownListed = true;
    else if (IsAutoBackupFile(file, ABaseName, AExtension))
      automatic.append(file);
  // Newest first. The names share the base and a time stamp of fixed width, year first, so their
  // text order is their time order; the files' own dates play no part.
  std::stable_sort(automatic.begin(), automatic.end(), [](const QString& a, const QString& b) {
    return FileNameOnly(a).compare(FileNameOnly(b), Qt::CaseInsensitive) > 0;
  });
  // With 3 to keep and five files, the run's own among them, four are in the list and the two from
  // index 2 on are returned: the own file and the two newest others stay. When the own file is not
  // listed, it takes no place and three others stay.
  return automatic.mid(ownListed ? AKeepCount - 1 : AKeepCount);
}

QStringList TDbAutoBackup::SqliteFilesToDelete(const QString& AFolder, const QString& ADatabaseFile,
                                               int AKeepCount, const QString& AOwnFile) {
  QStringList archives;
  for (const TDbBackupInfo& backup : TDbFileBackup::GetBackupHistory(AFolder, ADatabaseFile))
    archives.append(backup.FileName);
  return FilesToDelete(archives, TDbFileBackup::DatabaseBaseName(ADatabaseFile), AKeepCount,
                       QStringLiteral(".zip"), AOwnFile);
}

bool TDbAutoBackup::LastBackupTime(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                                   const QString& AFolder) {
  QStringList passedOver;
  return FindLastBackup(AParams, ATime, AMessage, AFolder, passedOver);
}

bool TDbAutoBackup::FindLastBackup(const TDbConnectionParams& AParams, QDateTime& ATime, QString& AMessage,
                                   const QString& AFolder, QStringList& APassedOver) {
  // Cleared first, so every false return leaves a null time and no names.
  ATime = QDateTime();
  AMessage.clear();
  APassedOver.clear();
  QList<TDbBackupInfo> history;
  if (TDbFileBackup::IsSqlite(AParams.Provider)) {
    if (TrimText(AParams.Database).isEmpty()) {
      AMessage = QStringLiteral("Nie podano pliku bazy danych.");
      return false;
    }
    try {
      history = TDbFileBackup::GetBackupHistory(
          TDbFileBackup::ResolveBackupDirectory(AFolder, AParams.Database), AParams.Database);
    } catch (const std::exception& e) {
      AMessage = QStringLiteral("Nie można odczytać listy kopii bazy danych: ") + ExceptionMessage(e);
      return false;
    }
  } else if (!TDbMaintenance::GetBackupHistory(AParams, history, AMessage)) {
    return false;
  }
  const QDateTime now = AppClock::Now();
  for (const TDbBackupInfo& backup : std::as_const(history)) {
    // A backup without a valid time is skipped and not reported as passed over.
    if (!backup.FinishedAt.isValid())
      continue;
    // A time after now must not win: as the newest it would keep IsDue false until the clock
    // caught up with it. A backup finished exactly now still counts.
    if (DbNaiveMsecsBetween(now, backup.FinishedAt) > 0)
      APassedOver.append(backup.FileName);
    else if (!ATime.isValid() || backup.FinishedAt > ATime)
      ATime = backup.FinishedAt;
  }
  return true;
}

namespace {

// Must stay the word that IsAutoBackupFile looks for before the extension; otherwise the retention
// would no longer recognise new backups and they would pile up.
const QString AutoTag = QStringLiteral("auto");

// A backup made by hand has no tag.
QString AutoBackupTag(const TDbAutoBackupSettings& ASettings) {
  return ASettings.ByHand ? QString() : AutoTag;
}

void Announce(const TDbAutoBackup::TProgress& AProgress, const QString& AText) {
  if (AProgress)
    AProgress(AText);
}

QString DoneText(const QString& AFile) {
  return QStringLiteral("Wykonano kopię bazy danych: ") + AFile + u'.';
}

QString RetentionWarning(const QString& AReason) {
  return QStringLiteral("Nie usunięto starych kopii: ") + AReason;
}

} // namespace

TDbAutoBackupResult TDbAutoBackup::Run(const TDbConnectionParams& AParams,
                                       const TDbAutoBackupSettings& ASettings, const TProgress& AProgress) {
  TDbAutoBackupResult result;
  // A failed check leaves Success false and the reason in Message, before anything is written.
  if (!Validate(ASettings, result.Message, AParams.Provider))
    return result;
  if (TDbFileBackup::IsSqlite(AParams.Provider)) {
    RunSqlite(AParams, ASettings, AProgress, result);
    return result;
  }
  QString folder = TrimText(ASettings.Directory);
  if (folder.isEmpty()) {
    Announce(AProgress, QStringLiteral("Odczyt katalogu kopii serwera..."));
    if (!TDbMaintenance::DefaultBackupDirectory(AParams, folder, result.Message))
      return result;
  }
  result.FileName =
      TDbMaintenance::BackupFileName(folder, AParams.Database, AppClock::Now(), AutoBackupTag(ASettings));
  Announce(AProgress,
           QStringLiteral("Kopia bazy danych do pliku ") + result.FileName + QStringLiteral("..."));
  if (!TDbMaintenance::Backup(AParams, result.FileName, result.Message))
    return result;
  // Set before the retention: from here on a failure to list or delete old files goes to Warning,
  // and the backup still counts as made.
  result.Success = true;
  result.Message = DoneText(result.FileName);
  // A backup made by hand ends here, so it never pushes out an automatic one.
  if (ASettings.KeepCount <= 0 || ASettings.ByHand)
    return result;
  Announce(AProgress, QStringLiteral("Usuwanie najstarszych kopii automatycznych..."));
  QStringList files;
  QString message;
  if (!TDbMaintenance::ListBackupFiles(AParams, folder, files, message)) {
    result.Warning = RetentionWarning(message);
    return result;
  }
  // The same delimiter as the backup's own name.
  const QChar delimiter = folder.startsWith(u'/') ? u'/' : u'\\';
  // The listed names are joined to the folder for the deletion. "C:\Kopie" gets its backslash,
  // while "C:\" or "/" already ends with the delimiter and stays.
  const QString prefix = folder.endsWith(delimiter) ? folder : folder + delimiter;
  for (const QString& name : FilesToDelete(files, TDbMaintenance::BackupBaseName(AParams.Database),
                                           ASettings.KeepCount, QStringLiteral(".bak"), result.FileName)) {
    // One file that cannot be deleted does not stop the rest; the warning keeps the first reason
    // only.
    if (TDbMaintenance::DeleteBackupFile(AParams, prefix + name, message))
      ++result.DeletedCount;
    else if (result.Warning.isEmpty())
      result.Warning = RetentionWarning(message);
  }
  return result;
}

// The SQLite side of Run, with the same order and the same split between Message and Warning. It
// does not check the settings itself, so it relies on Run having called Validate.
void TDbAutoBackup::RunSqlite(const TDbConnectionParams& AParams, const TDbAutoBackupSettings& ASettings,
                              const TProgress& AProgress, TDbAutoBackupResult& AResult) {
  const QString folder = TDbFileBackup::ResolveBackupDirectory(ASettings.Directory, AParams.Database);
  AResult.FileName =
      TDbFileBackup::BackupFileName(folder, AParams.Database, AppClock::Now(), AutoBackupTag(ASettings));
  Announce(AProgress,
           QStringLiteral("Kopia bazy danych do pliku ") + AResult.FileName + QStringLiteral("..."));
  if (!TDbFileBackup::BackupDatabase(AParams, AResult.FileName, AResult.Message))
    return;
  AResult.Success = true;
  AResult.Message = DoneText(AResult.FileName);
  if (ASettings.KeepCount <= 0 || ASettings.ByHand)
    return;
  Announce(AProgress, QStringLiteral("Usuwanie najstarszych kopii automatycznych..."));
  QStringList doomed;
  try {
    // The file just written is passed along so that it counts as one of those kept. When the
    // folder cannot be listed nothing is deleted, and the finished backup stays a success with a
    // warning.
    doomed = SqliteFilesToDelete(folder, AParams.Database, ASettings.KeepCount, AResult.FileName);
  } catch (const std::exception& e) {
    AResult.Warning = RetentionWarning(ExceptionMessage(e));
    return;
  }
  for (const QString& file : doomed) {
    if (::unlink(QFile::encodeName(file).constData()) == 0)
      ++AResult.DeletedCount;
    else if (AResult.Warning.isEmpty())
      AResult.Warning = RetentionWarning(QStringLiteral("%1: %2").arg(file, SystemErrorText(errno)));
  }
}
