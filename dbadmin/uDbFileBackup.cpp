#include "uDbFileBackup.h"

#include "uAppClock.h"
#include "uAppFormat.h"
#include "uAppPaths.h"
#include "uAppText.h"
#include "uDatabase.h"
#include "uDbFileOps.h"
#include "uDbMigrations.h"
#include "uDbQuery.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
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

namespace {

const QByteArray SqliteHeader("SQLite format 3\0", 16);
const QStringList Companions = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
// The companions that carry data: "-shm" is rebuilt by SQLite.
const QStringList DataCompanions = {QStringLiteral("-wal"), QStringLiteral("-journal")};
constexpr qint64 CopyBlock = 1024 * 1024;
// Measured beside the zip tool's default level on a database image: level
// 3 takes about its time for a 2 % larger archive; libzip's default (9)
// made the whole backup 1.3 to 1.4 times as slow.
constexpr zip_uint32_t ArchiveDeflateLevel = 3;
// How long a backup waits for a database that other programs keep busy.
constexpr int BackupBusyWaitMs = 120000;

const QString InUseText = QStringLiteral(
    "Nie można podmienić pliku bazy - baza jest otwarta (zamknij program i połączenia z bazą, a "
    "następnie spróbuj ponownie)");
const QString AsideText =
    QStringLiteral("Nie można odłożyć bieżącej bazy na czas podmiany pliku - odtworzenie "
                   "przerwane, baza pozostała bez zmian");
const QString RunningText =
    QStringLiteral("Trwa już odtwarzanie tej bazy danych - poczekaj na jego zakończenie.");

QByteArray Native(const QString& AFile) { return QFile::encodeName(AFile); }

// Files kept by the working names of a restore; never taken as a backup.
const QString RestoringSuffix = QStringLiteral(".odtwarzana");
const QString AsideSuffix = QStringLiteral(".poprzednia");
// An aside copy (where the file system has no second links) until it is whole.
const QString CopyingSuffix = QStringLiteral(".kopiowana");
// The lock file of the database's restores.
const QString LockSuffix = QStringLiteral(".blokada");

bool IsEncryption(int ACode) {
  return ACode == ZIP_ER_NOPASSWD || ACode == ZIP_ER_WRONGPASSWD || ACode == ZIP_ER_ENCRNOTSUPP;
}

// A libzip error in the user's words; the library's own (English) text goes
// to the log only.
QString ZipReason(const zip_error_t* AError, const QString& AFile) {
  LogWarning(QStringLiteral("Archiwum ZIP %1: %2")
                 .arg(AFile, QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t*>(AError)))));
  const int code = zip_error_code_zip(AError);
  const int system = zip_error_system_type(AError) == ZIP_ET_SYS ? zip_error_code_system(AError) : 0;
  QString text;
  switch (code) {
  case ZIP_ER_NOZIP: text = QStringLiteral("plik nie jest archiwum ZIP albo jest ucięty"); break;
  case ZIP_ER_INCONS: text = QStringLiteral("niespójna struktura archiwum"); break;
  case ZIP_ER_EOF: text = QStringLiteral("nieoczekiwany koniec danych (plik jest ucięty)"); break;
  case ZIP_ER_CRC: text = QStringLiteral("niezgodna suma kontrolna CRC"); break;
  case ZIP_ER_ZLIB:
  case ZIP_ER_COMPRESSED_DATA: text = QStringLiteral("uszkodzone dane skompresowane"); break;
  case ZIP_ER_NOPASSWD:
  case ZIP_ER_WRONGPASSWD:
  case ZIP_ER_ENCRNOTSUPP: text = QStringLiteral("archiwum jest zaszyfrowane"); break;
  case ZIP_ER_COMPNOTSUPP: text = QStringLiteral("nieobsługiwana metoda kompresji"); break;
  case ZIP_ER_MULTIDISK: text = QStringLiteral("archiwum wieloczęściowe nie jest obsługiwane"); break;
  case ZIP_ER_MEMORY: text = QStringLiteral("brak pamięci"); break;
  case ZIP_ER_OPEN: text = QStringLiteral("nie można otworzyć pliku"); break;
  case ZIP_ER_READ: text = QStringLiteral("błąd odczytu"); break;
  case ZIP_ER_WRITE: text = QStringLiteral("błąd zapisu"); break;
  case ZIP_ER_SEEK: text = QStringLiteral("błąd pozycjonowania w pliku"); break;
  case ZIP_ER_CLOSE: text = QStringLiteral("nie można zamknąć pliku"); break;
  case ZIP_ER_TMPOPEN: text = QStringLiteral("nie można utworzyć pliku tymczasowego"); break;
  case ZIP_ER_RENAME: text = QStringLiteral("nie można zmienić nazwy pliku tymczasowego"); break;
  case ZIP_ER_REMOVE: text = QStringLiteral("nie można usunąć pliku"); break;
  case ZIP_ER_EXISTS: text = QStringLiteral("plik już istnieje"); break;
  case ZIP_ER_NOENT: text = QStringLiteral("nie znaleziono pliku"); break;
  default: text = QStringLiteral("błąd archiwum ZIP nr %1").arg(code); break;
  }
  if (system > 0)
    text += QStringLiteral(": ") + SystemErrorText(system);
  return text;
}

QString ZipReason(int ACode, const QString& AFile) {
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  const QString text = ZipReason(&error, AFile);
  zip_error_fini(&error);
  return text;
}

// A restore stopped with the message the user reads as it is: a refusal
// before anything changed, or a damaged archive.
struct TRefusal {
  QString Message;
};

TRefusal DamagedBy(const zip_error_t* AError, const QString& AFile) {
  const QString reason = ZipReason(AError, AFile);
  if (IsEncryption(zip_error_code_zip(AError)))
    return {QStringLiteral("Plik kopii jest zaszyfrowany hasłem - program odtwarza tylko kopie bez "
                           "hasła.")};
  return {QStringLiteral("Plik kopii jest uszkodzony: ") + reason};
}

TRefusal DamagedBy(int ACode, const QString& AFile) {
  zip_error_t error;
  zip_error_init_with_code(&error, ACode);
  const TRefusal damaged = DamagedBy(&error, AFile);
  zip_error_fini(&error);
  return damaged;
}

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

