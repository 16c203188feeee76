#pragma once
// What every register window shares: running a register call with its
// outcome on the window's status line, and opening a printout.

#include <QByteArray>
#include <QString>

#include <functional>

class TAppCodeForm;

// Runs AProc under the wait cursor, restored however the call ends. Success
// puts ASuccessText (when not empty) on the window's status line; an error
// puts its message there in the error colour and gives false. The silent
// abort, exceptions of no known kind, and every exception when there is no
// window, pass on to the caller.
bool RunBdoCall(TAppCodeForm* AForm, const std::function<void()>& AProc, const QString& ASuccessText);

// The trimmed name with every character that file names may not hold (on any
// desktop the files may travel to) replaced by "_"; "BDO" when empty.
QString PrintoutFileName(const QString& AName);
// The user's private folder of printouts (0700), created when missing.
QString PrintoutFolder();
// Writes the printout as ".pdf" (PDF bytes) or ".html" into a new file of the
// printout folder named after AName (" (2)", " (3)", ... when the name is
// taken), and opens it in the desktop's default application. Raises
// EFileWriteError when the file cannot be written (nothing is left behind) and
// EBdoError when it cannot be opened. Gives the file's path.
QString OpenBdoDocument(const QString& AName, const QByteArray& ABytes);
