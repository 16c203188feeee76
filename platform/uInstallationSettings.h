#pragma once
// The installation settings: "Wastrix_Instalacja.ini" beside the program
// (mode 0600). It holds the container secret, the initial administrator
// password, the register's hosts, the message service's address, token and
// public key, and the address of the SQL Server Express web installer.
//
// The container secret and the initial password are generated at first use
// and written back atomically; nothing secret is compiled into the program.
// A file that exists but cannot be read, or holds a damaged value, is
// reported and never overwritten.

#include "uAppError.h"
#include "uSecureBytes.h"

#include <QByteArray>
#include <QString>

WASTRIX_DECLARE_ERROR(EInstallationSettings, EAppError);

namespace InstallationSettings {

inline constexpr const char* FileBaseName = "Wastrix_Instalacja.ini";
inline constexpr const char* Section = "Instalacja";

// Key names in the file.
inline constexpr const char* KeyContainerSecret = "SekretKontenera";
inline constexpr const char* KeyInitialAdminPassword = "HasloPoczatkoweAdministratora";
inline constexpr const char* KeyBdoHostProduction = "BdoHostProdukcyjny";
inline constexpr const char* KeyBdoHostTest = "BdoHostTestowy";
inline constexpr const char* KeyMessageServiceUrl = "SerwisWiadomosciAdres";
inline constexpr const char* KeyMessageServiceToken = "SerwisWiadomosciToken";
inline constexpr const char* KeyMessagePublicKey = "SerwisWiadomosciKluczPubliczny";
inline constexpr const char* KeySqlExpressInstallerUrl = "SqlExpressInstalatorAdres";

// Full path of the file beside the program.
QString FileName();

// The 32-byte container secret; generated and stored when missing. The caller
// lets the buffer go as soon as the call that needs it returns.
TSecureBytes ContainerSecret();

// The initial password of the administrator "Admin" (at least 12 characters);
// generated and stored when missing.
QString InitialAdminPassword();

// The register's host for the production or the test environment: a host name,
// or an address with scheme ("http://127.0.0.1:8080" for the test servers).
QString BdoHost(bool testEnvironment);

QString MessageServiceUrl();
QString MessageServiceToken();
// 64 bytes (X and Y of a P-256 point) from hexadecimal text; empty when unset.
QByteArray MessagePublicKey();
QString SqlExpressInstallerUrl();

// A value as written in the file, empty when missing (no generation).
QString RawValue(const QString& key);
// Writes one value (atomically, 0600), keeping every other line.
void SetValue(const QString& key, const QString& value);

} // namespace InstallationSettings
