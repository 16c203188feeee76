/*
 * Implements the database back end on SQLite's C interface. The backend owns the connection and
 * keeps a set of its live statements; closing finalizes them and cuts their link back, so that a
 * statement object outliving the connection raises an error when run or read instead of using a
 * dead handle. Values pass as TDbValue both ways, for parameters and columns as for the arguments
 * and results of registered functions. Result codes become an EDbError with a Polish message and a
 * kind callers can test.
 */
#include "uDbSqlite.h"

#include "uAppError.h"
#include "uAppText.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace {

// The low byte is the primary code: 2067 (SQLITE_CONSTRAINT_UNIQUE) & 0xff gives 19,
// SQLITE_CONSTRAINT. SqliteError recognises the default text by its beginning, so the two must
// change together.
QString PolishDescription(int code) {
  switch (code & 0xff) {
  case SQLITE_CONSTRAINT: return QStringLiteral("Baza danych odrzuciła zmianę (naruszenie ograniczenia)");
  case SQLITE_BUSY:
  case SQLITE_LOCKED: return QStringLiteral("Baza danych jest zajęta przez inny program");
  case SQLITE_CANTOPEN: return QStringLiteral("Nie można otworzyć pliku bazy danych");
  case SQLITE_NOTADB: return QStringLiteral("Plik nie jest bazą danych SQLite");
  case SQLITE_CORRUPT: return QStringLiteral("Plik bazy danych jest uszkodzony");
  case SQLITE_READONLY: return QStringLiteral("Baza danych jest tylko do odczytu");
  case SQLITE_FULL: return QStringLiteral("Brak miejsca na dysku dla bazy danych");
  case SQLITE_IOERR: return QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych");
  case SQLITE_PERM:
  case SQLITE_AUTH: return QStringLiteral("Brak uprawnień do bazy danych");
  case SQLITE_ERROR: return QStringLiteral("Błąd instrukcji SQL");
  default: return QStringLiteral("Błąd bazy danych SQLite (kod %1)").arg(code);
  }
}

// The full code is compared first, because the primary code does not tell a duplicate key from a
// missing parent row. Other constraints, such as NOT NULL, fall to the second switch. This depends
// on the extended result codes that Open turns on.
TDbErrorKind KindOf(int code) {
  switch (code) {
  case SQLITE_CONSTRAINT_UNIQUE:
  case SQLITE_CONSTRAINT_PRIMARYKEY: return TDbErrorKind::UniqueViolation;
  case SQLITE_CONSTRAINT_FOREIGNKEY: return TDbErrorKind::ForeignKeyViolation;
  default: break;
  }
  switch (code & 0xff) {
  case SQLITE_CONSTRAINT: return TDbErrorKind::ConstraintViolation;
  case SQLITE_BUSY:
  case SQLITE_LOCKED: return TDbErrorKind::Busy;
  default: return TDbErrorKind::General;
  }
}

// The Polish description; the engine's text follows only where it says more
// than its generic text for the code (which names, for instance, the table
// or the constraint), and a failed file operation adds the system's reason.
// The engine's own words stay with the error for the log.
EDbError SqliteError(int code, sqlite3* db) {
  // The connection's message belongs to its latest call, so the error has to be built before
  // another call on `db`.
  const QString engine = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  QString message = PolishDescription(code);
  const int primary = code & 0xff;
  // For SQLITE_ERROR and for codes without a Polish text of their own the engine's text is always
  // added. A busy file gives just the Polish sentence, while a duplicate key adds ": UNIQUE
  // constraint failed: t.a".
  const bool known =
      primary != SQLITE_ERROR && !message.startsWith(QStringLiteral("Błąd bazy danych SQLite"));
  const bool generic = known && engine == QString::fromUtf8(sqlite3_errstr(code));
  const int system = db ? sqlite3_system_errno(db) : 0;
  if (!generic)
    message += QStringLiteral(": ") + engine;
  // The system's error number may be left from an earlier file operation, so it counts only for
  // codes that report a failed one.
  if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN))
    message += QStringLiteral(": ") + SystemErrorText(system);
  else if (generic)
    message += u'.';
  return EDbError(message, KindOf(code), code, engine);
}

