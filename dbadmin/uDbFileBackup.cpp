#include "uDbFileBackup.h"

#include "uAppClock.h"
#include "uAppFormat.h"
#include "uAppPaths.h"
#include "uAppText.h"
#include "uDatabase.h"
#include "uDbFileBackupKit.h"
#include "uDbFileOps.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uDbRestoreLeftovers.h"
#include "uDbZipReader.h"
#include "uFileLock.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DbFileBackupKit;

namespace {

// Measured beside the zip tool's default level on a database image: level
// 3 takes about its time for a 2 % larger archive; libzip's default (9)
// made the whole backup 1.3 to 1.4 times as slow.
constexpr zip_uint32_t ArchiveDeflateLevel = 3;
// How long a backup waits for a database that other programs keep busy.
constexpr int BackupBusyWaitMs = 120000;

struct TZipEntry {
  QString File;
  QString Name;
};

// Another backup works on the archive's name now.
WASTRIX_DECLARE_ERROR(EDbArchiveBusy, EDbFileError);

// The archive's own lock for the whole work on it, taken before any working
// file of the archive is made and let go after the last one went, with what
// killed backups left in the folder removed first (this archive's own
// working files among them).
class TArchiveLock {
public:
  TArchiveLock(const QString& AArchive, const QString& ADatabaseFile) : FLock(ArchiveLockName(AArchive)) {
    MakeFolder(QFileInfo(AArchive).absolutePath());
    if (!FLock.TryTake())
      throw EDbArchiveBusy(
          QStringLiteral("Trwa już kopia do tego pliku (%1) - poczekaj na jej zakończenie.").arg(AArchive));
    RemoveStaleWorkingFiles(QFileInfo(AArchive).absolutePath(), ADatabaseFile, AArchive);
    // An archive under a name that is no backup name of the database is
    // not swept above; its own files a killed run left go here.
    for (const QString& file : {AArchive + QStringLiteral(".tmp"), AArchive + QStringLiteral(".part")}) {
      if (DbWorkingFileHeld(file))
        throw EDbArchiveBusy(
            QStringLiteral("Trwa już kopia do tego pliku (%1) - poczekaj na jej zakończenie.").arg(AArchive));
      RemoveWithCompanions(file);
    }
  }

private:
  TFileLock FLock;
};

// Writes the archive under "<archive>.part" beside it, flushes it and renames
// it over the archive; on failure no new archive is left: a rename done
// whose folder could not be flushed is taken back, for the archive is not
// known to be on the disk. The part is made private first: libzip's
// temporary file takes the mode of the file it replaces. The caller holds
// the archive's lock.
void WriteArchive(const QString& AArchive, const QList<TZipEntry>& AEntries) {
  const QString part = AArchive + QStringLiteral(".part");
  TDbWorkingFile held(part, 0600);
  int code = 0;
  zip_t* archive = zip_open(Native(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    throw EDbFileError(QStringLiteral("Nie można utworzyć archiwum %1: %2").arg(part, ZipReason(code, part)));
  }
  auto zipFailure = [&] {
    return EDbFileError(QStringLiteral("Nie można zapisać archiwum %1: %2")
                            .arg(part, ZipReason(zip_get_error(archive), part)));
  };
  try {
    for (const TZipEntry& entry : AEntries) {
      zip_source_t* source = zip_source_file(archive, Native(entry.File).constData(), 0, 0);
      if (!source)
        throw zipFailure();
      const zip_int64_t index =
          zip_file_add(archive, entry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(source);
        throw zipFailure();
      }
      if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                   ArchiveDeflateLevel) != 0)
        throw zipFailure();
    }
    if (zip_close(archive) != 0)
      throw zipFailure();
    archive = nullptr;
    DbFileOps().SyncFile(part);
    // libzip put a file of its own under the part's name: that one is renamed.
    struct stat written {};
    if (::stat(Native(part).constData(), &written) != 0)
      throw EDbFileError(QStringLiteral("Nie można odczytać pliku %1: %2").arg(part, SystemErrorText(errno)));
    try {
      DbFileOps().Replace(part, AArchive);
    } catch (const std::exception&) {
      struct stat named {};
      if (::stat(Native(AArchive).constData(), &named) == 0 && named.st_dev == written.st_dev &&
          named.st_ino == written.st_ino)
        IgnoreErrors([&] { DbFileOps().Remove(AArchive); });
      throw;
    }
    held.Keep();
  } catch (...) {
    if (archive)
      zip_discard(archive);
    throw;
  }
}