// The folder with its missing parents, each new one private (0700) like the
// files the backups put there.
void MakeFolder(const QString& AFolder) {
  errno = 0;
  if (AppPaths::EnsureFolder(AFolder, 0700))
    return;
  const int error = errno;
  const QFileInfo info(AFolder);
  const QString reason = info.exists() && !info.isDir() ? QStringLiteral("istnieje plik o tej nazwie.")
                                                        : SystemErrorText(error ? error : EIO);
  throw EDbFileError(QStringLiteral("Nie można utworzyć katalogu %1: %2").arg(AFolder, reason));
}

// The message of an error; a database engine's own words go to the log.
QString ReportedText(const std::exception& AError, const QString& AWhat) {
  if (const auto* database = dynamic_cast<const EDbError*>(&AError);
      database && !database->EngineText().isEmpty())
    LogWarning(QStringLiteral("%1: %2 (SQLite: %3)").arg(AWhat, database->Message(), database->EngineText()));
  return ExceptionMessage(AError);
}

struct TZipEntry {
  QString File;
  QString Name;
};

// Writes the archive under "<archive>.part" beside it, flushes it and renames
// it over the archive; on failure only the part is removed. The part is
// made private first: libzip's temporary file takes the mode of the file it
// replaces.
void WriteArchive(const QString& AArchive, const QList<TZipEntry>& AEntries) {
  MakeFolder(QFileInfo(AArchive).absolutePath());
  const QString part = AArchive + QStringLiteral(".part");
  DbDeleteIfExists(part);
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
    DbFileOps().Replace(part, AArchive);
    held.Keep();
  } catch (...) {
    if (archive)
      zip_discard(archive);
    throw;
  }
}

class TZipReader {
public:
  TZipReader(zip_t* AArchive, QString AFile) : FArchive(AArchive), FFile(std::move(AFile)) {}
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
  // The entry's uncompressed size as the archive records it, 0 when it does not.
  quint64 Size(zip_uint64_t AIndex) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    return zip_stat_index(FArchive, AIndex, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
  }

  // Whether the entry's first bytes are the SQLite header: only they are
  // read (a damaged or encrypted entry raises TRefusal).
  bool StartsWithHeader(zip_uint64_t AIndex) const {
    zip_file_t* entry = zip_fopen_index(FArchive, AIndex, 0);
    if (!entry)
      throw DamagedBy(zip_get_error(FArchive), FFile);
    QByteArray first(SqliteHeader.size(), Qt::Uninitialized);
    qint64 got = 0;
    while (got < first.size()) {
      const zip_int64_t count =
          zip_fread(entry, first.data() + got, static_cast<zip_uint64_t>(first.size() - got));
      if (count < 0) {
        const TRefusal damaged = DamagedBy(zip_file_get_error(entry), FFile);
        zip_fclose(entry);
        throw damaged;
      }
      if (count == 0)
        break;
      got += count;
    }
    zip_fclose(entry);
    return got == first.size() && first == SqliteHeader;
  }

  // Reads the entry to its very end (so that libzip checks its CRC) into the
  // working file; throws TRefusal when the data do not read back whole, and
  // as soon as more bytes come than the archive records for the entry, so
  // that no entry writes more than the free-space check allowed.
  void Extract(zip_uint64_t AIndex, TDbWorkingFile& ATarget) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(FArchive, AIndex, 0, &stat) != 0)
      throw DamagedBy(zip_get_error(FArchive), FFile);
    const TRefusal lying{QStringLiteral("Plik kopii jest uszkodzony: rozmiar pliku %1 różni się od "
                                        "zapisanego w archiwum")
                             .arg(Name(AIndex))};
    if (!(stat.valid & ZIP_STAT_SIZE))
      throw lying;
    const quint64 declared = stat.size;
    zip_file_t* entry = zip_fopen_index(FArchive, AIndex, 0);
    if (!entry)
      throw DamagedBy(zip_get_error(FArchive), FFile);
    std::optional<TRefusal> damage;
    try {
      QByteArray buffer(CopyBlock, Qt::Uninitialized);
      quint64 total = 0;
      for (;;) {
        // One byte past the declared size is enough to know it lies.
        const quint64 room = declared - total + 1;
        const zip_int64_t count =
            zip_fread(entry, buffer.data(), std::min<quint64>(room, static_cast<quint64>(buffer.size())));
        if (count < 0) {
          damage = DamagedBy(zip_file_get_error(entry), FFile);
          break;
        }
        if (count == 0)
          break;
        if (static_cast<quint64>(count) >= room) {
          damage = lying;
          break;
        }
        ATarget.Write(buffer.constData(), count);
        total += static_cast<quint64>(count);
      }
      if (!damage && total != declared)
        damage = lying;
    } catch (...) {
      zip_fclose(entry);
      throw;
    }
    const int closed = zip_fclose(entry);
    if (!damage && closed != 0)
      damage = DamagedBy(closed, FFile);
    if (damage)
      throw *damage;
  }

private:
  zip_t* FArchive;
  QString FFile;
};

std::unique_ptr<TZipReader> OpenZip(const QString& AArchive, QString& AError) {
  int code = 0;
  zip_t* archive = zip_open(Native(AArchive).constData(), ZIP_RDONLY, &code);
  if (!archive) {
    AError = ZipReason(code, AArchive);
    return nullptr;
  }
  return std::make_unique<TZipReader>(archive, AArchive);
}

// A backup holds the database and its journals, an archive made by hand a
// few files more: one of thousands of entries is no backup.
constexpr quint64 MaxBackupEntries = 1000;

void RefuseManyEntries(quint64 ACount) {
  if (ACount > MaxBackupEntries)
    throw TRefusal{QStringLiteral("Plik kopii nie jest kopią bazy danych: archiwum ZIP zawiera %1 plików, "
                                  "a kopia bazy - najwyżej kilka.")
                       .arg(ACount)};
}

