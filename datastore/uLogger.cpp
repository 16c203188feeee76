#include "uLogger.h"

#include "uAppClock.h"
#include "uAppError.h"
#include "uAppPaths.h"
#include "uAppSystem.h"
#include "uAppText.h"
#include "uAtomicFile.h"
#include "uDbQuery.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int FileAttempts = 6;
constexpr auto FileAttemptPause = std::chrono::milliseconds(250);
// After a line the file refused for any reason but another writer's lock,
// the file rests this long: a full disk or a file of another account would
// otherwise cost every caller the same failure again.
constexpr qint64 FilePauseAfterFailureSeconds = 30;
// Entries written in one transaction at most; reaching it writes at once.
constexpr std::size_t BatchLimit = 500;
constexpr int TransactionRetryMs = 100;

WASTRIX_DECLARE_ERROR(ELogFileError, EAppError);
// Another program writes the file just now: worth another attempt.
WASTRIX_DECLARE_ERROR(ELogFileBusy, ELogFileError);

struct TLogEntry {
  QDateTime Time;
  TLogLevel Level;
  QString Text;
};

// Read once: they do not change while the program runs.
struct TLogIdentity {
  QString Program = AppPaths::ProgramBaseName();
  QString Computer = AppSystem::ComputerName();
  QString User = AppSystem::LoginName();
};

const TLogIdentity& Identity() {
  static const TLogIdentity identity;
  return identity;
}

struct TLogState {
  std::mutex Lock;
  TLogSettings Settings;
  QString LastError;
  // The table's side, touched on the connection's thread only (under Lock).
  QThread* Owner = nullptr;
  std::unique_ptr<QObject> Flusher; // lives on Owner, receives the queued writes
  bool FlushPosted = false;
  bool RetryPosted = false;
  std::deque<TLogEntry> Queue;
  std::unique_ptr<TDbQuery> Insert;
  QString InsertTable;
  // The file that last failed, the reason and until when it rests.
  QString FailedFile;
  QString FailedReason;
  QDateTime FileRestsUntil;
};

TLogState& State() {
  static TLogState state;
  return state;
}

void AddReason(TLogState& state, const QString& reason) {
  if (state.LastError.isEmpty())
    state.LastError = reason;
  else
    state.LastError += QStringLiteral("\r\n") + reason;
}

QString FileNameOf(const TLogSettings& settings) {
  const QString folder = settings.LogFolder.isEmpty() ? AppPaths::BesideProgramFolder() : settings.LogFolder;
  QString name = Identity().Program;
  if (!settings.LogFileSuffix.isEmpty())
    name += QLatin1Char('_') + settings.LogFileSuffix;
  return QDir(folder).filePath(name + QStringLiteral(".log"));
}

QByteArray LineOf(const TLogEntry& entry) {
  return (entry.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" [") +
          LogLevelName(entry.Level) + QStringLiteral("] ") + entry.Text + QStringLiteral("\r\n"))
      .toUtf8();
}

void MoveAsideWhenFull(const QString& fileName, qint64 bytes, qint64 limit) {
  const QFileInfo info(fileName);
  if (!info.exists() || info.size() == 0 || info.size() + bytes <= limit)
    return;
  const QString stem = QDir(info.absolutePath()).filePath(info.completeBaseName()) + QLatin1Char('_') +
                       AppClock::Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int counter = 0;; ++counter) {
    const QString target =
        counter == 0 ? stem + QStringLiteral(".log") : QStringLiteral("%1-%2.log").arg(stem).arg(counter);
    const int error = AtomicFile::RenameNoReplace(fileName, target);
    if (error == 0)
      return;
    if (error != EEXIST)
      throw ELogFileError(QStringLiteral("Nie można utworzyć kopii pliku logu \"%1\": %2")
                              .arg(target, SystemErrorText(error)));
  }
}

// One attempt: the folder, the move aside, then the line appended under an
// exclusive lock, so that another program writing the file makes us retry.
void AppendToFile(const QString& fileName, const QByteArray& line, qint64 limit) {
  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QFileInfo(folder).isDir() && !AppPaths::EnsureFolder(folder))
    throw ELogFileError(QStringLiteral("Nie można utworzyć katalogu \"%1\".").arg(folder));
  MoveAsideWhenFull(fileName, line.size(), limit);
  const int fd =
      ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    throw ELogFileError(
        QStringLiteral("Nie można otworzyć pliku \"%1\": %2").arg(fileName, SystemErrorText(errno)));
  const auto fail = [&](const QString& what) {
    const int error = errno;
    ::close(fd);
    throw ELogFileError(what.arg(fileName, SystemErrorText(error)));
  };
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      ::close(fd);
      throw ELogFileBusy(QStringLiteral("Plik \"%1\" jest zapisywany przez inny program.").arg(fileName));
    }
    fail(QStringLiteral("Nie można zablokować pliku \"%1\": %2"));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    fail(QStringLiteral("Nie można odczytać rozmiaru pliku \"%1\": %2"));
  QByteArray data = line;
  if (st.st_size == 0)
    data.prepend("\xEF\xBB\xBF");
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail(QStringLiteral("Nie można zapisać pliku \"%1\": %2"));
    }
    done += n;
  }
  if (::close(fd) != 0)
    throw ELogFileError(
        QStringLiteral("Nie można zapisać pliku \"%1\": %2").arg(fileName, SystemErrorText(errno)));
}

