#include "uAppShell.h"

#include <QDesktopServices>

std::function<bool(const QUrl& url)> ShellOpenHook = [](const QUrl& url) {
  return QDesktopServices::openUrl(url);
};

bool ShellOpenFile(const QString& fileName) {
  return ShellOpenHook && ShellOpenHook(QUrl::fromLocalFile(fileName));
}
