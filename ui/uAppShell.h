#pragma once
// Opening a file or address in the desktop's default application (the shell's
// "open"). Tests replace the hook so that nothing is started.

#include <QString>
#include <QUrl>

#include <functional>

// Opens the address; false when the desktop could not open it. A local file
// goes to xdg-open, whose answer says whether a program for it was found.
extern std::function<bool(const QUrl& url)> ShellOpenHook;

// A local file through ShellOpenHook.
bool ShellOpenFile(const QString& fileName);
