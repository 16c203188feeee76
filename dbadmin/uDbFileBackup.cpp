#include "uDbFileBackup.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uDatabase.h"
#include "uDbFileOps.h"
#include "uDbQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

const QByteArray SqliteHeader("SQLite format 3\0", 16);
const QStringList Companions = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                QStringLiteral("-journal")};
// The companions that carry data: "-shm" is rebuilt by SQLite.
const QStringList DataCompanions = {QStringLiteral("-wal"), QStringLiteral("-journal")};
constexpr qint64 CopyBlock = 1024 * 1024;
// How long a backup waits for a database that other programs keep busy.
constexpr int BackupBusyWaitMs = 120000;

const QString InUseText = QStringLiteral(
    "Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a "
    "następnie spróbuj ponownie)");

QByteArray Native(const QString& AFile) { return QFile::encodeName(AFile); }

QString ZipErrorText(int ACode) {
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// Why an entry did not read back whole, in the user's words where we can.
QString DamageText(int ACode, const QString& AFallback) {
  switch (ACode) {
  case ZIP_ER_CRC: return QStringLiteral("niezgodna suma kontrolna CRC");
  case ZIP_ER_ZLIB:
  case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("uszkodzone dane skompresowane");
  case ZIP_ER_INCONS: return QStringLiteral("niespójna struktura archiwum");
  case ZIP_ER_EOF: return QStringLiteral("nieoczekiwany koniec danych");
  default: return AFallback;
  }
}

// A damaged archive: the restore says so before anything is checked.
struct TDamaged {
  QString Reason;
};

void IgnoreErrors(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception&) {
  }
}

void RemoveWithCompanions(const QString& AFile) {
  DbDeleteIfExists(AFile);
  for (const QString& suffix : Companions)
    DbDeleteIfExists(AFile + suffix);
}

void MakeFolder(const QString& AFolder) {
  if (!QDir().mkpath(AFolder))
    throw EDbFileError(QStringLiteral("Nie można utworzyć katalogu %1.").arg(AFolder));
}

struct TZipEntry {
  QString File;
  QString Name;
};

// Writes the archive under "<archive>.part" beside it, flushes it and renames
// it over the archive; on failure only the part is removed.
void WriteArchive(const QString& AArchive, const QList<TZipEntry>& AEntries) {
  MakeFolder(QFileInfo(AArchive).absolutePath());
  const QString part = AArchive + QStringLiteral(".part");
  DbDeleteIfExists(part);
  int code = 0;
  zip_t* archive = zip_open(Native(part).constData(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive)
    throw EDbFileError(
        QStringLiteral("Nie można utworzyć archiwum %1: %2").arg(part, ZipErrorText(code)));
  auto zipFailure = [&] {
    return EDbFileError(QStringLiteral("Nie można zapisać archiwum %1: %2")
                            .arg(part, QString::fromUtf8(zip_strerror(archive))));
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
      if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
        throw zipFailure();
    }
    if (zip_close(archive) != 0)
      throw zipFailure();
    archive = nullptr;
    DbFileOps().SyncFile(part);
    DbFileOps().Replace(part, AArchive);
  } catch (...) {
    if (archive)
      zip_discard(archive);
    IgnoreErrors([&] { DbFileOps().Remove(part); });
    throw;
  }
}

class TZipReader {
public:
  explicit TZipReader(zip_t* AArchive) : FArchive(AArchive) {}
  ~TZipReader() { zip_discard(FArchive); }
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  zip_t* Get() const { return FArchive; }
  QString Name(zip_uint64_t AIndex) const {
    const char* name = zip_get_name(FArchive, AIndex, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
  }
  zip_uint64_t Count() const {
    const zip_int64_t count = zip_get_num_entries(FArchive, 0);
    return count > 0 ? static_cast<zip_uint64_t>(count) : 0;
  }

  // Reads the entry to its very end (so that libzip checks its CRC) into the
  // file, created anew; throws TDamaged when the data do not read back whole.
  void Extract(zip_uint64_t AIndex, const QString& ATarget) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(FArchive, AIndex, 0, &stat) != 0)
      throw TDamaged{QString::fromUtf8(zip_strerror(FArchive))};
    zip_file_t* entry = zip_fopen_index(FArchive, AIndex, 0);
    if (!entry) {
      const int code = zip_error_code_zip(zip_get_error(FArchive));
      throw TDamaged{DamageText(code, QString::fromUtf8(zip_strerror(FArchive)))};
    }
    QFile target(ATarget);
    QString damage;
    try {
      if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDbFileError(QStringLiteral("Nie można utworzyć pliku %1: %2")
                               .arg(ATarget, target.errorString()));
      QByteArray buffer(CopyBlock, Qt::Uninitialized);
      quint64 total = 0;
      for (;;) {
        const zip_int64_t read = zip_fread(entry, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (read < 0) {
          const int code = zip_error_code_zip(zip_file_get_error(entry));
          damage = DamageText(code, QString::fromUtf8(zip_file_strerror(entry)));
          break;
        }
        if (read == 0)
          break;
        DbFileOps().Write(target, buffer.constData(), read);
        total += static_cast<quint64>(read);
      }
      if (damage.isEmpty() && (stat.valid & ZIP_STAT_SIZE) && total != stat.size)
        damage = QStringLiteral("rozmiar pliku %1 różni się od zapisanego w archiwum").arg(Name(AIndex));
    } catch (...) {
      zip_fclose(entry);
      throw;
    }
    const int closed = zip_fclose(entry);
    if (damage.isEmpty() && closed != 0)
      damage = DamageText(closed, ZipErrorText(closed));
    if (!target.flush() && damage.isEmpty())
      throw EDbFileError(
          QStringLiteral("Nie można zapisać pliku %1: %2").arg(ATarget, target.errorString()));
    target.close();
    if (!damage.isEmpty())
      throw TDamaged{damage};
  }

private:
  zip_t* FArchive;
};

