#pragma once
// Replacing a file so that readers see either the old or the whole new content:
// a unique temporary file in the target folder is written, flushed to disk and
// renamed over the target, then the folder itself is flushed. On any failure
// the old file is untouched and no temporary file is left; temporary files of
// the same target that a killed write left behind are removed by the next one.

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Raises EFileWriteError "Nie można zapisać pliku \"%s\": %s" on failure.
// `mode` is the permission of the new file.
void Write(const QString& fileName, const QByteArray& data, unsigned mode = 0600);

// The same without raising: false and the message in `error`.
bool TryWrite(const QString& fileName, const QByteArray& data, QString* error, unsigned mode = 0600);

// Removes what killed writes of the file and of its copies ("<file>.bak")
// left beside it, by the rule of the next write (unlocked and not brand new).
// The start calls it for the files it keeps, so that a crash loop that never
// reaches a save cannot fill the disk.
void RemoveStaleTemporaries(const QString& fileName);

// Renames `from` to `to` in one step unless `to` exists (also as a dangling
// link): 0, EEXIST when it does, or another error number. A file system
// without the kernel's flag for it gets a second link and the removal of the
// old name, which never replaces either.
int RenameNoReplace(const QString& from, const QString& to);
// That second way alone.
int LinkRenameNoReplace(const QString& from, const QString& to);

} // namespace AtomicFile
