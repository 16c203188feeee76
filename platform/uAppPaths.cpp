/*
 * Works out where the program's files belong, starting from the path of the executable or its
 * override. The program's own folder is used when it is writable and outside /usr; otherwise a
 * folder under the user's configuration is created and used. KeptBesideProgram looks for an
 * existing file first, so that choice applies only to files not yet there.
 */
#include "uAppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex gPathsMutex;
QString gProgramFileOverride;

bool FolderWritable(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  // Creating a file in a folder needs both write and search permission on it.
  return !path.isEmpty() && ::access(path.constData(), W_OK | X_OK) == 0;
}

// The system's programs under /usr are not for the program to write into,
// even when root runs it: what it left there would be found there by every
// other user (and could not be read by them), and outlive the package.
bool SystemProgramFolder(const QString& folder) {
  // Links are resolved first, so a link leading into /usr is recognised. The canonical path is
  // empty for a folder that does not exist, and the cleaned path is then used.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  const QString path = canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
  // The closing slash keeps a sibling such as "/usrdata" from matching.
  return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}
} // namespace

namespace AppPaths {

QString ProgramFile() {
  {
    QMutexLocker lock(&gPathsMutex);
    if (!gProgramFileOverride.isEmpty())
      return gProgramFileOverride;
  }
  // applicationFilePath needs an application object; before one exists the path comes from /proc.
  QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  if (path.isEmpty())
    path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return path;
}

QString ProgramFolder() { return QFileInfo(ProgramFile()).absolutePath(); }

QString ProgramBaseName() { return QFileInfo(ProgramFile()).completeBaseName(); }

QString BesideProgramFolder() {
  const QString folder = ProgramFolder();
  if (!SystemProgramFolder(folder) && FolderWritable(folder))
    return folder;
  const QString fallback = UserConfigFolder() + QStringLiteral("/Wastrix");
  EnsureFolder(fallback);
  return fallback;
}

QString BesideProgram(const QString& fileName) { return BesideProgramFolder() + QLatin1Char('/') + fileName; }

QString KeptBesideProgram(const QString& fileName) {
  const QFileInfo beside(ProgramFolder() + QLatin1Char('/') + fileName);
  // exists() follows links, so isSymLink() is needed to count a link whose target is missing as a
  // kept file.
  if (beside.exists() || beside.isSymLink())
    return beside.absoluteFilePath();
  return BesideProgram(fileName);
}

QString UserConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Vid Arividur");
}

QString CommonDocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void SetProgramFileOverride(const QString& path) {
  QMutexLocker lock(&gPathsMutex);
  gProgramFileOverride = path;
}

bool EnsureFolder(const QString& path, unsigned mode) {
  if (path.isEmpty())
    return false;
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QFileInfo info(clean);
  if (info.isDir())
    return true;
  if (info.exists())
    return false;
  const QString parent = info.absolutePath();
  // Parents are made first, by recursion; the root is its own parent, which ends the climb.
  if (parent != clean && !EnsureFolder(parent, mode))
    return false;
  const QByteArray native = QFile::encodeName(clean);
  // Another process may create the folder after the check above, so EEXIST is not a failure; the
  // last line confirms that what stands there is a folder.
  if (::mkdir(native.constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
    return false;
  return QFileInfo(clean).isDir();
}

} // namespace AppPaths
