#include "uDbRestoreLeftovers.h"

#include "uAppText.h"
#include "uDbFileBackup.h"
#include "uLogger.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DbFileBackupKit {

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

namespace {

// "<archive>.tmp" (with its journal), "<archive>.part", libzip's temporary
// file of the part ("<archive>.part.XXXXXX") and the archive's lock.
const QRegularExpression& BackupWorkingPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^(.+\\.zip)(\\.tmp(?:-journal|-wal|-shm)?|\\.part(?:\\.[A-Za-z0-9]{6})?|") +
          QRegularExpression::escape(LockSuffix) + QStringLiteral(")$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

} // namespace

bool IsBackupWorkingName(const QString& AFile) {
  return BackupWorkingPattern().match(QFileInfo(AFile).fileName()).hasMatch();
}

QString ArchiveLockName(const QString& AArchive) { return AArchive + LockSuffix; }

// A backup holds the lock of its archive's name while any working file of
// that archive exists, so a working file whose archive nobody holds has lost
// its run, however new it is. The lock of each such archive is taken for the
// removal, so that no backup starts into that name meanwhile; a file a
// running backup of an earlier version holds itself stays too.
void RemoveStaleWorkingFiles(const QString& AFolder, const QString& ADatabaseFile,
                             const QString& AHeldArchive) {
  DIR* folder = ::opendir(Native(AFolder).constData());
  if (!folder)
    return;
  QMap<QString, QStringList> byArchive;
  while (const dirent* entry = ::readdir(folder)) {
    const QString name = QFile::decodeName(entry->d_name);
    const QRegularExpressionMatch match = BackupWorkingPattern().match(name);
    QDateTime time;
    if (!match.hasMatch() || !TDbFileBackup::TryParseBackupTime(match.captured(1), ADatabaseFile, time))
      continue;
    byArchive[AFolder + u'/' + match.captured(1)].append(AFolder + u'/' + name);
  }
  ::closedir(folder);
  const QString held = AHeldArchive.isEmpty() ? QString() : QFileInfo(AHeldArchive).absoluteFilePath();
  QStringList removed;
  for (auto it = byArchive.cbegin(); it != byArchive.cend(); ++it) {
    const bool ours = !held.isEmpty() && QFileInfo(it.key()).absoluteFilePath() == held;
    TFileLock lock(ArchiveLockName(it.key()));
    try {
      if (!ours && !lock.TryTake(0))
        continue;
    } catch (const std::exception&) {
      continue;
    }
    for (const QString& file : it.value()) {
      struct stat info {};
      if (file == lock.FileName() || ::lstat(Native(file).constData(), &info) != 0 ||
          !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        continue;
      // libzip's file belongs to the part, the journal to the image.
      const QRegularExpressionMatch match = BackupWorkingPattern().match(QFileInfo(file).fileName());
      const QString kind = match.captured(2).section(u'-', 0, 0);
      const QString owner =
          it.key() + (kind.startsWith(QStringLiteral(".part"), Qt::CaseInsensitive) ? kind.left(5) : kind);
      if (DbWorkingFileHeld(owner) || DbWorkingFileHeld(file))
        continue;
      IgnoreErrors([&] {
        DbFileOps().Remove(file);
        removed.append(QFileInfo(file).fileName());
      });
    }
    // A lock file a killed backup left goes with the lock taken over (see TFileLock).
    if (!ours && it.value().contains(lock.FileName())) {
      lock.Release();
      if (!DbFileExists(lock.FileName()))
        removed.append(QFileInfo(lock.FileName()).fileName());
    }
  }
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

namespace {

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

} // namespace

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

} // namespace DbFileBackupKit

using namespace DbFileBackupKit;

QString TDbFileBackup::RecoverInterruptedRestore(const QString& ADatabaseFile) {
  if (TrimText(ADatabaseFile).isEmpty())
    return QString();
  const QString database = QFileInfo(ADatabaseFile).absoluteFilePath();
  // A restore that runs now holds the lock for the whole run. Where no lock
  // file can be made, nothing of a restore can be tidied either: the work
  // below says why.
  TFileLock lock(RestoreLockName(database));
  try {
    if (!lock.TryTake())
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