// What the image holds is a whole database, checked as a restore checks what
// it extracts: SQLite's header, then its quick check.
void CheckImage(const TDbConnectionParams& AParams, const QString& AImage, const QString& AArchive) {
  if (!TDbFileBackup::IsSqliteFile(AImage))
    throw EDbFileError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
  QString problems;
  {
    const std::unique_ptr<TDbConnection> connection = TDbFileBackup::OpenConnection(AParams, AImage);
    problems = TDbFileBackup::QuickCheck(*connection);
  }
  if (problems.isEmpty())
    return;
  // SQLite names the damage in its own words: they go to the log.
  LogWarning(QStringLiteral("Obraz bazy %1 dla kopii %2 nie przeszedł sprawdzenia (PRAGMA quick_check): %3")
                 .arg(AParams.Database, AArchive, problems));
  throw EDbFileError(
      QStringLiteral("obraz bazy nie przeszedł sprawdzenia - SQLite wykrył w nim błędy (opis w "
                     "dzienniku programu), baza może być uszkodzona"));
}

// Files of a folder (itself only) whose names end with ".zip", any case.
QStringList ZipFilesOf(const QString& AFolder) {
  DIR* folder = ::opendir(Native(AFolder).constData());
  if (!folder)
    throw EDbFileError(
        QStringLiteral("Nie można odczytać katalogu %1: %2").arg(AFolder, SystemErrorText(errno)));
  QStringList files;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) &&
        QFileInfo(AFolder + u'/' + name).isFile())
      files.append(name);
  }
  ::closedir(folder);
  return files;
}

} // namespace

bool TDbFileBackup::IsSqlite(const QString& AProvider) { return SameText(AProvider, u"SQLite"); }

QString TDbFileBackup::DatabaseBaseName(const QString& ADatabaseFile) {
  const QFileInfo file(ADatabaseFile);
  const QString base = file.completeBaseName();
  auto onlyDots = [](const QString& AText) {
    return std::all_of(AText.begin(), AText.end(), [](QChar c) { return c == u'.'; });
  };
  if (!onlyDots(base))
    return base;
  // ".db" has nothing before its extension: its backups take the name
  // without the leading dots, never a bare "_<time>.zip".
  QString name = file.fileName();
  while (name.startsWith(u'.'))
    name.remove(0, 1);
  return name;
}

QString TDbFileBackup::DefaultBackupDirectory(const QString& ADatabaseFile) {
  return QDir::cleanPath(QFileInfo(ADatabaseFile).absolutePath() + QStringLiteral("/Kopie"));
}

QString TDbFileBackup::ResolveBackupDirectory(const QString& AFolder, const QString& ADatabaseFile) {
  const QString folder = TrimText(AFolder);
  return folder.isEmpty() ? DefaultBackupDirectory(ADatabaseFile) : folder;
}

QString TDbFileBackup::BackupFileName(const QString& AFolder, const QString& ADatabaseFile,
                                      const QDateTime& ATime, const QString& ATag) {
  QString name = DatabaseBaseName(ADatabaseFile) + u'_' + DbBackupTimeStamp(ATime);
  if (!ATag.isEmpty())
    name += u'_' + ATag;
  name += QStringLiteral(".zip");
  if (AFolder.isEmpty())
    return name;
  return AFolder.endsWith(u'/') ? AFolder + name : AFolder + u'/' + name;
}