// The number of entries the archive's end record declares, read without its
// central directory; 0 when the record cannot be read (libzip then says why).
quint64 DeclaredZipEntries(const QString& AArchive) {
  QFile file(AArchive);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  constexpr qint64 EndRecord = 22;
  const qint64 tail = std::min<qint64>(file.size(), EndRecord + 65535);
  if (!file.seek(file.size() - tail))
    return 0;
  const QByteArray data = file.read(tail);
  const qsizetype end = data.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0 || end + EndRecord > data.size())
    return 0;
  const quint16 count = qFromLittleEndian<quint16>(data.constData() + end + 10);
  if (count != 0xffff)
    return count;
  // Zip64: the locator just before the end record leads to the zip64 end
  // record, whose total count of entries lies 32 bytes in.
  if (end < 20 || data.mid(end - 20, 4) != QByteArray("PK\x06\x07", 4))
    return 0;
  if (!file.seek(static_cast<qint64>(qFromLittleEndian<quint64>(data.constData() + end - 20 + 8))))
    return 0;
  const QByteArray record = file.read(40);
  if (record.size() < 40 || !record.startsWith(QByteArray("PK\x06\x06", 4)))
    return 0;
  return qFromLittleEndian<quint64>(record.constData() + 32);
}

// The archive of a backup, opened for the restore: one that is no zip, or
// plainly no backup, is refused before libzip reads its central directory
// (for an archive of a hundred thousand entries that alone takes a while).
std::unique_ptr<TZipReader> OpenBackupArchive(const QString& AArchive) {
  RefuseManyEntries(DeclaredZipEntries(AArchive));
  QString error;
  std::unique_ptr<TZipReader> zip = OpenZip(AArchive, error);
  if (!zip)
    throw TRefusal{QStringLiteral("Plik kopii nie jest poprawnym archiwum ZIP: ") + error};
  return zip;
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

void Announce(const TDbMaintenanceProgress& AProgress, const QString& AText) {
  if (AProgress)
    AProgress(AText);
}

// The whole file into the working file.
void CopyFile(const QString& ASource, TDbWorkingFile& ATarget) {
  const int source = ::open(Native(ASource).constData(), O_RDONLY | O_CLOEXEC);
  if (source < 0)
    throw EDbFileError(
        QStringLiteral("Nie można otworzyć pliku %1: %2").arg(ASource, SystemErrorText(errno)));
  const auto closing = qScopeGuard([&] { ::close(source); });
  QByteArray buffer(CopyBlock, Qt::Uninitialized);
  for (;;) {
    const ssize_t read = ::read(source, buffer.data(), static_cast<size_t>(buffer.size()));
    if (read < 0 && errno == EINTR)
      continue;
    if (read < 0)
      throw EDbFileError(
          QStringLiteral("Nie można odczytać pliku %1: %2").arg(ASource, SystemErrorText(errno)));
    if (read == 0)
      break;
    ATarget.Write(buffer.constData(), read);
  }
}

// Both files hold the same bytes.
bool SameContent(const QString& A, const QString& B) {
  QFile a(A), b(B);
  if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
    return false;
  while (!a.atEnd()) {
    const QByteArray block = a.read(CopyBlock);
    if (block.isEmpty() || block != b.read(CopyBlock))
      return false;
  }
  return true;
}

void CheckFreeSpace(quint64 ASize, const QString& ATarget,
                    const QString& AWhat = QStringLiteral("baza z kopii"));

// The lock of one database's restores, across processes and within one: a
// file beside the database locked (flock) while the object holds it. The
// holder removes the file before it lets go; a run that locked a file
// removed meanwhile finds another file under the name and tries again.
class TRestoreLock {
public:
  explicit TRestoreLock(const QString& ADatabase) : FFile(ADatabase + LockSuffix) {}
  ~TRestoreLock() {
    if (FHandle < 0)
      return;
    ::unlink(Native(FFile).constData());
    ::close(FHandle);
  }
  TRestoreLock(const TRestoreLock&) = delete;
  TRestoreLock& operator=(const TRestoreLock&) = delete;

  // False when another run holds the lock; raises EDbFileError when the
  // lock file cannot be made.
  bool Take() {
    for (;;) {
      const int fd = ::open(Native(FFile).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0)
        throw EDbFileError(QStringLiteral("Nie można utworzyć pliku blokady odtwarzania %1: %2")
                               .arg(FFile, SystemErrorText(errno)));
      int locked;
      do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
      while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
          return false;
        throw EDbFileError(
            QStringLiteral("Nie można zablokować pliku %1: %2").arg(FFile, SystemErrorText(error)));
      }
      struct stat own {
      }, named{};
      if (::fstat(fd, &own) == 0 && ::lstat(Native(FFile).constData(), &named) == 0 &&
          own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
        FHandle = fd;
        return true;
      }
      ::close(fd);
    }
  }

private:
  QString FFile;
  int FHandle = -1;
};