std::unique_ptr<TZipReader> OpenZip(const QString& AArchive, QString& AError) {
  int code = 0;
  zip_t* archive = zip_open(Native(AArchive).constData(), ZIP_RDONLY, &code);
  if (!archive) {
    AError = ZipErrorText(code);
    return nullptr;
  }
  return std::make_unique<TZipReader>(archive);
}

// An entry's name with "/" read as "\".
QString EntryPath(const QString& AName) {
  QString path = AName;
  path.replace(u'/', u'\\');
  return path;
}

QString EntryFileName(const QString& AName) {
  const QString path = EntryPath(AName);
  return path.mid(path.lastIndexOf(u'\\') + 1);
}

// Files of a folder (itself only) whose names end with ".zip", any case.
QStringList ZipFilesOf(const QString& AFolder) {
  DIR* folder = ::opendir(Native(AFolder).constData());
  if (!folder)
    throw EDbFileError(QStringLiteral("Nie można odczytać katalogu %1: %2")
                           .arg(AFolder, SystemErrorText(errno)));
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

void Announce(const TDbMaintenanceProgress& AProgress, const QString& AText) {
  if (AProgress)
    AProgress(AText);
}

// The database and its companions moved aside under one free name, and back.
class TAsideSet {
public:
  explicit TAsideSet(const QString& ADatabase) : FDatabase(ADatabase) {
    for (int n = 1;; ++n) {
      FBase = ADatabase + QStringLiteral(".poprzednia");
      if (n > 1)
        FBase += u'.' + QString::number(n);
      if (!std::any_of(Suffixes().begin(), Suffixes().end(),
                       [&](const QString& s) { return DbFileExists(FBase + s); }))
        break;
    }
  }

  static const QStringList& Suffixes() {
    static const QStringList all = QStringList{QString()} + Companions;
    return all;
  }

  // Moves every part that exists; on failure puts back what it moved and raises.
  void MoveAside() {
    for (const QString& suffix : Suffixes()) {
      if (!DbFileExists(FDatabase + suffix))
        continue;
      try {
        DbFileOps().Move(FDatabase + suffix, FBase + suffix);
      } catch (...) {
        MoveBack();
        throw;
      }
      FMoved.append(suffix);
    }
  }

  // The failures of moving back, joined; empty when all came back.
  QString MoveBack() {
    QStringList failures;
    while (!FMoved.isEmpty()) {
      const QString suffix = FMoved.takeLast();
      try {
        DbFileOps().Move(FBase + suffix, FDatabase + suffix);
      } catch (const std::exception& e) {
        failures.append(ExceptionMessage(e));
      }
    }
    return failures.join(QStringLiteral("; "));
  }

  // Removes what this run moved aside; the names that stayed.
  QStringList Remove() {
    QStringList left;
    for (const QString& suffix : std::as_const(FMoved)) {
      try {
        DbFileOps().Remove(FBase + suffix);
      } catch (const std::exception&) {
        left.append(FBase + suffix);
      }
    }
    FMoved.clear();
    return left;
  }

private:
  QString FDatabase;
  QString FBase;
  QStringList FMoved;
};

void CopyFile(const QString& ASource, const QString& ATarget) {
  QFile source(ASource);
  if (!source.open(QIODevice::ReadOnly))
    throw EDbFileError(
        QStringLiteral("Nie można otworzyć pliku %1: %2").arg(ASource, source.errorString()));
  QFile target(ATarget);
  if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EDbFileError(
        QStringLiteral("Nie można utworzyć pliku %1: %2").arg(ATarget, target.errorString()));
  QByteArray buffer(CopyBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 read = source.read(buffer.data(), buffer.size());
    if (read < 0)
      throw EDbFileError(
          QStringLiteral("Nie można odczytać pliku %1: %2").arg(ASource, source.errorString()));
    if (read == 0)
      break;
    DbFileOps().Write(target, buffer.constData(), read);
  }
  if (!target.flush())
    throw EDbFileError(
        QStringLiteral("Nie można zapisać pliku %1: %2").arg(ATarget, target.errorString()));
}

bool SameFile(const QString& A, const QString& B) {
  if (QFileInfo(A).absoluteFilePath().compare(QFileInfo(B).absoluteFilePath(), Qt::CaseInsensitive) == 0)
    return true;
  struct stat a {}, b {};
  return ::stat(Native(A).constData(), &a) == 0 && ::stat(Native(B).constData(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

bool TDbFileBackup::IsArchiveOfDatabase(const QString& AArchive, const QString& ADatabaseFile) {
  QString error;
  const std::unique_ptr<TZipReader> zip = OpenZip(AArchive, error);
  if (!zip)
    return false;
  const QString name = QFileInfo(ADatabaseFile).fileName();
  bool database = false;
  for (zip_uint64_t i = 0; i < zip->Count(); ++i) {
    const QString entry = zip->Name(i);
    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
      database = true;
      continue;
    }
    if (!std::any_of(Companions.begin(), Companions.end(), [&](const QString& suffix) {
          return entry.compare(name + suffix, Qt::CaseInsensitive) == 0;
        }))
      return false;
  }
  return database;
}

QList<TDbBackupInfo> TDbFileBackup::GetBackupHistory(const QString& AFolder,
                                                     const QString& ADatabaseFile) {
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
    return QFileInfo(a.FileName).fileName().compare(QFileInfo(b.FileName).fileName(),
                                                    Qt::CaseInsensitive) > 0;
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
  WriteArchive(AArchive, entries);
}

bool TDbFileBackup::ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                                    const QString& ATargetFile, QString& AMessage) {
  AMessage.clear();
  QString error;
  const std::unique_ptr<TZipReader> zip = OpenZip(AArchive, error);
  if (!zip) {
    AMessage = QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ") + error;
    return false;
  }
  const QString name = QFileInfo(ADatabaseFile).fileName();
  QList<zip_uint64_t> candidates;
  for (zip_uint64_t i = 0; i < zip->Count(); ++i) {
    const QString entry = zip->Name(i);
    if (EntryFileName(entry).compare(name, Qt::CaseInsensitive) == 0) {
      candidates.insert(0, i);
    } else if (!entry.endsWith(u'/')) {
      candidates.append(i);
    }
  }
  try {
    for (zip_uint64_t candidate : std::as_const(candidates)) {
      zip->Extract(candidate, ATargetFile);
      if (!IsSqliteFile(ATargetFile)) {
        DbDeleteIfExists(ATargetFile);
        continue;
      }
      const QString path = EntryPath(zip->Name(candidate));
      for (zip_uint64_t i = 0; i < zip->Count(); ++i)
        for (const QString& suffix : DataCompanions)
          if (EntryPath(zip->Name(i)).compare(path + suffix, Qt::CaseInsensitive) == 0)
            zip->Extract(i, ATargetFile + suffix);
      return true;
    }
  } catch (const TDamaged& damaged) {
    RemoveWithCompanions(ATargetFile);
    AMessage = QStringLiteral("Plik kopii jest uszkodzony: ") + damaged.Reason;
    return false;
  }
  AMessage = QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.");
  return false;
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
    MakeFolder(QFileInfo(AArchive).absolutePath());
    DbDeleteIfExists(image);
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
    if (!IsSqliteFile(image))
      throw EDbFileError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
    WriteArchive(AArchive, {{image, QFileInfo(database).fileName()}});
    done = true;
  } catch (const std::exception& e) {
    AMessage = QStringLiteral("Nie można wykonać kopii bazy danych: ") + ExceptionMessage(e);
  }
  IgnoreErrors([&] { DbDeleteIfExists(image); });
  return done;
}

TDbRestoreResult TDbFileBackup::RestoreDatabase(const TDbConnectionParams& AParams,
                                                const QString& ABackupFile,
                                                const QString& ASafetyFolder,
                                                const TDbMaintenanceProgress& AProgress) {
  TDbRestoreResult result;
  if (!IsSqlite(AParams.Provider)) {
    result.Message =
        QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: %1).")
            .arg(AParams.Provider);
    return result;
  }
  const QString database = AParams.Database;
  if (TrimText(database).isEmpty()) {
    result.Message = QStringLiteral("Nie podano pliku bazy danych do odtworzenia.");
    return result;
  }
  if (TrimText(ABackupFile).isEmpty() || !QFileInfo(ABackupFile).isFile()) {
    result.Message = QStringLiteral("Nie znaleziono pliku kopii %1.").arg(ABackupFile);
    return result;
  }
  if (SameFile(ABackupFile, database)) {
    result.Message = QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.");
    return result;
  }
  if (DbFileExists(database) && FileInUse(database)) {
    result.Message = InUseText + u'.';
    return result;
  }

  const QString restoring = database + QStringLiteral(".odtwarzana");
  auto dropRestoring = [&] { IgnoreErrors([&] { RemoveWithCompanions(restoring); }); };
  try {
    MakeFolder(QFileInfo(database).absolutePath());
    // A "-wal" left by an earlier run would be replayed into the new copy.
    RemoveWithCompanions(restoring);
    Announce(AProgress, QStringLiteral("Rozpakowanie kopii %1...").arg(ABackupFile));
    if (QFileInfo(ABackupFile).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0) {
      QString message;
      if (!ExtractDatabase(ABackupFile, database, restoring, message)) {
        dropRestoring();
        result.Message = message;
        return result;
      }
    } else {
      CopyFile(ABackupFile, restoring);
      if (!IsSqliteFile(restoring)) {
        dropRestoring();
        result.Message = QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.");
        return result;
      }
    }

    Announce(AProgress, QStringLiteral("Sprawdzanie bazy z kopii..."));
    QString problems;
    {
      const std::unique_ptr<TDbConnection> connection = OpenConnection(AParams, restoring);
      problems = QuickCheck(*connection);
      // The pages of an extracted "-wal" belong in the file before it is removed.
      if (problems.isEmpty()) {
        TDbQuery checkpoint(*connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        checkpoint.Open();
        if (!checkpoint.Eof() && checkpoint.Field(0).AsInt32() != 0)
          throw EDbFileError(QStringLiteral("nie można przenieść dziennika WAL do pliku %1").arg(restoring));
      }
    }
    for (const QString& suffix : Companions)
      DbDeleteIfExists(restoring + suffix);
    if (!problems.isEmpty()) {
      dropRestoring();
      result.Message =
          QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: ") + problems;
      return result;
    }
    DbFileOps().SyncFile(restoring);

    if (DbFileExists(database)) {
      result.SafetyBackupFile =
          BackupFileName(ResolveBackupDirectory(ASafetyFolder, database), database, AppClock::Now(),
                         QStringLiteral("przed_odtworzeniem"));
      Announce(AProgress, QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku %1...")
                              .arg(result.SafetyBackupFile));
      try {
        ZipDatabaseFile(result.SafetyBackupFile, database);
      } catch (const std::exception& e) {
        result.SafetyBackupFile.clear();
        dropRestoring();
        result.Message =
            QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. ") +
            ExceptionMessage(e);
        return result;
      }
    }

    Announce(AProgress, QStringLiteral("Podmiana pliku bazy danych..."));
    // The safety copy took a while: a program may have opened the file since.
    if (DbFileExists(database) && FileInUse(database)) {
      dropRestoring();
      result.Message = InUseText + u'.';
      return result;
    }
    TAsideSet aside(database);
    try {
      aside.MoveAside();
    } catch (const std::exception& e) {
      dropRestoring();
      result.Message = InUseText + QStringLiteral(": ") + ExceptionMessage(e);
      return result;
    }
    try {
      for (const QString& suffix : TAsideSet::Suffixes())
        if (DbFileExists(database + suffix))
          throw EDbFileError(
              QStringLiteral("plik %1 pojawił się w trakcie podmiany").arg(database + suffix));
      DbFileOps().Move(restoring, database);
    } catch (const std::exception& e) {
      const QString back = aside.MoveBack();
      throw EDbFileError(ExceptionMessage(e) +
                         (back.isEmpty() ? QString() : QStringLiteral("; ") + back));
    }

    result.Success = true;
    result.Message = QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(ABackupFile);
    if (!result.SafetyBackupFile.isEmpty())
      result.Message +=
          QStringLiteral(" Kopia bezpieczeństwa poprzedniej bazy: %1.").arg(result.SafetyBackupFile);
    const QStringList left = aside.Remove();
    if (!left.isEmpty())
      result.Message += QStringLiteral(" Nie można usunąć plików poprzedniej bazy: %1.")
                            .arg(left.join(QStringLiteral(", ")));
  } catch (const std::exception& e) {
    result.Success = false;
    result.Message = QStringLiteral("Nie można odtworzyć bazy danych: ") + ExceptionMessage(e);
    dropRestoring();
  }
  return result;
}
