#pragma once
// The zip side of the backups: libzip's errors in the user's words. The
// reader of a backup's archive (its entries, the database among them, each
// read to its end and never past the size it declares) lies behind
// TDbFileBackup::IsArchiveOfDatabase and TDbFileBackup::ExtractDatabase.

#include <QString>

#include <zip.h>

namespace DbFileBackupKit {

// A libzip error in the user's words; the library's own (English) text goes
// to the log only.
QString ZipReason(const zip_error_t* AError, const QString& AFile);
QString ZipReason(int ACode, const QString& AFile);

} // namespace DbFileBackupKit