[[noreturn]] void RaiseSqlite(sqlite3* db, int code) { throw SqliteError(code, db); }

// Reads a column of a row or an argument of a function alike.
template <typename TAccess> TDbValue ReadValue(const TAccess& a) {
  switch (a.Type()) {
  case SQLITE_INTEGER: return static_cast<qint64>(a.Int());
  case SQLITE_FLOAT: return a.Double();
  case SQLITE_TEXT: {
    // Text comes before Bytes: fetching the text may convert the value, and the length has to be
    // that of the converted UTF-8.
    const char* text = reinterpret_cast<const char*>(a.Text());
    return QString::fromUtf8(text, a.Bytes());
  }
  case SQLITE_BLOB: {
    const char* blob = static_cast<const char*>(a.Blob());
    return QByteArray(blob, a.Bytes());
  }
  default: return {};
  }
}

// This and TArgumentAccess give the same member names to SQLite's two sets of functions, which
// lets ReadValue serve both. The pointers from Text and Blob belong to the engine, so ReadValue
// copies the bytes at once.
struct TColumnAccess {
  sqlite3_stmt* S;
  int I;
  int Type() const { return sqlite3_column_type(S, I); }
  sqlite3_int64 Int() const { return sqlite3_column_int64(S, I); }
  double Double() const { return sqlite3_column_double(S, I); }
  const unsigned char* Text() const { return sqlite3_column_text(S, I); }
  const void* Blob() const { return sqlite3_column_blob(S, I); }
  int Bytes() const { return sqlite3_column_bytes(S, I); }
};

struct TArgumentAccess {
  sqlite3_value* V;
  int Type() const { return sqlite3_value_type(V); }
  sqlite3_int64 Int() const { return sqlite3_value_int64(V); }
  double Double() const { return sqlite3_value_double(V); }
  const unsigned char* Text() const { return sqlite3_value_text(V); }
  const void* Blob() const { return sqlite3_value_blob(V); }
  int Bytes() const { return sqlite3_value_bytes(V); }
};

// Carries the comparison through the engine's void pointer; the engine deletes it when the
// registration ends.
struct TCollationContext {
  TDbCollation Compare;
};

int CollationCallback(void* context, int bytes1, const void* text1, int bytes2, const void* text2) noexcept {
  try {
    return static_cast<TCollationContext*>(context)->Compare(
        QUtf8StringView(static_cast<const char*>(text1), bytes1),
        QUtf8StringView(static_cast<const char*>(text2), bytes2));
  } catch (...) {
    // No exception may cross the engine; the bytes still give a stable order.
    const int common = std::memcmp(text1, text2, size_t(std::min(bytes1, bytes2)));
    // With equal common bytes the shorter text sorts first: "ab" against "abc" gives 2 - 3 = -1.
    return common != 0 ? common : bytes1 - bytes2;
  }
}

struct TFunctionContext {
  TDbFunction Function;
};

// SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the local buffer is
// gone on return. Booleans go as integers, since SQLite has no type for them; types without a case
// of their own go as text.
void SetResult(sqlite3_context* context, const TDbValue& value) {
  switch (value.Type()) {
  case TDbValueType::Null: sqlite3_result_null(context); break;
  case TDbValueType::Int32:
  case TDbValueType::Int64:
  case TDbValueType::Bool: sqlite3_result_int64(context, value.AsInt64()); break;
  case TDbValueType::Double: sqlite3_result_double(context, value.AsDouble()); break;
  case TDbValueType::Bytes: {
    const QByteArray bytes = value.AsBytes();
    sqlite3_result_blob64(context, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    break;
  }
  default: {
    const QByteArray text = value.AsText().toUtf8();
    sqlite3_result_text64(context, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
    break;
  }
  }
}

// No exception may leave this callback, as its caller is C code. It becomes an SQL error instead,
// so the running statement fails in Step with the function's message.
void FunctionCallback(sqlite3_context* context, int count, sqlite3_value** values) noexcept {
  try {
    QList<TDbValue> arguments;
    arguments.reserve(count);
    for (int i = 0; i < count; ++i)
      arguments.append(ReadValue(TArgumentAccess{values[i]}));
    const auto* function = static_cast<TFunctionContext*>(sqlite3_user_data(context));
    SetResult(context, function->Function(arguments));
  } catch (const EAppError& e) {
    const QByteArray message = e.Message().toUtf8();
    sqlite3_result_error(context, message.constData(), int(message.size()));
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  } catch (...) {
    sqlite3_result_error(context, "Nieznany błąd funkcji programu.", -1);
  }
}

class TSqliteBackend;

// A prepared statement, linked to its backend until one of the two goes. Either the destructor
// takes it out of the backend's set, or Orphan runs first and clears both pointers, after which
// Handle raises.
class TSqliteStatement final : public IDbStatement {
public:
  TSqliteStatement(TSqliteBackend* owner, sqlite3* db, sqlite3_stmt* statement)
      : FOwner(owner), FDb(db), FStatement(statement) {}
  ~TSqliteStatement() override;

  void Bind(int param, const TDbValue& value) override;
  bool Execute() override;
  bool Next() override { return Step(); }
  void Reset() override {
    if (FStatement)
      sqlite3_reset(FStatement);
  }
  int ColumnCount() const override { return FStatement ? sqlite3_column_count(FStatement) : 0; }
  QString ColumnName(int column) const override {
    return QString::fromUtf8(sqlite3_column_name(Handle(), column));
  }
  TDbValue Column(int column) const override { return ReadValue(TColumnAccess{Handle(), column}); }
  qint64 RowsAffected() const override { return FChanges; }

  // The connection closes: the statement goes with it.
  void Orphan() {
    // The later destructor then skips Forget and finalizes a null pointer, which does nothing.
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    FOwner = nullptr;
  }

private:
  sqlite3_stmt* Handle() const {
    if (!FStatement)
      RaiseDbClosed();
    return FStatement;
  }
  bool Step();

  TSqliteBackend* FOwner;
  sqlite3* FDb;
  sqlite3_stmt* FStatement;
  sqlite3_int64 FTotalBefore = 0;
  qint64 FChanges = 0;
};

// FStatements holds pointers it does not own: Prepare adds one and the statement's destructor
// removes it, so the set never keeps a dead one. Code that creates statements elsewhere must add
// them too, or Close would miss them.
class TSqliteBackend final : public IDbBackend {
public:
  ~TSqliteBackend() override { Close(); }

  void Open(const TDbConnectSettings& settings) override;
  void Close() override {
    for (TSqliteStatement* statement : FStatements)
      statement->Orphan();
    FStatements.clear();
    if (FDb)
      sqlite3_close_v2(FDb);
    FDb = nullptr;
  }
  bool IsOpen() const override { return FDb != nullptr; }

  void StartTransaction(TDbLockMode mode) override {
    // IMMEDIATE takes the write lock at once; a plain BEGIN waits until a statement needs a lock.
    Exec(mode == TDbLockMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  void Commit() override { Exec("COMMIT"); }
  void Rollback() override { Exec("ROLLBACK"); }
  // Asks the engine rather than keeping a flag, because SQLite ends a transaction by itself on
  // some errors, such as a full disk.
  bool InTransaction() const override { return FDb && !sqlite3_get_autocommit(FDb); }

  std::unique_ptr<IDbStatement> Prepare(const TDbSqlText& sql, const QStringList& options) override;
  // Trailing semicolons and blanks go first, or RETURNING would stand outside the statement:
  // "INSERT INTO t (a) VALUES (:a); " becomes "INSERT INTO t (a) VALUES (:a) RETURNING id". The
  // column name is inserted as it stands; TDbQuery checks it beforehand.
  QString InsertReturningSql(const QString& insertSql, const QString& idColumn) const override {
    QString sql = TrimRightText(insertSql);
    while (sql.endsWith(u';'))
      sql = TrimRightText(QStringView(sql).chopped(1));
    return sql + QStringLiteral(" RETURNING ") + idColumn;
  }

  QStringList TableNames() override {
    // LIKE takes a bare "_" for any character, so it is escaped; names beginning with "sqlite_"
    // are reserved for the engine's own tables.
    return Column0(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                  "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
  }
  QStringList DatabaseNames() override {
    QStringList names;
    const auto statement = Prepare(TDbSqlText(QStringLiteral("PRAGMA database_list")), {});
    for (bool row = statement->Execute(); row; row = statement->Next())
      names.append(statement->Column(1).AsText());
    return names;
  }

  bool SupportsCollations() const override { return true; }
  void RegisterCollation(const QString& name, TDbCollation compare) override;
  void RegisterFunction(const QString& name, int argumentCount, TDbFunction function) override;

  void Forget(TSqliteStatement* statement) { FStatements.erase(statement); }

private:
  sqlite3* Db() const {
    if (!FDb)
      RaiseDbClosed();
    return FDb;
  }
  void Exec(const char* sql) {
    const int rc = sqlite3_exec(Db(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
      RaiseSqlite(FDb, rc);
  }
  QStringList Column0(const QString& sql) {
    QStringList values;
    const auto statement = Prepare(TDbSqlText(sql), {});
    for (bool row = statement->Execute(); row; row = statement->Next())
      values.append(statement->Column(0).AsText());
    return values;
  }

  // "SQLite.BusyTimeout": how long a busy file is waited for, in short
  // random pauses. A writer that commits without a break leaves the file
  // free only for moments, which SQLite's own waits (up to 100 ms apart)
  // can miss every time.
  static int WaitWhileBusy(void* AContext, int ACount) {
    auto* self = static_cast<TSqliteBackend*>(AContext);
    // A count of 0 marks the first call for a lock and restarts the clock. Returning 0 gives up,
    // and the statement fails with SQLITE_BUSY; 1 tries again after a pause of 100 to 999
    // microseconds.
    if (ACount == 0)
      self->FBusySince.start();
    if (self->FBusySince.elapsed() >= self->FBusyWaitMs)
      return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(100, 1000)));
    return 1;
  }

  sqlite3* FDb = nullptr;
  std::set<TSqliteStatement*> FStatements;
  qint64 FBusyWaitMs = 0;
  QElapsedTimer FBusySince;
};

TSqliteStatement::~TSqliteStatement() {
  if (FOwner)
    FOwner->Forget(this);
  sqlite3_finalize(FStatement);
}

// `param` counts from 0 and SQLite from 1: parameter 0 is the marker "?1" that Prepare wrote.
void TSqliteStatement::Bind(int param, const TDbValue& value) {
  sqlite3_stmt* statement = Handle();
  // SQLite refuses to bind to a statement that was stepped and not yet reset.
  if (sqlite3_stmt_busy(statement))
    sqlite3_reset(statement);
  const int index = param + 1;
  int rc = SQLITE_OK;
  switch (value.Type()) {
  case TDbValueType::Null: rc = sqlite3_bind_null(statement, index); break;
  case TDbValueType::Int32:
  case TDbValueType::Int64:
  case TDbValueType::Bool: rc = sqlite3_bind_int64(statement, index, value.AsInt64()); break;
  case TDbValueType::Double: rc = sqlite3_bind_double(statement, index, value.AsDouble()); break;
  case TDbValueType::Bytes: {
    const QByteArray bytes = value.AsBytes();
    // An empty blob stays a blob: a null pointer would bind NULL.
    rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                         : sqlite3_bind_blob64(statement, index, bytes.constData(),
                                               sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    break;
  }
  default: {
    // Texts, and date-times in their stored text form.
    const QByteArray text = value.AsText().toUtf8();
    rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                             SQLITE_TRANSIENT, SQLITE_UTF8);
    break;
  }
  }
  if (rc != SQLITE_OK)
    RaiseSqlite(FDb, rc);
}

// The total is noted before the first step, so that Step can see whether this run changed
// anything. Values bound earlier survive the reset.
bool TSqliteStatement::Execute() {
  sqlite3_stmt* statement = Handle();
  sqlite3_reset(statement);
  FTotalBefore = sqlite3_total_changes64(FDb);
  FChanges = 0;
  return Step();
}

// Shared by Execute and Next. True leaves a row to read. At the end and on failure the statement
// is reset, and another step would run it from the beginning, so callers stop at false.
bool TSqliteStatement::Step() {
  sqlite3_stmt* statement = Handle();
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE) {
    // sqlite3_changes keeps the count of the last data change, so a statement
    // that changed nothing (a query, DDL) must not report it.
    FChanges = sqlite3_total_changes64(FDb) != FTotalBefore ? sqlite3_changes64(FDb) : 0;
    sqlite3_reset(statement);
    return false;
  }
  // Built before the reset, which could replace the connection's message.
  const EDbError error = SqliteError(rc, FDb);
  sqlite3_reset(statement);
  throw error;
}

// The options are checked before the engine opens the file, so a wrong value cannot leave a newly
// created one behind. FDb is set as soon as the handle is open, which lets Close undo a failure in
// the later setup.
void TSqliteBackend::Open(const TDbConnectSettings& settings) {
  Close();
  if (TrimText(settings.Database).isEmpty())
    throw EDbError(QStringLiteral("Podaj plik bazy danych SQLite."));
  // An absolute path never reads as a "file:" address.
  const QString path = QFileInfo(settings.Database).absoluteFilePath();
  const bool create = SameText(TrimText(settings.Option(u"ForceCreateDatabase")), u"True");
  if (!create && !QFileInfo(path).isFile())
    throw EDbError(QStringLiteral("Nie znaleziono pliku bazy danych %1.").arg(path));
  const QString busyWait = TrimText(settings.Option(u"BusyTimeout"));
  bool busyWaitValid = false;
  const int busyWaitMs = busyWait.toInt(&busyWaitValid);
  // Blank means the default wait. "250" is taken as milliseconds, while "0", "-5" and "2s" are
  // refused.
  if (!busyWait.isEmpty() && (!busyWaitValid || busyWaitMs <= 0))
    throw EDbError(
        QStringLiteral("Nieprawidłowa wartość opcji BusyTimeout: \"%1\" (podaj liczbę milisekund).")
            .arg(busyWait));
  const QString locking = TrimText(settings.Option(u"LockingMode"));
  const bool exclusive = SameText(locking, u"lmExclusive");
  if (!locking.isEmpty() && !exclusive && !SameText(locking, u"lmNormal"))
    throw EDbError(QStringLiteral("Nieprawidłowa wartość opcji LockingMode: \"%1\" (dozwolone: lmNormal, "
                                  "lmExclusive).")
                       .arg(locking));

  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // Even a failed open can return a handle; it holds the message and still has to be closed.
    const EDbError error = SqliteError(rc, db);
    sqlite3_close_v2(db);
    throw error;
  }
  FDb = db;
  try {
    sqlite3_extended_result_codes(db, 1);
    // Waiting is set up before the first statements, which may already meet a busy file. A
    // connection has one busy handler, so a timeout set later would replace WaitWhileBusy.
    if (busyWait.isEmpty()) {
      sqlite3_busy_timeout(db, SqliteBusyTimeoutMs);
    } else {
      FBusyWaitMs = busyWaitMs;
      sqlite3_busy_handler(db, &TSqliteBackend::WaitWhileBusy, this);
    }
    // SQLite by default leaves foreign keys unchecked until a connection turns this on.
    Exec("PRAGMA foreign_keys = ON");
    // Comes before the first read, so that in exclusive mode the lock taken by that read is kept.
    if (!locking.isEmpty())
      Exec(exclusive ? "PRAGMA locking_mode = EXCLUSIVE" : "PRAGMA locking_mode = NORMAL");
    // Reads the header, so that a file that is no database fails here.
    Exec("SELECT count(*) FROM sqlite_schema");
  } catch (...) {
    Close();
    throw;
  }
}

// The raw handle passes to a statement object at once, so a later throw here finalizes it and
// takes it out of the set. Parameters become numbered markers: ":a, :b, :a" is prepared as "?1,
// ?2, ?1", which leaves two values to bind.
std::unique_ptr<IDbStatement> TSqliteBackend::Prepare(const TDbSqlText& sql, const QStringList&) {
  sqlite3* db = Db();
  const QByteArray text =
      sql.Rewritten([](int param) { return QStringLiteral("?%1").arg(param + 1); }).toUtf8();
  sqlite3_stmt* handle = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), 0, &handle, &tail);
  if (rc != SQLITE_OK)
    RaiseSqlite(db, rc);
  // Blank or comment-only SQL prepares without an error but gives no handle.
  if (!handle)
    throw EProgrammingError(QStringLiteral("Instrukcja SQL jest pusta."));
  auto statement = std::make_unique<TSqliteStatement>(this, db, handle);
  FStatements.insert(statement.get());

  // What follows may only be blanks and comments: a second statement would be dropped.
  sqlite3_stmt* rest = nullptr;
  // A further statement gives a handle and unreadable text an error; both are refused alike.
  rc = sqlite3_prepare_v3(db, tail, int(text.constData() + text.size() - tail), 0, &rest, nullptr);
  sqlite3_finalize(rest);
  if (rc != SQLITE_OK || rest)
    throw EProgrammingError(QStringLiteral("Instrukcja SQL zawiera więcej niż jedno polecenie."));

  // The engine sees parameters the layer did not find ("?", "@x", "$x"):
  // they would run as NULL.
  const int count = sqlite3_bind_parameter_count(handle);
  if (count != int(sql.ParamNames().size())) {
    const char* name = sqlite3_bind_parameter_name(handle, count);
    throw EProgrammingError(
        QStringLiteral("Instrukcja SQL zawiera parametr %1, któremu nie można nadać wartości.")
            .arg(name ? QString::fromUtf8(name) : QStringLiteral("?")));
  }
  return statement;
}

void TSqliteBackend::RegisterCollation(const QString& name, TDbCollation compare) {
  auto* context = new TCollationContext{std::move(compare)};
  const int rc =
      sqlite3_create_collation_v2(Db(), name.toUtf8().constData(), SQLITE_UTF8, context, &CollationCallback,
                                  [](void* p) { delete static_cast<TCollationContext*>(p); });
  if (rc != SQLITE_OK) {
    // Unlike every other registration, a failed one leaves the context to the caller.
    delete context;
    RaiseSqlite(FDb, rc);
  }
}

// SQLITE_DETERMINISTIC promises that equal arguments give equal results, so the engine may reuse a
// result. A function that depends on the clock or other changing state must not be registered this
// way.
void TSqliteBackend::RegisterFunction(const QString& name, int argumentCount, TDbFunction function) {
  // A failed registration frees the context itself.
  const int rc = sqlite3_create_function_v2(
      Db(), name.toUtf8().constData(), argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
      new TFunctionContext{std::move(function)}, &FunctionCallback, nullptr, nullptr,
      [](void* p) { delete static_cast<TFunctionContext*>(p); });
  if (rc != SQLITE_OK)
    RaiseSqlite(FDb, rc);
}

} // namespace

std::unique_ptr<IDbBackend> CreateSqliteBackend() { return std::make_unique<TSqliteBackend>(); }
