#pragma once
// Who and where the program runs: computer name, login name and the
// "computer\user" account text that stands for the Windows account.

#include <QString>

namespace AppSystem {

// The host name of this computer.
QString ComputerName();
// The login name of the user running the program.
QString LoginName();
// "computer\user", in place of the Windows "domain\user".
QString AccountName();

// Test seams: a non-empty value replaces the real one; empty restores it.
void SetComputerNameOverride(const QString& name);
void SetLoginNameOverride(const QString& name);

} // namespace AppSystem