// The database and its companions kept under one free aside name during the
// swap, and back. The database itself keeps its name all along: the aside
// name is a second link to it (a copy where the file system has no links),
// and the new file is renamed over it in one step.
class TAsideSet {
public:
  explicit TAsideSet(const QString& ADatabase) : FDatabase(ADatabase) {
    for (int n = 1;; ++n) {
      FBase = ADatabase + AsideSuffix;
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

  // Keeps the database under the aside name and moves its companions there;
  // on failure puts back what it moved and raises.
  void KeepAside() {
    try {
      try {
        DbFileOps().Link(FDatabase, FBase);
      } catch (const EDbFileError&) {
        // No second link on this file system: a copy, compared with the
        // database before it takes the aside name, so that a copy cut short
        // by a stop is never taken for the old database.
        DbDeleteIfExists(FBase);
        const QString copying = FBase + CopyingSuffix;
        DbDeleteIfExists(copying);
        CheckFreeSpace(static_cast<quint64>(QFileInfo(FDatabase).size()), copying,
                       QStringLiteral("kopia bieżącej bazy na czas podmiany"));
        TDbWorkingFile copy(copying, DbFileMode(FDatabase, 0600) & 0666);
        CopyFile(FDatabase, copy);
        DbFileOps().SyncFile(copying);
        if (!SameContent(FDatabase, copying))
          throw EDbFileError(QStringLiteral("kopia %1 różni się od pliku bazy").arg(copying));
        DbFileOps().Move(copying, FBase);
        copy.Keep();
      }
      FMoved.append(QString());
      for (const QString& suffix : Companions) {
        if (!DbFileExists(FDatabase + suffix))
          continue;
        DbFileOps().Move(FDatabase + suffix, FBase + suffix);
        FMoved.append(suffix);
      }
    } catch (...) {
      MoveBack();
      throw;
    }
  }

  // The database is still the old one: its companions come back and the
  // aside name goes. The failures, joined; empty when all came back.
  QString MoveBack() {
    QStringList failures;
    while (!FMoved.isEmpty()) {
      const QString suffix = FMoved.takeLast();
      try {
        if (suffix.isEmpty())
          DbFileOps().Remove(FBase);
        else
          DbFileOps().Move(FBase + suffix, FDatabase + suffix);
      } catch (const std::exception& e) {
        failures.append(ExceptionMessage(e));
      }
    }
    return failures.join(QStringLiteral("; "));
  }

  bool Kept() const { return !FMoved.isEmpty(); }

  // Removes what this run kept aside, the old database last, so that a
  // stop midway leaves a set the next start recognises; the names that stayed.
  QStringList Remove() {
    QStringList left;
    while (!FMoved.isEmpty()) {
      const QString file = FBase + FMoved.takeLast();
      try {
        DbFileOps().Remove(file);
      } catch (const std::exception&) {
        left.prepend(file);
      }
    }
    return left;
  }

private:
  QString FDatabase;
  QString FBase;
  QStringList FMoved;
};

// What restores of the database may have left beside it: the staged copy
// ("<db>.odtwarzana"), the sets kept aside by a swap ("<db>.poprzednia",
// "<db>.poprzednia.2", ...) and aside copies being made ("<aside>.kopiowana"),
// each with its companions; full names, sorted.
struct TRestoreLeftovers {
  QStringList Staged;
  // Each set's main name with the names of the set that exist.
  QMap<QString, QStringList> Sets;
  QStringList Copies;

  bool IsEmpty() const { return Staged.isEmpty() && Sets.isEmpty() && Copies.isEmpty(); }
  QStringList All() const {
    QStringList all = Staged + Copies;
    for (const QStringList& set : Sets)
      all += set;
    all.sort();
    return all;
  }
};

TRestoreLeftovers FindRestoreLeftovers(const QString& ADatabase) {
  const QFileInfo info(ADatabase);
  const QRegularExpression pattern(
      u'^' + QRegularExpression::escape(info.fileName()) + QStringLiteral("(") +
      QRegularExpression::escape(RestoringSuffix) + QStringLiteral("|") +
      QRegularExpression::escape(AsideSuffix) + QStringLiteral("(?:\\.[0-9]+)?(") +
      QRegularExpression::escape(CopyingSuffix) + QStringLiteral(")?)(-wal|-shm|-journal)?$"));
  TRestoreLeftovers found;
  DIR* folder = ::opendir(Native(info.absolutePath()).constData());
  if (!folder)
    return found;
  while (const dirent* entry = ::readdir(folder)) {
    const QString name = QFile::decodeName(entry->d_name);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
      continue;
    const QString file = info.absolutePath() + u'/' + name;
    if (match.captured(1) == RestoringSuffix)
      found.Staged.append(file);
    else if (match.hasCaptured(2))
      found.Copies.append(file);
    else
      found.Sets[info.absolutePath() + u'/' + info.fileName() + match.captured(1)].append(file);
  }
  ::closedir(folder);
  found.Staged.sort();
  found.Copies.sort();
  for (QStringList& set : found.Sets)
    set.sort();
  return found;
}

// Removes the files, companions before their main file.
void RemoveLeftovers(QStringList AFiles) {
  std::sort(AFiles.begin(), AFiles.end(), std::greater<>());
  for (const QString& file : std::as_const(AFiles))
    DbDeleteIfExists(file);
}

// Puts the companions kept under the aside name back beside the database
// where none of that kind is there; the database comes last.
void PutBack(const QString& AAside, const QString& ADatabase, bool AWithDatabase) {
  for (const QString& suffix : Companions)
    if (DbFileExists(AAside + suffix) && !DbFileExists(ADatabase + suffix))
      DbFileOps().Move(AAside + suffix, ADatabase + suffix);
  if (AWithDatabase)
    DbFileOps().Move(AAside, ADatabase);
}

// Working files of backups into this folder that a killed run left: the
// image ("<archive>.tmp" with its journal), the part ("<archive>.part") and
// libzip's temporary file of the part ("<archive>.part.XXXXXX"). A running
// backup holds its image and part (TDbWorkingFile); a file not held and not
// brand new has lost its run.
void RemoveStaleWorkingFiles(const QString& AFolder, const QString& ADatabaseFile) {
  static const QRegularExpression pattern(
      QStringLiteral("^(.+\\.zip)(\\.tmp|\\.part)(-journal|-wal|\\.[A-Za-z0-9]{6})?$"),
      QRegularExpression::CaseInsensitiveOption);
  constexpr time_t StaleAfterSeconds = 10;
  DIR* folder = ::opendir(Native(AFolder).constData());
  if (!folder)
    return;
  QStringList stale;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const QString name = QFile::decodeName(entry->d_name);
    const QRegularExpressionMatch match = pattern.match(name);
    QDateTime time;
    if (!match.hasMatch() || !TDbFileBackup::TryParseBackupTime(match.captured(1), ADatabaseFile, time))
      continue;
    const QString kind = match.captured(2).toLower();
    const QString extra = match.captured(3);
    if (!extra.isEmpty() && (kind == QStringLiteral(".tmp")) != extra.startsWith(u'-'))
      continue;
    const QString file = AFolder + u'/' + name;
    struct stat info {};
    if (::lstat(Native(file).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || now - info.st_mtime < StaleAfterSeconds ||
        DbWorkingFileHeld(AFolder + u'/' + match.captured(1) + match.captured(2)))
      continue;
    stale.append(file);
  }
  ::closedir(folder);
  QStringList removed;
  for (const QString& file : std::as_const(stale))
    IgnoreErrors([&] {
      DbFileOps().Remove(file);
      removed.append(QFileInfo(file).fileName());
    });
  if (!removed.isEmpty())
    LogInfo(QStringLiteral("Usunięto pozostałe pliki robocze przerwanej kopii bazy danych w katalogu "
                           "%1: %2.")
                .arg(AFolder, removed.join(QStringLiteral(", "))));
}

// A working name of a restore, or one of its companions.
bool IsWorkingName(const QString& AFile) {
  const QString name = QFileInfo(AFile).fileName();
  for (const QString& suffix : QStringList{QString()} + Companions)
    if (name.endsWith(RestoringSuffix + suffix, Qt::CaseInsensitive))
      return true;
  return false;
}

// Whether the database on the connection is one of this program's, made by
// no newer version of it: its version table records the log's module (the
// first of every program database) and only modules and steps the program
// knows, and the log's table is there. The refusal's text; empty when it is.
QString ProgramDatabaseProblem(TDbConnection& AConnection) {
  const QString foreign =
      QStringLiteral("Baza z kopii nie jest bazą danych tego programu - odtworzenie przerwane.");
  if (!TableExists(AConnection, QStringLiteral("wersja_bazy")))
    return foreign;
  QList<QPair<QString, int>> modules;
  TDbQuery query(AConnection, QStringLiteral("SELECT modul, MAX(wersja) FROM wersja_bazy GROUP BY modul"));
  for (query.Open(); !query.Eof(); query.Next())
    modules.append({TrimText(query.Field(0).AsText()), query.Field(1).AsInt32()});
  const bool hasLog = std::any_of(modules.begin(), modules.end(),
                                  [](const auto& module) { return SameText(module.first, u"Log"); });
  if (!hasLog || !TableExists(AConnection, QStringLiteral("dziennik")))
    return foreign;
  const TDbMigrator& migrator = TDbMigrator::Global();
  for (const auto& [module, version] : std::as_const(modules)) {
    const int known = migrator.LatestVersion(module);
    if (known == 0 || version > known)
      return known == 0 ? QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (nieznany moduł "
                                         "%1) - odtworzenie przerwane. Zaktualizuj program i spróbuj "
                                         "ponownie.")
                              .arg(module)
                        : QStringLiteral("Baza z kopii pochodzi z nowszej wersji programu (moduł %1 w "
                                         "wersji %2, ten program zna wersję %3) - odtworzenie przerwane. "
                                         "Zaktualizuj program i spróbuj ponownie.")
                              .arg(module)
                              .arg(version)
                              .arg(known);
  }
  return QString();
}

QString SizeText(qint64 ABytes) {
  constexpr double Kb = 1024.0, Mb = Kb * 1024.0, Gb = Mb * 1024.0;
  const double bytes = static_cast<double>(ABytes);
  if (bytes >= Gb)
    return FormatFixed(bytes / Gb, 1) + QStringLiteral(" GB");
  if (bytes >= Mb)
    return FormatFixed(bytes / Mb, 1) + QStringLiteral(" MB");
  return FormatFixed(bytes / Kb, 0) + QStringLiteral(" KB");
}

// Refuses, before anything is written, a file larger than the free space
// of the target's folder; AWhat names the file.
void CheckFreeSpace(quint64 ASize, const QString& ATarget, const QString& AWhat) {
  const QString folder = QFileInfo(ATarget).absolutePath();
  const qint64 free = DbFileOps().FreeSpace(folder);
  if (free >= 0 && ASize > static_cast<quint64>(free))
    throw TRefusal{QStringLiteral("Za mało miejsca na dysku: %1 zajmie %2, a w katalogu %3 "
                                  "wolne jest %4 - odtworzenie przerwane.")
                       .arg(AWhat, SizeText(static_cast<qint64>(ASize)), folder, SizeText(free))};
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
  WriteArchive(AArchive, entries);
}

namespace {

// The database of the archive into the working file (its "-wal" and
// "-journal" beside it when the archive holds them); false with the message
// when there is none. A damaged archive or an entry refused on its size
// raises TRefusal, write errors raise EDbFileError.
bool ExtractInto(const TZipReader& AZip, const QString& ADatabaseFile, TDbWorkingFile& ATarget,
                 QString& AMessage) {
  // This many candidates are tested for the SQLite header before the archive
  // is taken for one without a database.
  constexpr int MaxTestedCandidates = 32;
  // What libzip counts, should the end record have said less.
  const zip_uint64_t count = AZip.Count();
  RefuseManyEntries(count);
  // One pass over the names: the candidates in their order, and every
  // entry by its path for the companions.
  const QString name = QFileInfo(ADatabaseFile).fileName();
  QList<zip_uint64_t> candidates;
  QHash<QString, zip_uint64_t> byPath;
  for (zip_uint64_t i = 0; i < count; ++i) {
    const QString entry = AZip.Name(i);
    const QString path = EntryPath(entry).toCaseFolded();
    if (!byPath.contains(path))
      byPath.insert(path, i);
    if (EntryFileName(entry).compare(name, Qt::CaseInsensitive) == 0) {
      candidates.insert(0, i);
    } else if (!entry.endsWith(u'/')) {
      candidates.append(i);
    }
  }
  if (candidates.size() > MaxTestedCandidates)
    candidates.resize(MaxTestedCandidates);
  // The restored file takes the mode of the file it replaces.
  const unsigned mode = DbFileMode(ADatabaseFile, 0600) & 0666;
  for (zip_uint64_t candidate : std::as_const(candidates)) {
    if (!AZip.StartsWithHeader(candidate))
      continue;
    const QString path = EntryPath(AZip.Name(candidate));
    QList<QPair<zip_uint64_t, QString>> companions;
    quint64 size = AZip.Size(candidate);
    for (const QString& suffix : DataCompanions)
      if (const auto found = byPath.constFind((path + suffix).toCaseFolded()); found != byPath.cend()) {
        companions.append({found.value(), suffix});
        size += AZip.Size(found.value());
      }
    CheckFreeSpace(size, ATarget.Name());
    AZip.Extract(candidate, ATarget);
    for (const auto& [index, suffix] : std::as_const(companions)) {
      TDbWorkingFile companion(ATarget.Name() + suffix, mode);
      AZip.Extract(index, companion);
      companion.Keep();
    }
    return true;
  }
  AMessage = QStringLiteral("W archiwum kopii nie ma pliku bazy danych SQLite.");
  return false;
}

} // namespace

bool TDbFileBackup::ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                                    const QString& ATargetFile, QString& AMessage) {
  AMessage.clear();
  try {
    const std::unique_ptr<TZipReader> zip = OpenBackupArchive(AArchive);
    TDbWorkingFile target(ATargetFile, DbFileMode(ADatabaseFile, 0600) & 0666);
    if (!ExtractInto(*zip, ADatabaseFile, target, AMessage))
      return false;
    target.Keep();
    return true;
  } catch (const TRefusal& refusal) {
    AMessage = refusal.Message;
    return false;
  }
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
    RemoveStaleWorkingFiles(QFileInfo(AArchive).absolutePath(), database);
    RemoveWithCompanions(image);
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
      if (!IsSqliteFile(image))
        throw EDbFileError(QStringLiteral("obraz bazy nie jest plikiem bazy SQLite"));
      WriteArchive(AArchive, {{image, QFileInfo(database).fileName()}});
    }
    done = true;
  } catch (const std::exception& e) {
    AMessage = QStringLiteral("Nie można wykonać kopii bazy danych: ") +
               ReportedText(e, QStringLiteral("Kopia bazy danych %1").arg(database));
  }
  return done;
}

