#pragma once
// SQL Server Compact 4.0 files (".sdf"). Connection lists made on Windows may
// name them, so the runtime questions are answered here as there: a private
// runtime folder beside the program, or an installed Compact. This system has
// no Compact provider: nothing is installed, and activating or creating
// answers that the libraries are missing.

#include <QString>
#include <QStringList>

// The files a private runtime folder must hold.
extern const char* const SqlCompactManifestFile; // "VYX.SqlCompact40.manifest"
extern const char* const SqlCompactProviderFile; // "sqlceoledb40.dll"

// Whether SQL Server Compact 4.0 is installed on this computer (never here).
bool SqlCompactInstalled();
// The private runtime folder: "SQLCompact/amd64" in the program's folder, or
// "Base/SQLCompact/amd64" in the program's folder or one of its seven nearest
// parents; empty when none holds both runtime files.
QString SqlCompactRuntimeFolder();
bool IsSqlCompactRuntimeFolder(const QString& folder);
// A private runtime folder exists or Compact is installed.
bool SqlCompactAvailable();
// Makes the Compact provider usable on the calling thread; false with the reason.
bool ActivateSqlCompact(QString& message);
// Creates a new empty database file; false with the reason.
bool CreateSqlCompactDatabase(const QString& fileName, QString& message, qint32 localeId = 1045);
// The option "SQL Server.Provider", or else "Provider", is "prCompact"
// (trimmed, without regard to case).
bool IsSqlCompactOptions(const QStringList& optionLines);
