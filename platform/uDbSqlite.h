#pragma once
// The SQLite back end (sqlite3 C API, UTF-8).
//
// Options: "SQLite.ForceCreateDatabase=True" creates a missing file;
// "SQLite.LockingMode" is lmNormal or lmExclusive; "SQLite.BusyTimeout" (in
// milliseconds) waits that long for a busy file, polling it often;
// "SQLite.UseUnicode" and "SQLite.Direct" change nothing (text is always
// UTF-8); other lines are ignored. Foreign keys are always enforced
// ("SQLite.ForeignKeys" cannot turn them off: the program's deletes rely on
// them) and every connection waits for a busy file, as several users of one
// computer share it.
//
// Values: date-times as text "yyyy-MM-dd HH:mm:ss.zzz", Booleans as 1 and 0.

#include "uDbBackend.h"

// How long a statement waits for a file another connection holds.
constexpr int SqliteBusyTimeoutMs = 5000;

std::unique_ptr<IDbBackend> CreateSqliteBackend();
