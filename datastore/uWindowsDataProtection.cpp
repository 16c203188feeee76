/*
 * Seals texts through the data protection layer and keeps the blobs in the per-user settings.
 * SaveText encodes a text as UTF-8, seals it with ProtectBytes and writes it; LoadText goes back
 * the same way through UnprotectBytes. Both directions use the same description and the value's
 * own entropy, so what was sealed with other entropy does not open, and LoadText then deletes it.
 */
#include "uWindowsDataProtection.h"

#include "uAppSettings.h"
#include "uDataProtection.h"
#include "uSecureBytes.h"

QByteArray ProtectBytes(const QByteArray& data, const QByteArray& entropy) {
  try {
    return DataProtection::Protect(data, QString::fromLatin1(DataProtectionDescription), entropy);
  } catch (const EDataProtection& e) {
    throw EWindowsDataProtection(QStringLiteral("Nie można zaszyfrować danych kontem Windows: ") +
                                 e.Message());
  }
}

bool UnprotectBytes(const QByteArray& protectedBytes, const QByteArray& entropy, QByteArray& plain) {
  // Overwritten before the clear, which by itself would release the old bytes as they are.
  ZeroByteArray(plain);
  plain.clear();
  if (protectedBytes.isEmpty())
    return false;
  return DataProtection::Unprotect(protectedBytes, QString::fromLatin1(DataProtectionDescription), entropy,
                                   plain);
}

TProtectedRegistryValue TProtectedRegistryValue::Make(const QString& AKey, const QString& AValueName,
                                                      const QByteArray& AEntropy) {
  TProtectedRegistryValue v;
  // One trailing backslash goes: "A\B\" is kept as "A\B".
  v.FKey = AKey.endsWith(QLatin1Char('\\')) ? AKey.chopped(1) : AKey;
  v.FValueName = AValueName;
  v.FEntropy = AEntropy;
  return v;
}

bool TProtectedRegistryValue::Exists() const { return AppSettings::ValueExists(FKey, FValueName); }

bool TProtectedRegistryValue::LoadText(QString& AText) const {
  AText.clear();
  if (!Exists())
    return false;
  // A value of another type reads as empty and is treated as unreadable.
  const QByteArray stored = AppSettings::ReadBinary(FKey, FValueName);
  QByteArray plain;
  const bool ok = UnprotectBytes(stored, FEntropy, plain);
  if (ok)
    AText = QString::fromUtf8(plain);
  // Wiped before the result is looked at, so both outcomes pass here.
  ZeroByteArray(plain);
  if (!ok) {
    // Unreadable for this user and entropy: drop it, so the next save starts clean.
    Clear();
    return false;
  }
  return true;
}

void TProtectedRegistryValue::SaveText(const QString& AText) const {
  QByteArray plain = AText.toUtf8();
  QByteArray sealed;
  try {
    sealed = ProtectBytes(plain, FEntropy);
  } catch (...) {
    // A failed sealing must not leave the readable bytes behind; the same error then goes on to
    // the caller.
    ZeroByteArray(plain);
    throw;
  }
  ZeroByteArray(plain);
  if (!AppSettings::TryWriteBinary(FKey, FValueName, sealed))
    throw EWindowsDataProtection(QStringLiteral("Nie można zapisać danych w rejestrze (%1).").arg(FKey));
}

void TProtectedRegistryValue::Clear() const { AppSettings::DeleteValue(FKey, FValueName); }
