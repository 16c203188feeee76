#pragma once
// The program's log: every entry goes to the file "Wastrix.log" beside the
// program and, once the database is up to date, into its table "dziennik".
// Any thread may log; nothing is ever raised to the caller: a failure shows
// in the result and in LogLastError.
//
// The database connection belongs to the thread that set LogConnection. Only
// that thread writes to the table: entries wait in order in a queue that the
// connection's thread writes at the end of its current event-loop turn (or
// at its next log call once many have gathered), in one transaction, and never
// while a transaction of its own is open on the connection.

#include <QDateTime>
#include <QString>

class TDbConnection;

enum class TLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// "DIAGNOSTYKA", "INFORMACJA", "OSTRZEŻENIE", "BŁĄD".
QString LogLevelName(TLogLevel level);

struct TLogSettings {
  // Folder of the file; empty: beside the program.
  QString LogFolder;
  // Not empty: "_" and the suffix before ".log".
  QString LogFileSuffix;
  QString LogTableName = QStringLiteral("dziennik");
  // A write that would pass this size first moves the file aside.
  qint64 LogMaxFileSize = 104857600;
  TLogLevel LogMinLevel = TLogLevel::Debug;
  bool LogToFile = true;
  // Works only while LogConnection is set.
  bool LogToDatabase = true;
  // Borrowed: the log never opens, closes or frees it.
  TDbConnection* LogConnection = nullptr;
};

TLogSettings LogSettings();
// A new LogConnection becomes the table's connection on the calling thread;
// entries still waiting for the previous one are written first when that can
// be done here, else left to the file alone.
void SetLogSettings(const TLogSettings& settings);
void SetLogConnection(TDbConnection* connection);
void SetLogToDatabase(bool on);

// Read once: the program file's name without folder and extension, the
// computer's name and the user's login name, as the table stores them.
QString LogProgramName();
QString LogComputerName();
QString LogUserName();

// The reasons of the failures of the most recent call, joined by CR LF.
QString LogLastError();
// The log file of the current settings.
QString LogFileName();

// False when a sink failed (the reasons are then in LogLastError).
bool WriteLog(TLogLevel level, const QString& text);
bool LogInfo(const QString& text);
bool LogWarning(const QString& text);
bool LogError(const QString& text);

// Writes the waiting entries now; does nothing off the connection's thread or
// inside its open transaction.
void FlushLogQueue();
