#pragma once
// Short texts kept in per-user settings (the registry under HKEY_CURRENT_USER)
// and protected for the current user account, so that only the same user on
// the same computer reads them back. The value holds the blob of the data
// protection layer for the UTF-8 bytes of the text.

#include "uAppError.h"

#include <QByteArray>
#include <QString>

WASTRIX_DECLARE_ERROR(EWindowsDataProtection, EAppError);

// The description sealed with every protected value.
inline constexpr const char* DataProtectionDescription = "Vid Arividur";

// Protects bytes for the current user; `entropy` must be given again to open
// them. Raises EWindowsDataProtection on failure.
QByteArray ProtectBytes(const QByteArray& data, const QByteArray& entropy);
// False, and `plain` empty, when the bytes are empty or cannot be opened with
// this user's key and `entropy`; never raises.
bool UnprotectBytes(const QByteArray& protectedBytes, const QByteArray& entropy, QByteArray& plain);

struct TProtectedRegistryValue {
  QString FKey; // below HKEY_CURRENT_USER, without a trailing backslash
  QString FValueName;
  QByteArray FEntropy; // empty: none

  static TProtectedRegistryValue Make(const QString& AKey, const QString& AValueName,
                                      const QByteArray& AEntropy);

  bool Exists() const;
  // False when the value is missing; a value that cannot be opened is
  // deleted and gives false too.
  bool LoadText(QString& AText) const;
  void SaveText(const QString& AText) const;
  // Deletes the value; the key stays.
  void Clear() const;
};
