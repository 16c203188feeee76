/*
 * Helpers for file work around a database and its companion files: deletion, folder creation,
 * copying, comparison and a free space check, plus the texts for errors and sizes. Failures leave
 * by two routes: file errors as EDbFileError, and a refusal worded for the user as TRefusal.
 * Deletions, writes and the space query go through DbFileOps(), so a replaced operations object
 * sees them, while reads do not.
 */
#include "uDbFileBackupKit.h"

#include "uAppFormat.h"
#include "uAppPaths.h"
#include "uAppText.h"
#include "uDbConnection.h"
#include "uLogger.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DbFileBackupKit {

// Swallows only what derives from std::exception; a TRefusal does not, so it still passes through
// to the caller.
void IgnoreErrors(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const std::exception&) {
  }
}

// Deletes the file first, then its companions; the first deletion that fails raises and leaves the
// later ones in place.
void RemoveWithCompanions(const QString& AFile) {
  DbDeleteIfExists(AFile);
  for (const QString& suffix : Companions)
    DbDeleteIfExists(AFile + suffix);
}

// The folder with its missing parents, each new one private (0700) like the
// files the backups put there.
void MakeFolder(const QString& AFolder) {
  // Cleared so that a failure which sets no errno is reported as EIO below and not with a stale
  // reason from an earlier call.
  errno = 0;
  if (AppPaths::EnsureFolder(AFolder, 0700))
    return;
  // Taken before QFileInfo asks the system again, which may overwrite errno.
  const int error = errno;
  const QFileInfo info(AFolder);
  const QString reason = info.exists() && !info.isDir() ? QStringLiteral("istnieje plik o tej nazwie.")
                                                        : SystemErrorText(error ? error : EIO);
  throw EDbFileError(QStringLiteral("Nie można utworzyć katalogu %1: %2").arg(AFolder, reason));
}

// The message of an error; a database engine's own words go to the log.
QString ReportedText(const std::exception& AError, const QString& AWhat) {
  // Only an EDbError carries engine text; the caller gets the plain message back either way, so
  // the log is the one place that keeps SQLite's words.
  if (const auto* database = dynamic_cast<const EDbError*>(&AError);
      database && !database->EngineText().isEmpty())
    LogWarning(QStringLiteral("%1: %2 (SQLite: %3)").arg(AWhat, database->Message(), database->EngineText()));
  return ExceptionMessage(AError);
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
  // Left uninitialized because each read fills it, and only the bytes that read reported are
  // written on.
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
    // An empty block before the end means that a read failed; that counts as different, so a true
    // result means every byte was compared. Two empty files skip the loop and are equal.
    if (block.isEmpty() || block != b.read(CopyBlock))
      return false;
  }
  return true;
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
  // A negative value means the free space is unknown, and the check then lets the file through.
  // That test must come before the cast, which would turn -1 into a huge number. A file exactly as
  // large as the free space passes.
  if (free >= 0 && ASize > static_cast<quint64>(free))
    throw TRefusal{QStringLiteral("Za mało miejsca na dysku: %1 zajmie %2, a w katalogu %3 "
                                  "wolne jest %4 - odtworzenie przerwane.")
                       .arg(AWhat, SizeText(static_cast<qint64>(ASize)), folder, SizeText(free))};
}

} // namespace DbFileBackupKit
