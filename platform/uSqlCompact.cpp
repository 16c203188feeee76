/*
 * Answers whether a SQL Server Compact runtime lies near the program and refuses to activate or
 * create databases, as no provider can run on this system. SqlCompactRuntimeFolder searches the
 * disk, and SqlCompactAvailable reports its result, while ActivateSqlCompact depends on
 * SqlCompactInstalled alone. Refusals return false and put the reason in `message`.
 */
#include "uSqlCompact.h"

#include "uAppPaths.h"
#include "uAppText.h"
#include "uDbBackend.h"

#include <QDir>
#include <QFileInfo>

const char* const SqlCompactManifestFile = "VYX.SqlCompact40.manifest";
const char* const SqlCompactProviderFile = "sqlceoledb40.dll";

namespace {

// The runtime folder below a base folder, as "a/b/c" joins.
QString Below(const QString& base, std::initializer_list<const char*> parts) {
  QString path = base;
  for (const char* part : parts)
    path = QDir(path).filePath(QString::fromLatin1(part));
  return path;
}

QString MissingRuntimeMessage() {
  return QStringLiteral("Brak bibliotek SQL Server Compact 4.0 (katalog %1 obok programu) i SQL Server "
                        "Compact nie jest zainstalowany.")
      .arg(QDir::toNativeSeparators(QStringLiteral("SQLCompact/amd64")));
}

} // namespace

bool SqlCompactInstalled() {
  // The Compact OLE DB provider exists only on Windows.
  return false;
}

bool IsSqlCompactRuntimeFolder(const QString& folder) {
  if (folder.isEmpty())
    return false;
  // Both files must be there as regular files, so a partly copied folder is passed over.
  const QDir dir(folder);
  return QFileInfo(dir.filePath(QString::fromLatin1(SqlCompactManifestFile))).isFile() &&
         QFileInfo(dir.filePath(QString::fromLatin1(SqlCompactProviderFile))).isFile();
}

QString SqlCompactRuntimeFolder() {
  const QString programFolder = AppPaths::ProgramFolder();
  const QString beside = Below(programFolder, {"SQLCompact", "amd64"});
  if (IsSqlCompactRuntimeFolder(beside))
    return beside;
  QString folder = programFolder;
  // Level 0 is the program's folder itself, then up to seven parents follow. From /opt/app/bin the
  // bases tried are /opt/app/bin, /opt/app, /opt and /.
  for (int level = 0; level < 8 && !folder.isEmpty(); ++level) {
    const QString candidate = Below(folder, {"Base", "SQLCompact", "amd64"});
    if (IsSqlCompactRuntimeFolder(candidate))
      return candidate;
    const QString parent = QFileInfo(folder).absolutePath();
    // The root is its own parent, so without this check the remaining levels would test it again.
    if (parent.isEmpty() || parent == folder)
      break;
    folder = parent;
  }
  return {};
}

// True may mean just that a folder was found; ActivateSqlCompact can still refuse.
bool SqlCompactAvailable() { return !SqlCompactRuntimeFolder().isEmpty() || SqlCompactInstalled(); }

bool ActivateSqlCompact(QString& message) {
  message.clear();
  // A private runtime holds Windows libraries that cannot be loaded here, so
  // a folder found changes nothing: the provider is missing either way.
  if (SqlCompactInstalled())
    return true;
  message = MissingRuntimeMessage();
  return false;
}

bool CreateSqlCompactDatabase(const QString& fileName, QString& message, qint32 localeId) {
  Q_UNUSED(localeId);
  message.clear();
  // The name and an existing file are checked before the provider, so the user gets the more
  // specific reason first.
  if (TrimText(fileName).isEmpty()) {
    message = QStringLiteral("Podaj plik bazy danych SQL Server Compact.");
    return false;
  }
  if (QFileInfo::exists(fileName)) {
    message = QStringLiteral("Plik bazy danych %1 już istnieje.").arg(fileName);
    return false;
  }
  if (!ActivateSqlCompact(message))
    return false;
  // Only the Compact provider itself can write the file.
  message = MissingRuntimeMessage();
  return false;
}

bool IsSqlCompactOptions(const QStringList& optionLines) {
  TDbConnectSettings settings;
  // The provider name is set before Option() is asked, because the setting may be written with
  // that name as a prefix.
  settings.Provider = QStringLiteral("SQL Server");
  settings.Options = optionLines;
  return SameText(TrimText(settings.Option(u"Provider")), u"prCompact");
}