bool WriteToFile(TLogState& state, const QByteArray& line) {
  const QString fileName = FileNameOf(state.Settings);
  const QDateTime now = AppClock::Now();
  if (fileName == state.FailedFile && now < state.FileRestsUntil) {
    AddReason(state, QStringLiteral("Plik logu \"%1\": zapis wstrzymany do %2 po błędzie. %3")
                         .arg(fileName, state.FileRestsUntil.toString(QStringLiteral("HH:mm:ss")),
                              state.FailedReason));
    return false;
  }
  QString reason;
  for (int attempt = 0; attempt < FileAttempts; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(FileAttemptPause);
    try {
      AppendToFile(fileName, line, state.Settings.LogMaxFileSize);
      state.FailedFile.clear();
      return true;
    } catch (const ELogFileBusy& e) {
      reason = e.Message();
    } catch (const std::exception& e) {
      // Waiting does not mend a missing folder, a full disk or a refused
      // access: the caller goes on at once.
      state.FailedFile = fileName;
      state.FailedReason = ExceptionMessage(e);
      state.FileRestsUntil = now.addSecs(FilePauseAfterFailureSeconds);
      AddReason(state, QStringLiteral("Plik logu \"%1\": %2").arg(fileName, state.FailedReason));
      return false;
    }
  }
  // A lock another program keeps is no shorter wait for the next line: it
  // rests like any other failure.
  state.FailedFile = fileName;
  state.FailedReason = reason;
  state.FileRestsUntil = now.addSecs(FilePauseAfterFailureSeconds);
  AddReason(state, QStringLiteral("Plik logu \"%1\": zapis przerwany po %2 powtórzeniach. %3")
                       .arg(fileName, QString::number(FileAttempts - 1), reason));
  return false;
}

// Letters, digits, "_" and "." (a schema prefix), not starting with a digit or ".".
bool IsPlainTableName(const QString& name) {
  if (name.isEmpty())
    return false;
  const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(name[0].unicode()) && name[0] != u'_')
    return false;
  for (QChar c : name)
    if (!letter(c.unicode()) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'.')
      return false;
  return true;
}

void InsertEntry(TLogState& state, TDbConnection& connection, const TLogEntry& entry) {
  const QString& table = state.Settings.LogTableName;
  if (!state.Insert || state.InsertTable != table || state.Insert->Connection() != &connection) {
    state.Insert = std::make_unique<TDbQuery>(
        connection, QStringLiteral("INSERT INTO %1 (czas, poziom, program, komputer, "
                                   "uzytkownik_windows, tresc) VALUES (:czas, :poziom, :program, "
                                   ":komputer, :uzytkownik_windows, :tresc)")
                        .arg(table));
    state.InsertTable = table;
  }
  TDbQuery& insert = *state.Insert;
  insert.SetParam(u"czas", entry.Time);
  insert.SetParam(u"poziom", LogLevelName(entry.Level));
  insert.SetParam(u"program", Identity().Program);
  insert.SetParam(u"komputer", Identity().Computer);
  insert.SetParam(u"uzytkownik_windows", Identity().User);
  insert.SetParam(u"tresc", entry.Text);
  insert.ExecSQL();
}

void PostRetry(TLogState& state);

// Writes the waiting entries in order, on the connection's thread, outside any
// transaction: several in one transaction; when that fails, one by one, so
// that one bad entry costs only itself.
bool WriteQueue(TLogState& state) {
  TDbConnection* connection = state.Settings.LogConnection;
  if (state.Queue.empty() || !connection || QThread::currentThread() != state.Owner)
    return true;
  if (!connection->Connected()) {
    state.Queue.clear();
    AddReason(state, QStringLiteral("Baza danych: brak połączenia."));
    return false;
  }
  if (connection->InTransaction()) {
    PostRetry(state);
    return true;
  }
  std::deque<TLogEntry> entries;
  entries.swap(state.Queue);
  if (entries.size() > 1) {
    try {
      connection->RunInTransaction([&] {
        for (const TLogEntry& entry : entries)
          InsertEntry(state, *connection, entry);
      });
      return true;
    } catch (const std::exception&) {
      // The entries are written one by one below, or fail there.
    }
  }
  bool ok = true;
  for (const TLogEntry& entry : entries) {
    try {
      InsertEntry(state, *connection, entry);
    } catch (const std::exception& e) {
      AddReason(state, QStringLiteral("Baza danych: ") + ExceptionMessage(e));
      ok = false;
    }
  }
  return ok;
}

void PostFlush(TLogState& state) {
  if (state.FlushPosted || !state.Flusher)
    return;
  state.FlushPosted = true;
  QMetaObject::invokeMethod(
      state.Flusher.get(), [] { FlushLogQueue(); }, Qt::QueuedConnection);
}

