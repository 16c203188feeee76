#pragma once
// Per-user settings in place of the registry under HKEY_CURRENT_USER: one INI
// file, "<user config folder>/Vid Arividur/Rejestr.ini", kept by QSettings.
// Key paths are written as the registry names them, with backslashes
// ("Software\\Vid Arividur\\Okna\\Wastrix\\TfrmLogin"); each backslash opens a
// group. Typed reads fall back to the default when the value is missing or is
// not of the asked type. Safe to call from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace AppSettings {

// The root of the program's own keys.
inline constexpr const char* ProgramRoot = "Software\\Vid Arividur";

QString FileName();

bool KeyExists(const QString& key);
bool ValueExists(const QString& key, const QString& name);

int ReadInteger(const QString& key, const QString& name, int fallback);
QString ReadString(const QString& key, const QString& name, const QString& fallback = QString());
bool ReadBool(const QString& key, const QString& name, bool fallback);
QByteArray ReadBinary(const QString& key, const QString& name);

void WriteInteger(const QString& key, const QString& name, int value);
void WriteString(const QString& key, const QString& name, const QString& value);
void WriteBool(const QString& key, const QString& name, bool value);
void WriteBinary(const QString& key, const QString& name, const QByteArray& value);
// The same, reporting whether the value reached the file: false when the file
// could not be written, and the value is then not kept in memory either.
bool TryWriteBinary(const QString& key, const QString& name, const QByteArray& value);

// Removes one value; a missing key or value is not an error.
void DeleteValue(const QString& key, const QString& name);
// Removes a key with all its values and sub-keys.
void DeleteKey(const QString& key);

QStringList SubKeys(const QString& key);
QStringList ValueNames(const QString& key);

// Writes pending changes to the file.
void Flush();

// Drops the cached file, so the next call reads it again (tests that change
// the file behind the program's back).
void Reset();

} // namespace AppSettings
