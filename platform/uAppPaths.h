#pragma once
// Where the program's files live.
//
// "Beside the program" is the folder of the executable when it is writable
// and not one of the system's under /usr, otherwise "<user config
// folder>/Vid Arividur/Wastrix". The connection list, the log and the
// installation settings live there.

#include <QString>

namespace AppPaths {

// The full path of the running program file.
QString ProgramFile();
QString ProgramFolder();
// The program file's name without folder and extension ("Wastrix").
QString ProgramBaseName();
// The folder beside the program (created when it is the fallback folder).
QString BesideProgramFolder();
// For a file the program writes: in the fallback folder when its own folder
// is not writable.
QString BesideProgram(const QString& fileName);
// A file the program keeps beside itself: the one in the program's folder when
// it lies there, even when that folder is not writable (a second file
// elsewhere would hide it); otherwise the file beside the program.
QString KeptBesideProgram(const QString& fileName);
// "<user config folder>/Vid Arividur": per-user files of the program.
QString UserConfigFolder();
// The folder shared by the users of this computer, in place of Common Documents.
QString CommonDocumentsFolder();

// Test seam: the path of the program file; empty restores the real one.
void SetProgramFileOverride(const QString& path);

// Creates a folder and its missing parents; new levels get the given mode.
bool EnsureFolder(const QString& path, unsigned mode = 0700);

} // namespace AppPaths