namespace {

// A SQLite file exactly as long as its header says it is: a copy cut short,
// or a file of another kind under an aside name, is never taken for the old
// database. A header whose page count is not known valid counts as not whole.
bool IsWholeSqliteFile(const QString& AFile) {
  QFile file(AFile);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  constexpr qsizetype HeaderSize = 100;
  const QByteArray header = file.read(HeaderSize);
  if (header.size() < HeaderSize || !header.startsWith(SqliteHeader))
    return false;
  quint32 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
  if (pageSize == 1)
    pageSize = 65536;
  const quint32 pages = qFromBigEndian<quint32>(header.constData() + 28);
  const bool countValid =
      qFromBigEndian<quint32>(header.constData() + 24) == qFromBigEndian<quint32>(header.constData() + 92);
  return pageSize >= 512 && (pageSize & (pageSize - 1)) == 0 && pages > 0 && countValid &&
         file.size() == static_cast<qint64>(pages) * pageSize;
}

// RecoverInterruptedRestore's work, under the restore lock.
QString TidyRestoreLeftovers(const QString& ADatabase) {
  const QString& database = ADatabase;
  const QString restoring = database + RestoringSuffix;
  // A restore that runs now holds its staged file for the whole run.
  if (DbWorkingFileHeld(restoring))
    return QString();
  TRestoreLeftovers left = FindRestoreLeftovers(database);
  if (left.IsEmpty())
    return QString();
  QString text;
  try {
    QString putBack;
    if (!DbFileExists(database) && DbFileExists(restoring)) {
      // The swap stopped before the staged file took the name, and the name
      // has been emptied since: the old database comes back, but only from
      // a set known whole (a second link, or a copy compared and renamed).
      QString newest;
      for (auto it = left.Sets.cbegin(); it != left.Sets.cend(); ++it)
        if (DbFileExists(it.key()) && IsWholeSqliteFile(it.key()) &&
            (newest.isEmpty() || QFileInfo(it.key()).lastModified() > QFileInfo(newest).lastModified()))
          newest = it.key();
      if (!newest.isEmpty()) {
        PutBack(newest, database, true);
        putBack = newest;
        left = FindRestoreLeftovers(database);
      }
    }
    if (!DbFileExists(database)) {
      // Nothing is put under the name from a set of a finished restore (its
      // data are older than the restored ones) or from a copy not known
      // whole: the start reports the missing file and names these.
      text = QStringLiteral("Nie znaleziono pliku bazy danych %1; pozostałe pliki odtworzenia bazy nie "
                            "zostały przywrócone: %2.")
                 .arg(database, left.All().join(QStringLiteral(", ")));
      LogWarning(text);
      return text;
    }
    const bool swapped = !DbFileExists(restoring);
    // Companions moved aside by a swap that never took place belong to the
    // database at the name: they come back beside it.
    if (!swapped || putBack.isEmpty())
      for (auto it = left.Sets.cbegin(); it != left.Sets.cend(); ++it)
        if (DbFileExists(it.key()) &&
            (DbSameFile(it.key(), database) || (!swapped && SameContent(it.key(), database)))) {
          PutBack(it.key(), database, false);
          left = FindRestoreLeftovers(database);
          break;
        }
    // Whatever is left is a leftover: a finished restore's old database is
    // in its safety archive, a stopped one left the database unchanged.
    const QStringList removed = left.All();
    RemoveLeftovers(removed);
    QStringList names;
    for (const QString& file : removed)
      names.append(QFileInfo(file).fileName());
    const QString files = names.join(QStringLiteral(", "));
    if (!putBack.isEmpty())
      text = QStringLiteral("Odtworzenie bazy danych %1 zostało przerwane w trakcie podmiany pliku - "
                            "przywrócono poprzednią bazę z pliku %2.")
                 .arg(database, putBack);
    else if (swapped)
      text = QStringLiteral("Odtworzenie bazy danych %1 zakończyło się przed usunięciem plików poprzedniej "
                            "bazy (jest ona w kopii bezpieczeństwa) - usunięto je: %2.")
                 .arg(database, files);
    else
      text = QStringLiteral("Odtworzenie bazy danych %1 zostało przerwane przed podmianą pliku - baza "
                            "pozostała bez zmian; usunięto pliki robocze: %2.")
                 .arg(database, files);
  } catch (const std::exception& e) {
    text = QStringLiteral("Nie można uporządkować plików przerwanego odtworzenia bazy danych %1: %2")
               .arg(database, ExceptionMessage(e));
    LogError(text);
    return text;
  }
  LogWarning(text);
  return text;
}

} // namespace

