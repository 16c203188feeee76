/*
 * Runs outside tools and turns a folder into sorted text, so that a whole tree is compared as one
 * string. Entry sets the line format that Tree produces and ExpectedTree spells out by hand.
 * RunTool reports failures in the TRun it returns, and Describe turns that into text for a test's
 * message.
 */
#include "InstallTestKit.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace InstallTestKit {

// The mode is printed in octal, padded to four digits: 493 becomes "0755".
QString Entry(const QString& path, int mode) {
  return QStringLiteral("%1 %2").arg(path).arg(mode, 4, 8, QLatin1Char('0'));
}

QString TRun::Describe(const QString& command) const {
  // One arg call with all five texts replaces them in a single pass, so a "%1" inside a tool's
  // output stays as it is.
  return QStringLiteral("%1\n(finished: %2, exit code %3)\n--- stdout\n%4\n--- stderr\n%5")
      .arg(command, Finished ? QStringLiteral("yes") : QStringLiteral("no"), QString::number(Code), Out, Err);
}

TRun RunTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             const QString& folder) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!folder.isEmpty())
    process.setWorkingDirectory(folder);
  process.start(program, arguments);
  TRun run;
  // Up to 30 s to start and 120 s to finish; a failed start skips the second wait.
  run.Finished = process.waitForStarted(30000) && process.waitForFinished(120000);
  if (!run.Finished) {
    process.kill();
    process.waitForFinished(10000);
  }
  // A crashed or killed program gives -1, which differs from every normal exit code on Linux.
  run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = QString::fromUtf8(process.readAllStandardOutput());
  run.Err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString Tree(const QString& folder) {
  QStringList entries;
  const QDir root(folder);
  // Hidden and System bring in dot files and broken links, so stray ones show up in the
  // comparison.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    // lstat describes a link itself, not its target; the mask 07777 keeps the setuid, setgid and
    // sticky bits.
    const int mode = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    QString name = root.relativeFilePath(path);
    if (S_ISDIR(st.st_mode))
      name += QLatin1Char('/');
    entries.append(Entry(name, mode));
  }
  // The iterator promises no order, so sorting makes the text repeatable.
  entries.sort();
  return entries.join(QLatin1Char('\n'));
}

QString ExpectedTree() {
  // Not sorted here, so new lines must go where sort() would put them: a space comes before
  // letters, which places a folder above its contents.
  return QStringList{
      QStringLiteral("usr/ 0755"),
      QStringLiteral("usr/bin/ 0755"),
      QStringLiteral("usr/bin/Wastrix 0755"),
      QStringLiteral("usr/share/ 0755"),
      QStringLiteral("usr/share/applications/ 0755"),
      QStringLiteral("usr/share/applications/wastrix.desktop 0644"),
      QStringLiteral("usr/share/doc/ 0755"),
      QStringLiteral("usr/share/doc/wastrix/ 0755"),
      QStringLiteral("usr/share/doc/wastrix/changelog.gz 0644"),
      QStringLiteral("usr/share/doc/wastrix/copyright 0644"),
      QStringLiteral("usr/share/icons/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/128x128/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/128x128/apps/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/128x128/apps/wastrix.png 0644"),
      QStringLiteral("usr/share/icons/hicolor/scalable/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/scalable/apps/ 0755"),
      QStringLiteral("usr/share/icons/hicolor/scalable/apps/wastrix.svg 0644"),
      QStringLiteral("usr/share/man/ 0755"),
      QStringLiteral("usr/share/man/man1/ 0755"),
      QStringLiteral("usr/share/man/man1/Wastrix.1.gz 0644"),
  }
      .join(QLatin1Char('\n'));
}

QString DebianArchitecture() {
  // trimmed() drops the newline dpkg prints, which would otherwise end up in the package's file
  // name.
  return RunTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).Out.trimmed();
}

} // namespace InstallTestKit
