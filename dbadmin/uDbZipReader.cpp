#include "uDbZipReader.h"

#include "uAppText.h"
#include "uDbFileBackup.h"
#include "uDbFileBackupKit.h"
#include "uLogger.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

namespace DbFileBackupKit {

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

} // namespace DbFileBackupKit

using namespace DbFileBackupKit;

namespace {

bool IsEncryption(int ACode) {
  return ACode == ZIP_ER_NOPASSWD || ACode == ZIP_ER_WRONGPASSWD || ACode == ZIP_ER_ENCRNOTSUPP;
}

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

bool TDbFileBackup::ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                                    const QString& ATargetFile, std::unique_ptr<TDbWorkingFile>& ATarget,
                                    QString& AMessage) {
  AMessage.clear();
  try {
    const std::unique_ptr<TZipReader> zip = OpenBackupArchive(AArchive);
    ATarget = std::make_unique<TDbWorkingFile>(ATargetFile, DbFileMode(ADatabaseFile, 0600) & 0666);
    return ExtractInto(*zip, ADatabaseFile, *ATarget, AMessage);
  } catch (const TRefusal& refusal) {
    AMessage = refusal.Message;
    return false;
  }
}

bool TDbFileBackup::ExtractDatabase(const QString& AArchive, const QString& ADatabaseFile,
                                    const QString& ATargetFile, QString& AMessage) {
  std::unique_ptr<TDbWorkingFile> target;
  if (!ExtractDatabase(AArchive, ADatabaseFile, ATargetFile, target, AMessage))
    return false;
  target->Keep();
  return true;
}