QString TDbFileBackup::RecoverInterruptedRestore(const QString& ADatabaseFile) {
  if (TrimText(ADatabaseFile).isEmpty())
    return QString();
  const QString database = QFileInfo(ADatabaseFile).absoluteFilePath();
  // A restore that runs now holds the lock for the whole run. Where no lock
  // file can be made, nothing of a restore can be tidied either: the work
  // below says why.
  TRestoreLock lock(database);
  try {
    if (!lock.Take())
      return QString();
  } catch (const std::exception&) {
  }
  return TidyRestoreLeftovers(database);
}

void TDbFileBackup::RemoveStaleBackupFiles(const QString& AFolder, const QString& ADatabaseFile) {
  if (!TrimText(AFolder).isEmpty() && !TrimText(ADatabaseFile).isEmpty())
    RemoveStaleWorkingFiles(AFolder, ADatabaseFile);
}

QString TDbFileBackup::MissingDatabaseNote(const QString& ADatabaseFile) {
  if (TrimText(ADatabaseFile).isEmpty())
    return QString();
  const QString database = QFileInfo(ADatabaseFile).absoluteFilePath();
  if (DbFileExists(database))
    return QString();
  const QStringList left = FindRestoreLeftovers(database).All();
  if (left.isEmpty())
    return QString();
  return QStringLiteral("W jego katalogu są pliki przerwanego odtworzenia bazy (%1) - program nie "
                        "przywraca ich sam, bo nie wiadomo, czy są kompletne i aktualne.")
      .arg(left.join(QStringLiteral(", ")));
}