bool TDbFileBackup::TryParseBackupTime(const QString& AFileName, const QString& ADatabaseFile,
                                       QDateTime& ATime) {
  ATime = QDateTime();
  const QString base = DatabaseBaseName(ADatabaseFile);
  if (base.isEmpty())
    return false;
  // [0-9], not \d: with Unicode properties \d would take other scripts' digits.
  const QRegularExpression pattern(
      u'^' + QRegularExpression::escape(base) +
          QStringLiteral("_([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2})"
                         "(_[A-Za-z0-9_]+)?") +
          QRegularExpression::escape(QStringLiteral(".zip")) + u'$',
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(QFileInfo(AFileName).fileName());
  if (!match.hasMatch())
    return false;
  auto number = [&](int group) { return match.capturedView(group).toInt(); };
  const QDate date(number(1), number(2), number(3));
  const QTime time(number(4), number(5), number(6));
  if (!date.isValid() || !time.isValid())
    return false;
  ATime = QDateTime(date, time);
  return true;
}

QList<TDbBackupInfo> TDbFileBackup::GetBackupHistory(const QString& AFolder, const QString& ADatabaseFile) {
  QList<TDbBackupInfo> history;
  const QString folder = TrimText(AFolder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return history;
  const QDir dir(folder);
  for (const QString& name : ZipFilesOf(folder)) {
    TDbBackupInfo info;
    if (!TryParseBackupTime(name, ADatabaseFile, info.FinishedAt))
      continue;
    info.FileName = dir.absoluteFilePath(name);
    if (!IsArchiveOfDatabase(info.FileName, ADatabaseFile))
      continue;
    info.DatabaseName = DatabaseBaseName(ADatabaseFile);
    const QFileInfo file(info.FileName);
    info.SizeBytes = file.exists() ? file.size() : -1;
    history.append(info);
  }
  std::sort(history.begin(), history.end(), [](const TDbBackupInfo& a, const TDbBackupInfo& b) {
    if (a.FinishedAt != b.FinishedAt)
      return a.FinishedAt > b.FinishedAt;
    return QFileInfo(a.FileName).fileName().compare(QFileInfo(b.FileName).fileName(), Qt::CaseInsensitive) >
           0;
  });
  return history;
}

QDateTime TDbFileBackup::LastBackupTime(const QString& AFolder, const QString& ADatabaseFile) {
  const QList<TDbBackupInfo> history = GetBackupHistory(AFolder, ADatabaseFile);
  return history.isEmpty() ? QDateTime() : history.front().FinishedAt;
}

bool TDbFileBackup::IsSqliteFile(const QString& AFile) {
  QFile file(AFile);
  if (!QFileInfo(AFile).isFile() || !file.open(QIODevice::ReadOnly))
    return false;
  return file.read(SqliteHeader.size()) == SqliteHeader;
}

std::unique_ptr<TDbConnection> TDbFileBackup::OpenConnection(const TDbConnectionParams& AParams,
                                                             const QString& ADatabaseFile) {
  TDbConnectSettings settings;
  settings.Provider = QStringLiteral("SQLite");
  settings.Database = ADatabaseFile;
  for (const QString& line : DbOptionLines(TdmDatabase::BuildSpecificOptions(AParams))) {
    const QString name = TrimText(QStringView(line).left(line.indexOf(u'=')));
    if (!SameText(name, u"SQLite.ForceCreateDatabase") && !SameText(name, u"ForceCreateDatabase"))
      settings.Options.append(line);
  }
  settings.Options.append(QStringLiteral("SQLite.ForceCreateDatabase=False"));
  auto connection = std::make_unique<TDbConnection>();
  connection->SetSettings(settings);
  connection->Connect();
  TdmDatabase::RegisterSQLitePolishCollations(*connection);
  TdmDatabase::RegisterSQLitePolishFunctions(*connection);
  return connection;
}

void TDbFileBackup::DeleteIfExists(const QString& AFile) { DbDeleteIfExists(AFile); }

bool TDbFileBackup::FileInUse(const QString& AFile) { return DbFileInUse(AFile); }

QString TDbFileBackup::QuickCheck(TDbConnection& AConnection) {
  QStringList problems;
  TDbQuery query(AConnection, QStringLiteral("PRAGMA quick_check"));
  for (query.Open(); !query.Eof(); query.Next()) {
    const QString row = query.Field(0).AsText();
    if (!SameText(row, u"ok"))
      problems.append(row);
  }
  return problems.join(QStringLiteral("; "));
}

void TDbFileBackup::ZipDatabaseFile(const QString& AArchive, const QString& ADatabaseFile) {
  // Committed pages still in the WAL go into the file first, and a hot journal
  // is rolled back by the open; a file SQLite cannot open is zipped as it lies.
  IgnoreErrors([&] {
    TDbConnectionParams params;
    params.Provider = QStringLiteral("SQLite");
    params.Database = ADatabaseFile;
    const std::unique_ptr<TDbConnection> connection = OpenConnection(params, ADatabaseFile);
    TDbQuery checkpoint(*connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    checkpoint.Open();
  });
  const QString name = QFileInfo(ADatabaseFile).fileName();
  QList<TZipEntry> entries = {{ADatabaseFile, name}};
  for (const QString& suffix : Companions)
    if (QFileInfo(ADatabaseFile + suffix).isFile())
      entries.append({ADatabaseFile + suffix, name + suffix});
  const TArchiveLock lock(AArchive, ADatabaseFile);
  WriteArchive(AArchive, entries);
}

bool TDbFileBackup::BackupDatabase(const TDbConnectionParams& AParams, const QString& AArchive,
                                   QString& AMessage) {
  AMessage.clear();
  if (!IsSqlite(AParams.Provider)) {
    AMessage = QStringLiteral("Kopia pliku bazy: obsługiwana tylko dla bazy SQLite (wybrano: %1).")
                   .arg(AParams.Provider);
    return false;
  }
  const QString database = AParams.Database;
  if (TrimText(database).isEmpty() || !QFileInfo(database).isFile()) {
    AMessage = QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(database);
    return false;
  }
  if (TrimText(AArchive).isEmpty()) {
    AMessage = QStringLiteral("Nie podano pliku kopii bazy danych.");
    return false;
  }
  if (DatabaseBaseName(database).isEmpty()) {
    AMessage = QStringLiteral("Nazwa pliku bazy danych %1 nie nadaje się na nazwę kopii - zmień nazwę "
                              "pliku bazy.")
                   .arg(database);
    return false;
  }
  const QString image = AArchive + QStringLiteral(".tmp");
  bool done = false;
  try {
    const TArchiveLock lock(AArchive, database);
    {
      // VACUUM INTO fills an empty file and keeps its mode; the image goes
      // with its journal, whatever happens.
      const TDbWorkingFile held(image, 0600);
      {
        // A writer that commits all the time leaves the file free only for
        // moments: the image waits for one of them, polled often, before the
        // backup says the database is busy.
        TDbConnectionParams waiting = AParams;
        waiting.SpecificOptions =
            QStringLiteral("SQLite.BusyTimeout=%1\r\n").arg(BackupBusyWaitMs) + AParams.SpecificOptions;
        const std::unique_ptr<TDbConnection> connection = OpenConnection(waiting, database);
        QString quoted = QFileInfo(image).absoluteFilePath();
        quoted.replace(u'\'', QStringLiteral("''"));
        TDbQuery vacuum(*connection, QStringLiteral("VACUUM INTO '") + quoted + u'\'');
        vacuum.ExecSQL();
      }
      CheckImage(AParams, image, AArchive);
      WriteArchive(AArchive, {{image, QFileInfo(database).fileName()}});
    }
    done = true;
  } catch (const EDbArchiveBusy& e) {
    AMessage = e.Message();
  } catch (const std::exception& e) {
    AMessage = QStringLiteral("Nie można wykonać kopii bazy danych: ") +
               ReportedText(e, QStringLiteral("Kopia bazy danych %1").arg(database));
  }
  return done;
}
