#pragma once
// What the backups of a SQLite file, its restore and the tidying of what a
// stopped restore left share: the file's header and companions, the working
// names beside the database, the refusal that stops a restore with the
// user's message, and small file helpers.

#include "uDbFileOps.h"
#include "uDbMaintenance.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace DbFileBackupKit {

inline const QByteArray SqliteHeader("SQLite format 3\0", 16);
inline const QStringList Companions = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                       QStringLiteral("-journal")};
// The companions that carry data: "-shm" is rebuilt by SQLite.
inline const QStringList DataCompanions = {QStringLiteral("-wal"), QStringLiteral("-journal")};
constexpr qint64 CopyBlock = 1024 * 1024;

// Files kept by the working names of a restore; never taken as a backup.
inline const QString RestoringSuffix = QStringLiteral(".odtwarzana");
inline const QString AsideSuffix = QStringLiteral(".poprzednia");
// An aside copy (where the file system has no second links) until it is whole.
inline const QString CopyingSuffix = QStringLiteral(".kopiowana");
// The lock file of the database's restores.
inline const QString LockSuffix = QStringLiteral(".blokada");

inline QByteArray Native(const QString& AFile) { return QFile::encodeName(AFile); }

// A restore stopped with the message the user reads as it is: a refusal
// before anything changed, or a damaged archive.
struct TRefusal {
  QString Message;
};

void IgnoreErrors(const std::function<void()>& AWork);
void RemoveWithCompanions(const QString& AFile);
// The folder with its missing parents, each new one private (0700).
void MakeFolder(const QString& AFolder);
// The message of an error; a database engine's own words go to the log.
QString ReportedText(const std::exception& AError, const QString& AWhat);
void Announce(const TDbMaintenanceProgress& AProgress, const QString& AText);
// The whole file into the working file.
void CopyFile(const QString& ASource, TDbWorkingFile& ATarget);
// Both files hold the same bytes.
bool SameContent(const QString& A, const QString& B);
QString SizeText(qint64 ABytes);
// Refuses, before anything is written, a file larger than the free space
// of the target's folder; AWhat names the file.
void CheckFreeSpace(quint64 ASize, const QString& ATarget,
                    const QString& AWhat = QStringLiteral("baza z kopii"));

} // namespace DbFileBackupKit