namespace {

// One restore, in its phases: the request checked (nothing touched), the
// backup's database staged beside the database under its working name, the
// staged copy verified, the safety archive of the current file, and the swap.
// The working file removes itself unless the swap takes it; a phase stops
// the restore by raising TRefusal with the user's message, any other error
// becomes "Nie można odtworzyć bazy danych: " and its text.
class TDbRestore {
public:
  TDbRestore(const TDbConnectionParams& AParams, const QString& ABackupFile, const QString& ASafetyFolder,
             const TDbMaintenanceProgress& AProgress)
      : FParams(AParams), FDatabase(AParams.Database), FBackup(ABackupFile),
        FRestoring(AParams.Database + RestoringSuffix), FSafetyFolder(ASafetyFolder), FProgress(AProgress),
        FLock(AParams.Database) {}

  TDbRestoreResult Run() {
    try {
      CheckRequest();
      const std::unique_ptr<TDbWorkingFile> staged = Stage();
      Verify(*staged);
      SafetyCopy();
      Swap(*staged);
      FResult.Success = true;
      FResult.Message = QStringLiteral("Odtworzono bazę danych z kopii %1.").arg(FBackup);
      if (!FResult.SafetyBackupFile.isEmpty())
        FResult.Message +=
            QStringLiteral(" Kopia bezpieczeństwa poprzedniej bazy: %1.").arg(FResult.SafetyBackupFile);
      if (!FLeftAside.isEmpty())
        FResult.Message += QStringLiteral(" Nie można usunąć plików poprzedniej bazy: %1.")
                               .arg(FLeftAside.join(QStringLiteral(", ")));
    } catch (const TRefusal& refusal) {
      FResult.Success = false;
      FResult.Message = refusal.Message;
    } catch (const std::exception& e) {
      FResult.Success = false;
      FResult.Message = QStringLiteral("Nie można odtworzyć bazy danych: ") +
                        ReportedText(e, QStringLiteral("Odtworzenie bazy danych %1").arg(FDatabase));
    }
    return FResult;
  }

private:
  // Refusals before anything is touched.
  void CheckRequest() {
    if (!TDbFileBackup::IsSqlite(FParams.Provider))
      throw TRefusal{
          QStringLiteral("Odtworzenie pliku bazy: obsługiwane tylko dla bazy SQLite (wybrano: %1).")
              .arg(FParams.Provider)};
    if (TrimText(FDatabase).isEmpty())
      throw TRefusal{QStringLiteral("Nie podano pliku bazy danych do odtworzenia.")};
    if (TrimText(FBackup).isEmpty() || !QFileInfo(FBackup).isFile())
      throw TRefusal{QStringLiteral("Nie znaleziono pliku kopii %1.").arg(FBackup)};
    if (DbSameFile(FBackup, FDatabase))
      throw TRefusal{QStringLiteral("Wskazany plik kopii jest bieżącym plikiem bazy danych.")};
    // Held to the end: no other run checks, stages or tidies meanwhile.
    if (!QFileInfo(QFileInfo(FDatabase).absolutePath()).isDir())
      MakeFolder(QFileInfo(FDatabase).absolutePath());
    if (!FLock.Take())
      throw TRefusal{RunningText};
    // The restore deletes or moves these files before it reads the backup.
    if (IsWorkingName(FBackup) || DbSameFile(FBackup, FRestoring) ||
        FindRestoreLeftovers(FDatabase).All().contains(QFileInfo(FBackup).absoluteFilePath()))
      throw TRefusal{QStringLiteral("Plik %1 jest plikiem roboczym odtwarzania bazy i nie może być "
                                    "plikiem kopii.")
                         .arg(FBackup)};
    for (const QString& suffix : Companions)
      if (DbFileExists(FDatabase + suffix)
              ? DbSameFile(FBackup, FDatabase + suffix)
              : QFileInfo(FBackup).absoluteFilePath() == QFileInfo(FDatabase + suffix).absoluteFilePath())
        throw TRefusal{QStringLiteral("Plik %1 jest plikiem pomocniczym SQLite bieżącej bazy danych i nie "
                                      "może być plikiem kopii.")
                           .arg(FBackup)};
    // A run of an earlier version of the program holds only its staged file.
    if (DbWorkingFileHeld(FRestoring))
      throw TRefusal{RunningText};
    TidyRestoreLeftovers(QFileInfo(FDatabase).absoluteFilePath());
    // What a stopped restore left beside a missing database stays for the
    // user to look at: a new file under the name would have it removed.
    if (const QString note = TDbFileBackup::MissingDatabaseNote(FDatabase); !note.isEmpty())
      throw TRefusal{QStringLiteral("Nie znaleziono pliku bazy danych %1. ").arg(FDatabase) + note +
                     QStringLiteral(" Przenieś je albo usuń, a następnie spróbuj ponownie.")};
    RefuseWhileInUse();
  }

  void RefuseWhileInUse() const {
    if (DbFileExists(FDatabase) && TDbFileBackup::FileInUse(FDatabase))
      throw TRefusal{InUseText + u'.'};
  }