void PostRetry(TLogState& state) {
  if (state.RetryPosted || !state.Flusher || QThread::currentThread() != state.Owner)
    return;
  state.RetryPosted = true;
  QTimer::singleShot(TransactionRetryMs, state.Flusher.get(), [] {
    {
      std::lock_guard lock(State().Lock);
      State().RetryPosted = false;
    }
    FlushLogQueue();
  });
}

bool WriteToDatabase(TLogState& state, const TLogEntry& entry) {
  if (!IsPlainTableName(state.Settings.LogTableName)) {
    AddReason(state, QStringLiteral("Baza danych: nieprawidłowa nazwa tabeli logu \"%1\".")
                         .arg(state.Settings.LogTableName));
    return false;
  }
  const bool owner = QThread::currentThread() == state.Owner;
  if (owner && !state.Settings.LogConnection->Connected()) {
    AddReason(state, QStringLiteral("Baza danych: brak połączenia."));
    return false;
  }
  state.Queue.push_back(entry);
  if (owner && state.Queue.size() >= BatchLimit)
    return WriteQueue(state);
  PostFlush(state);
  return true;
}

// Switches the table's connection; the caller holds the lock.
void ChangeConnection(TLogState& state, TDbConnection* connection) {
  if (connection == state.Settings.LogConnection)
    return;
  WriteQueue(state);
  state.Queue.clear();
  state.Insert.reset();
  if (state.Flusher && QThread::currentThread() != state.Flusher->thread())
    state.Flusher.release()->deleteLater();
  state.Flusher.reset();
  state.FlushPosted = false;
  state.RetryPosted = false;
  state.Settings.LogConnection = connection;
  state.Owner = connection ? QThread::currentThread() : nullptr;
  if (connection)
    state.Flusher = std::make_unique<QObject>();
}

} // namespace

QString LogLevelName(TLogLevel level) {
  switch (level) {
  case TLogLevel::Debug: return QStringLiteral("DIAGNOSTYKA");
  case TLogLevel::Info: return QStringLiteral("INFORMACJA");
  case TLogLevel::Warning: return QStringLiteral("OSTRZEŻENIE");
  case TLogLevel::Error: return QStringLiteral("BŁĄD");
  }
  return QString();
}

TLogSettings LogSettings() {
  std::lock_guard lock(State().Lock);
  return State().Settings;
}

void SetLogSettings(const TLogSettings& settings) {
  TLogState& state = State();
  std::lock_guard lock(state.Lock);
  ChangeConnection(state, settings.LogConnection);
  state.Settings = settings;
  // New settings may have mended the file: the next line tries it.
  state.FailedFile.clear();
}

void SetLogConnection(TDbConnection* connection) {
  TLogState& state = State();
  std::lock_guard lock(state.Lock);
  ChangeConnection(state, connection);
}

void SetLogToDatabase(bool on) {
  std::lock_guard lock(State().Lock);
  State().Settings.LogToDatabase = on;
}

QString LogLastError() {
  std::lock_guard lock(State().Lock);
  return State().LastError;
}

QString LogFileName() {
  std::lock_guard lock(State().Lock);
  return FileNameOf(State().Settings);
}

bool WriteLog(TLogLevel level, const QString& text) {
  TLogState& state = State();
  // One entry, one line: no text, also none from outside, can make a line
  // look like another entry, in the file or in the table.
  const TLogEntry entry{AppClock::Now(), level, OneLineText(text)};
  std::lock_guard lock(state.Lock);
  if (level < state.Settings.LogMinLevel)
    return true;
  state.LastError.clear();
  bool ok = true;
  if (state.Settings.LogToFile) {
    try {
      ok = WriteToFile(state, LineOf(entry));
    } catch (const std::exception& e) {
      AddReason(state, ExceptionMessage(e));
      ok = false;
    }
  }
  if (state.Settings.LogToDatabase && state.Settings.LogConnection) {
    try {
      ok = WriteToDatabase(state, entry) && ok;
    } catch (const std::exception& e) {
      AddReason(state, ExceptionMessage(e));
      ok = false;
    }
  }
  return ok;
}

QString LogProgramName() { return Identity().Program; }
QString LogComputerName() { return Identity().Computer; }
QString LogUserName() { return Identity().User; }

bool LogInfo(const QString& text) { return WriteLog(TLogLevel::Info, text); }
bool LogWarning(const QString& text) { return WriteLog(TLogLevel::Warning, text); }
bool LogError(const QString& text) { return WriteLog(TLogLevel::Error, text); }

void FlushLogQueue() {
  TLogState& state = State();
  std::lock_guard lock(state.Lock);
  state.FlushPosted = false;
  if (!state.Settings.LogToDatabase) {
    state.Queue.clear();
    return;
  }
  try {
    WriteQueue(state);
  } catch (const std::exception& e) {
    AddReason(state, ExceptionMessage(e));
  }
}
