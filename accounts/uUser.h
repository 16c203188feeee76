#pragma once
// Users, roles and rights, and the password hashes of unit uUser.
//
// Stored hash text: "pbkdf2-sha256$<count>$<Base64 salt>$<Base64 key>"; an
// older unsalted MD5 digest (32 hexadecimal digits) is still accepted.

#include "uAppError.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// The exception of the account units.
WASTRIX_DECLARE_ERROR(EUserError, EAppError);

// The iteration count of new hashes, 600,000; read at every use. Tests lower
// it before they start (each derivation is slow under the sanitizers).
std::uint32_t PasswordIterations();
void SetPasswordIterations(std::uint32_t iterations);
inline constexpr std::uint32_t DefaultPasswordIterations = 600000;
inline constexpr std::uint32_t PasswordMinIterations = 1000;
inline constexpr std::uint32_t PasswordMaxIterations = 10000000;
inline constexpr const char* PasswordHashScheme = "pbkdf2-sha256";

struct TPasswordHashParts {
  std::uint32_t Iterations = 0;
  QByteArray Salt;
  QByteArray Key;
};

// A new hash with 16 fresh random bytes of salt. Refuses an empty password:
// every new password goes through the password rule.
QString HashPassword(const QString& password);
QString FormatPasswordHash(const QString& password, const QByteArray& salt,
                           std::uint32_t iterations);
bool ParsePasswordHash(const QString& hash, TPasswordHashParts& parts);
bool VerifyPassword(const QString& password, const QString& storedHash);
bool IsValidPasswordHash(const QString& storedHash);
bool IsLegacyPasswordHash(const QString& storedHash);
bool PasswordNeedsRehash(const QString& storedHash);
// The rule for new passwords: not empty.
bool ValidatePassword(const QString& password, QString& message);
QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt,
                             std::uint32_t iterations);
QString LegacyPasswordHash(const QString& password);
bool SameBytes(const QByteArray& a, const QByteArray& b);
