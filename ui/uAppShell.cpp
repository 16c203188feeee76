#include "uAppShell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {

// How long xdg-open's answer is awaited. A desktop's own opener hands the
// file on and ends at once; xdg-open's generic one runs the viewer and ends
// with it, so one still running has opened the file.
constexpr int OpenerAnswerMs = 5000;

// QDesktopServices counts a file opened once xdg-open started, though
// xdg-open ends with an error where no program for the file's type is known;
// so a local file goes to xdg-open here and its answer counts.
bool OpenWithOpener(const QString& AOpener, const QString& AFileName) {
  // The application keeps an opener that outlasts the wait until it ends.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(AOpener);
  process->setArguments({AFileName});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  if (!process->waitForFinished(OpenerAnswerMs))
    return true;
  return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

} // namespace

std::function<bool(const QUrl& url)> ShellOpenHook = [](const QUrl& url) {
  const QString opener =
      url.isLocalFile() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : QString();
  return opener.isEmpty() ? QDesktopServices::openUrl(url) : OpenWithOpener(opener, url.toLocalFile());
};

bool ShellOpenFile(const QString& fileName) {
  return ShellOpenHook && ShellOpenHook(QUrl::fromLocalFile(fileName));
}