  // The backup's database under the working name, whole, flushed.
  std::unique_ptr<TDbWorkingFile> Stage() {
    MakeFolder(QFileInfo(FDatabase).absolutePath());
    // A "-wal" left by an earlier run would be replayed into the new copy.
    RemoveWithCompanions(FRestoring);
    RemoveStaleWorkingFiles(SafetyFolder(), FDatabase);
    Announce(FProgress, QStringLiteral("Rozpakowanie kopii %1...").arg(FBackup));
    const bool zip = QFileInfo(FBackup).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0;
    std::unique_ptr<TDbWorkingFile> staged;
    if (zip) {
      const std::unique_ptr<TZipReader> archive = OpenBackupArchive(FBackup);
      staged = std::make_unique<TDbWorkingFile>(FRestoring, RestoredMode());
      QString message;
      if (!ExtractInto(*archive, FDatabase, *staged, message))
        throw TRefusal{message};
    } else {
      if (!TDbFileBackup::IsSqliteFile(FBackup))
        throw TRefusal{QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")};
      CheckFreeSpace(static_cast<quint64>(QFileInfo(FBackup).size()), FRestoring);
      staged = std::make_unique<TDbWorkingFile>(FRestoring, RestoredMode());
      CopyFile(FBackup, *staged);
      if (!TDbFileBackup::IsSqliteFile(FRestoring))
        throw TRefusal{QStringLiteral("Plik kopii nie zawiera bazy danych SQLite.")};
    }
    return staged;
  }

  // The staged copy passes SQLite's quick check, holds its "-wal" pages in
  // the file and is a database of this program no newer than it.
  void Verify(const TDbWorkingFile& AStaged) {
    Announce(FProgress, QStringLiteral("Sprawdzanie bazy z kopii..."));
    QString problems, foreign;
    {
      const std::unique_ptr<TDbConnection> connection =
          TDbFileBackup::OpenConnection(FParams, AStaged.Name());
      problems = TDbFileBackup::QuickCheck(*connection);
      // The pages of an extracted "-wal" belong in the file before it is removed.
      if (problems.isEmpty()) {
        TDbQuery checkpoint(*connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        checkpoint.Open();
        if (!checkpoint.Eof() && checkpoint.Field(0).AsInt32() != 0)
          throw EDbFileError(
              QStringLiteral("nie można przenieść dziennika WAL do pliku %1").arg(AStaged.Name()));
        foreign = ProgramDatabaseProblem(*connection);
      }
    }
    for (const QString& suffix : Companions)
      DbDeleteIfExists(AStaged.Name() + suffix);
    if (!problems.isEmpty()) {
      // SQLite names the damage in its own words: they go to the log.
      LogWarning(QStringLiteral("Baza z kopii %1 nie przeszła sprawdzenia (PRAGMA quick_check): %2")
                     .arg(FBackup, problems));
      throw TRefusal{QStringLiteral("Baza z kopii jest uszkodzona - odtworzenie przerwane: SQLite wykrył "
                                    "błędy w jej strukturze (opis w dzienniku programu).")};
    }
    if (!foreign.isEmpty())
      throw TRefusal{foreign};
    DbFileOps().SyncFile(AStaged.Name());
  }

  // The current file with its companions into the safety archive.
  void SafetyCopy() {
    if (!DbFileExists(FDatabase))
      return;
    FResult.SafetyBackupFile = TDbFileBackup::BackupFileName(SafetyFolder(), FDatabase, AppClock::Now(),
                                                             QStringLiteral("przed_odtworzeniem"));
    Announce(
        FProgress,
        QStringLiteral("Kopia bezpieczeństwa bieżącej bazy do pliku %1...").arg(FResult.SafetyBackupFile));
    try {
      TDbFileBackup::ZipDatabaseFile(FResult.SafetyBackupFile, FDatabase);
    } catch (const std::exception& e) {
      FResult.SafetyBackupFile.clear();
      throw TRefusal{QStringLiteral("Nie wykonano kopii bieżącej bazy - odtworzenie przerwane. ") +
                     ReportedText(e, QStringLiteral("Kopia bezpieczeństwa bazy danych %1").arg(FDatabase))};
    }
  }

  // The staged file under the database's name in one rename, the old file
  // and its companions kept aside until then.
  void Swap(TDbWorkingFile& AStaged) {
    Announce(FProgress, QStringLiteral("Podmiana pliku bazy danych..."));
    // The safety copy took a while: a program may have opened the file since.
    RefuseWhileInUse();
    TAsideSet aside(FDatabase);
    if (DbFileExists(FDatabase)) {
      try {
        aside.KeepAside();
      } catch (const std::exception& e) {
        throw TRefusal{AsideText + QStringLiteral(": ") + ExceptionMessage(e)};
      }
    }
    try {
      for (const QString& suffix : Companions)
        if (DbFileExists(FDatabase + suffix))
          throw EDbFileError(
              QStringLiteral("plik %1 pojawił się w trakcie podmiany").arg(FDatabase + suffix));
      // One rename: the name holds the old database or the new one, never
      // neither; without an old one, nothing that appeared since is replaced.
      if (aside.Kept())
        DbFileOps().Replace(AStaged.Name(), FDatabase);
      else
        DbFileOps().Move(AStaged.Name(), FDatabase);
    } catch (const std::exception& e) {
      // A rename that took place and failed only to flush its folder is done.
      if (!AStaged.IsAt(FDatabase)) {
        const QString back = aside.MoveBack();
        throw EDbFileError(ExceptionMessage(e) + (back.isEmpty() ? QString() : QStringLiteral("; ") + back));
      }
    }
    AStaged.Keep();
    FLeftAside = aside.Remove();
  }

  unsigned RestoredMode() const { return DbFileMode(FDatabase, 0600) & 0666; }
  QString SafetyFolder() const { return TDbFileBackup::ResolveBackupDirectory(FSafetyFolder, FDatabase); }

  const TDbConnectionParams& FParams;
  const QString FDatabase;
  const QString FBackup;
  const QString FRestoring;
  const QString FSafetyFolder;
  const TDbMaintenanceProgress& FProgress;
  TDbRestoreResult FResult;
  QStringList FLeftAside;
  TRestoreLock FLock;
};

} // namespace

TDbRestoreResult TDbFileBackup::RestoreDatabase(const TDbConnectionParams& AParams,
                                                const QString& ABackupFile, const QString& ASafetyFolder,
                                                const TDbMaintenanceProgress& AProgress) {
  return TDbRestore(AParams, ABackupFile, ASafetyFolder, AProgress).Run();
}
