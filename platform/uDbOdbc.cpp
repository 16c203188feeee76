/*
 * Runs SQL over ODBC behind the IDbBackend and IDbStatement interfaces, with a profile supplying
 * whatever differs between servers; the last part is the SQL Server profile. Open connects and
 * runs the profile's session statements, Prepare turns a text into a statement with "?" markers,
 * and Execute binds the values, runs the batch and stops on the first row. The backend keeps a set
 * of its live statements, so that Close can free their handles before the connection goes. Failed
 * ODBC calls mostly become EDbError, built from the driver's diagnostic records.
 */
#include "uDbOdbc.h"

#include "uAppText.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

// Wide and FromWide only cast pointers and convert nothing, so a build whose SQLWCHAR has 4 bytes
// has to stop here instead of passing garbled text.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "wide ODBC calls take UTF-16");

namespace {

// How long a login waits for the server.
constexpr SQLULEN LoginTimeoutSeconds = 15;
// Texts and bytes longer than this go as the server's long types.
constexpr qsizetype LongTextChars = 4000;
// The same limit counted in bytes, as 4000 UTF-16 units take 8000 bytes. Both tests use ">", so a
// value of exactly this length still goes as the short type.
constexpr qsizetype LongBytes = 8000;

// The pointer belongs to the QString: the string must outlive the call and stay unchanged during
// it. The text ends with a zero, which is what the callers' SQL_NTS relies on.
const SQLWCHAR* Wide(const QString& text) { return reinterpret_cast<const SQLWCHAR*>(text.utf16()); }

// The length counts UTF-16 units, not bytes.
QString FromWide(const SQLWCHAR* text, qsizetype length) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// The driver's message without the "[vendor][component]" tags in front.
QString PlainDriverMessage(QString message) {
  // For example "[FreeTDS][SQL Server]Login incorrect" loses one tag in each round and ends as
  // "Login incorrect". A "[" with no "]" after it ends the loop and stays in the message.
  message = TrimText(message);
  while (message.startsWith(u'[')) {
    const qsizetype end = message.indexOf(u']');
    if (end < 0)
      break;
    message = TrimText(QStringView(message).mid(end + 1));
  }
  return message;
}

struct TDiagnostics {
  QString State;
  int NativeCode = 0;
  QString Message;
};

// Reads the handle's diagnostic records, numbered from 1, until the driver has no more. Another
// ODBC call on the same handle replaces the records, so this has to run directly after the call
// that failed.
TDiagnostics Diagnose(SQLSMALLINT type, SQLHANDLE handle) {
  TDiagnostics d;
  QStringList messages;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRecW(type, handle, record, state, &native, text, SQLSMALLINT(std::size(text)), &length);
    if (!SQL_SUCCEEDED(rc))
      break;
    // The first record decides the state and the native code; later ones only add their text.
    if (record == 1) {
      d.State = FromWide(state, 5);
      d.NativeCode = int(native);
    }
    // The driver reports the length of the whole message even when it cut it to fit the buffer, so
    // the length is limited to the 1023 units that can be there.
    const QString message =
        PlainDriverMessage(FromWide(text, std::min<qsizetype>(length, std::size(text) - 1)));
    if (!message.isEmpty() && !messages.contains(message))
      messages.append(message);
  }
  d.Message = messages.join(u' ');
  return d;
}

// The native code is tried first because it says more than the SQLSTATE: state class 23 tells only
// that some constraint was broken, while 2627 tells that it was a unique one. The codes are SQL
// Server's numbers.
TDbErrorKind OdbcKindOf(const TDiagnostics& d) {
  switch (d.NativeCode) {
  case 2601:
  case 2627: return TDbErrorKind::UniqueViolation;
  // One code covers several sorts of constraint, so only the message text can tell a foreign key
  // from the rest.
  case 547:
    return d.Message.contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive)
               ? TDbErrorKind::ForeignKeyViolation
               : TDbErrorKind::ConstraintViolation;
  case 1205:
  case 1222: return TDbErrorKind::Busy;
  default: break;
  }
  if (d.State.startsWith(QLatin1String("23")))
    return TDbErrorKind::ConstraintViolation;
  if (d.State == QLatin1String("40001") || d.State == QLatin1String("HYT00"))
    return TDbErrorKind::Busy;
  return TDbErrorKind::General;
}

// Gives the Polish opening of an error text. The kind is looked at before the state, so a busy
// database or a broken constraint reads the same whichever code reported it. The first two
// characters of a SQLSTATE are its class, hence the prefix tests.
QString OdbcPolishDescription(const TDiagnostics& d, TDbErrorKind kind) {
  switch (kind) {
  case TDbErrorKind::UniqueViolation:
  case TDbErrorKind::ForeignKeyViolation:
  case TDbErrorKind::ConstraintViolation:
    return QStringLiteral("Baza danych odrzuciła zmianę (naruszenie ograniczenia)");
  case TDbErrorKind::Busy: return QStringLiteral("Baza danych jest zajęta przez inny program");
  default: break;
  }
  if (d.State.startsWith(QLatin1String("08")))
    return QStringLiteral("Brak połączenia z serwerem bazy danych");
  if (d.State == QLatin1String("28000"))
    return QStringLiteral("Serwer bazy danych odmówił logowania");
  if (d.State.startsWith(QLatin1String("42")) || d.State.startsWith(QLatin1String("37")))
    return QStringLiteral("Błąd instrukcji SQL");
  return QStringLiteral("Błąd bazy danych (SQLSTATE %1)").arg(d.State);
}

// Joins the description and the driver's own message; the fallback stands in only when the driver
// left no message. The kind and the native code travel in the exception, so callers need not parse
// the text.
EDbError OdbcError(SQLSMALLINT type, SQLHANDLE handle, const QString& fallback) {
  const TDiagnostics d = Diagnose(type, handle);
  const TDbErrorKind kind = OdbcKindOf(d);
  const QString reason = d.Message.isEmpty() ? fallback : d.Message;
  return EDbError(OdbcPolishDescription(d, kind) + QStringLiteral(": ") + reason, kind, d.NativeCode);
}

// SQL_SUCCESS_WITH_INFO passes as success, but SQL_NO_DATA counts as a failure. Callers for which
// "no more rows" is normal must therefore test for it before calling this.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char16_t* what) {
  if (!SQL_SUCCEEDED(rc))
    throw OdbcError(type, handle, QString::fromUtf16(what));
}

// Connection pooling would keep a server session, and the application locks
// it owns, alive after the program closed its connection.
void SwitchPoolingOff() {
  // The setting belongs to the whole process, not to one connection, and has to be made before the
  // environment handle that it should affect is allocated. Hence the null handle, the single run
  // and the call ahead of the allocation in Open.
  static std::once_flag once;
  std::call_once(once, [] {
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_OFF),
                  SQL_IS_UINTEGER);
  });
}

struct TColumnInfo {
  QString Name;
  SQLSMALLINT Type = 0;
  SQLULEN Size = 0;
  SQLSMALLINT Digits = 0;
};

// A parameter value in the form the driver reads it.
struct TParamBuffer {
  // The starting values describe an SQL NULL, so a parameter that was never bound is sent as NULL.
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLSMALLINT SqlType = SQL_VARCHAR;
  SQLULEN ColumnSize = 1;
  SQLSMALLINT Digits = 0;
  // The driver reads the indicator and the data at execution, not when they are bound. The buffer
  // must therefore stay at its address, unchanged, from SQLBindParameter to the end of the execute
  // call.
  SQLLEN Indicator = SQL_NULL_DATA;
  QString Text;
  QByteArray Bytes;
  union {
    SQLINTEGER Int32;
    SQLBIGINT Int64;
    SQLDOUBLE Double;
    SQLCHAR Bit;
    SQL_TIMESTAMP_STRUCT Timestamp;
  } Scalar{};
  char NullByte = 0;

  // The address is taken only when Execute binds, after the buffer has reached its place in
  // FValues. An address stored earlier would point into the temporary that ParamBuffer returned.
  SQLPOINTER Data() {
    switch (CType) {
    case SQL_C_WCHAR: return Text.data();
    // An empty value still needs an address to hand over; its length of 0 tells the driver to read
    // nothing from it.
    case SQL_C_BINARY: return Bytes.isEmpty() ? static_cast<SQLPOINTER>(&NullByte) : Bytes.data();
    case SQL_C_CHAR: return &NullByte;
    default: return &Scalar;
    }
  }
  // The length is in bytes, so text counts two for each UTF-16 unit. Fixed-size types return 0, as
  // their C type already gives the size.
  SQLLEN Length() const {
    switch (CType) {
    case SQL_C_WCHAR: return SQLLEN(Text.size() * 2);
    case SQL_C_BINARY: return SQLLEN(Bytes.size());
    default: return 0;
    }
  }
};

// Translates a value into the C type the driver reads, the SQL type the server sees and their
// sizes. A Null leaves the starting values as they are; the other cases must replace the
// indicator, or the value would go as NULL.
TParamBuffer ParamBuffer(const TDbValue& value) {
  TParamBuffer b;
  switch (value.Type()) {
  case TDbValueType::Null: break;
  case TDbValueType::Int32:
    b.CType = SQL_C_SLONG;
    b.SqlType = SQL_INTEGER;
    b.ColumnSize = 10;
    b.Scalar.Int32 = value.AsInt32();
    b.Indicator = 0;
    break;
  case TDbValueType::Int64:
    b.CType = SQL_C_SBIGINT;
    b.SqlType = SQL_BIGINT;
    b.ColumnSize = 19;
    b.Scalar.Int64 = value.AsInt64();
    b.Indicator = 0;
    break;
  case TDbValueType::Double:
    b.CType = SQL_C_DOUBLE;
    b.SqlType = SQL_DOUBLE;
    b.ColumnSize = 15;
    b.Scalar.Double = value.AsDouble();
    b.Indicator = 0;
    break;
  case TDbValueType::Bool:
    b.CType = SQL_C_BIT;
    b.SqlType = SQL_BIT;
    b.Scalar.Bit = value.AsBool() ? 1 : 0;
    b.Indicator = 0;
    break;
  case TDbValueType::DateTime: {
    // A UTC value is stored as the UTC wall clock, every other one as local time.
    const QDateTime given = value.AsDateTime();
    const QDateTime wall = given.timeSpec() == Qt::UTC ? given : given.toLocalTime();
    const QDate date = wall.date();
    const QTime time = wall.time();
    b.CType = SQL_C_TYPE_TIMESTAMP;
    b.SqlType = SQL_TYPE_TIMESTAMP;
    // 23 characters hold "yyyy-mm-dd hh:mm:ss.fff": 19 for the date and time, one for the point
    // and 3 for the milliseconds announced in Digits.
    b.ColumnSize = 23;
    b.Digits = 3;
    // The fraction field counts nanoseconds, so 250 ms become 250000000.
    b.Scalar.Timestamp = {SQLSMALLINT(date.year()),           SQLUSMALLINT(date.month()),
                          SQLUSMALLINT(date.day()),           SQLUSMALLINT(time.hour()),
                          SQLUSMALLINT(time.minute()),        SQLUSMALLINT(time.second()),
                          SQLUINTEGER(time.msec()) * 1000000u};
    b.Indicator = 0;
    break;
  }
  case TDbValueType::Bytes:
    b.CType = SQL_C_BINARY;
    b.Bytes = value.AsBytes();
    b.SqlType = b.Bytes.size() > LongBytes ? SQL_LONGVARBINARY : SQL_VARBINARY;
    // A column size of 0 is not a valid length for these types, so an empty value is declared with
    // size 1 while its indicator still says 0 bytes.
    b.ColumnSize = SQLULEN(std::max<qsizetype>(b.Bytes.size(), 1));
    b.Indicator = b.Length();
    break;
  case TDbValueType::Text:
    b.CType = SQL_C_WCHAR;
    b.Text = value.AsText();
    b.SqlType = b.Text.size() > LongTextChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    b.ColumnSize = SQLULEN(std::max<qsizetype>(b.Text.size(), 1));
    b.Indicator = b.Length();
    break;
  }
  return b;
}

class TOdbcBackend;

// One statement handle with its bound values and its current row. The owner pointer and the handle
// are both cleared when the connection closes first; after that the object can still be destroyed,
// but Bind, Execute, Next and Column raise the "closed" error.
class TOdbcStatement final : public IDbStatement {
public:
  TOdbcStatement(TOdbcBackend* owner, SQLHSTMT handle, QString text, QList<int> markerParams, int paramCount)
      : FOwner(owner), FHandle(handle), FText(std::move(text)), FMarkerParams(std::move(markerParams)),
        FValues(paramCount) {}
  ~TOdbcStatement() override;

  void Bind(int param, const TDbValue& value) override {
    // Called only for its check, so that binding on a closed connection fails here and not later
    // in Execute.
    Handle();
    FValues[param] = ParamBuffer(value);
  }
  bool Execute() override;
  bool Next() override;
  // Drops the open result but keeps the bound values, so Execute can run again without binding
  // them anew. On a closed connection it does nothing to the driver and raises no error.
  void Reset() override {
    if (FHandle)
      SQLFreeStmt(FHandle, SQL_CLOSE);
    FOnRow = false;
  }
  int ColumnCount() const override { return int(FColumns.size()); }
  QString ColumnName(int column) const override { return FColumns[column].Name; }
  // Reads the copy that Fetch made, so columns can be asked for in any order and more than once.
  TDbValue Column(int column) const override {
    if (!FHandle)
      RaiseDbClosed();
    if (!FOnRow)
      throw EDbError(QStringLiteral("Brak bieżącego wiersza wyniku zapytania."));
    return FRow[column];
  }
  qint64 RowsAffected() const override { return FRowsAffected; }

  // Called by the backend's Close while it walks its set of statements. Clearing the owner keeps
  // the destructor from calling Forget later, when the backend may be gone.
  void Orphan() {
    SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
    FHandle = SQL_NULL_HSTMT;
    FOwner = nullptr;
    FOnRow = false;
  }

private:
  SQLHSTMT Handle() const {
    if (!FHandle)
      RaiseDbClosed();
    return FHandle;
  }
  [[noreturn]] void Raise(const char16_t* what) {
    // The error is built before the cursor is closed, because SQLFreeStmt would replace the
    // diagnostic records it is built from.
    const EDbError error = OdbcError(SQL_HANDLE_STMT, FHandle, QString::fromUtf16(what));
    SQLFreeStmt(FHandle, SQL_CLOSE);
    FOnRow = false;
    throw error;
  }
  // Sums the counts over a batch: a change of 3 rows followed by one of 2 gives 5. Drivers answer
  // -1 when they have no count, and the test leaves that out of the sum.
  void AddRowCount() {
    SQLLEN rows = 0;
    if (SQL_SUCCEEDED(SQLRowCount(FHandle, &rows)) && rows > 0)
      FRowsAffected += rows;
  }
  // Moves to the first result with columns; false when the batch has none.
  bool FindResultWithColumns();
  void DescribeColumns(SQLSMALLINT count);
  bool Fetch();
  TDbValue ReadColumn(int column);
  QByteArray ReadLong(int column, SQLSMALLINT cType);
  void Finish();

  TOdbcBackend* FOwner;
  SQLHSTMT FHandle;
  QString FText;
  // For each "?" in the order of the text, the index of its parameter in FValues. A parameter used
  // twice appears twice here.
  QList<int> FMarkerParams;
  // One buffer for each parameter, not for each marker.
  QList<TParamBuffer> FValues;
  QList<TColumnInfo> FColumns;
  QList<TDbValue> FRow;
  bool FOnRow = false;
  qint64 FRowsAffected = 0;
};

class TOdbcBackend final : public IDbBackend {
public:
  explicit TOdbcBackend(TOdbcProfile profile) : FProfile(std::move(profile)) {}
  ~TOdbcBackend() override { Close(); }

  void Open(const TDbConnectSettings& settings) override;
  // Handles go from the inside out: statements, then the connection, then the environment, as ODBC
  // refuses to free one that still has children. It can be called on a closed or half-opened
  // backend, since the null handles are skipped, and Open relies on that.
  void Close() override {
    for (TOdbcStatement* statement : FStatements)
      statement->Orphan();
    FStatements.clear();
    if (FDbc) {
      if (FConnected)
        SQLDisconnect(FDbc);
      SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    }
    if (FEnv)
      SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
    FDbc = SQL_NULL_HDBC;
    FEnv = SQL_NULL_HENV;
    FConnected = false;
    FInTransaction = false;
  }
  bool IsOpen() const override { return FConnected; }

  // ODBC has no call to begin a transaction: with autocommit off the next statement opens one by
  // itself. The lock mode is not used here. FInTransaction is set only after the driver accepted
  // the change.
  void StartTransaction(TDbLockMode) override {
    SetAutoCommit(false);
    FInTransaction = true;
  }
  void Commit() override { EndTransaction(SQL_COMMIT); }
  void Rollback() override { EndTransaction(SQL_ROLLBACK); }
  bool InTransaction() const override { return FConnected && FInTransaction; }

  std::unique_ptr<IDbStatement> Prepare(const TDbSqlText& sql, const QStringList& options) override;
  QString InsertReturningSql(const QString& insertSql, const QString& idColumn) const override {
    return FProfile.InsertReturningSql(insertSql, idColumn);
  }

  QStringList TableNames() override;
  QStringList DatabaseNames() override {
    // The temporary statement lives until the end of the whole expression, so it is still there
    // while Column0 reads its rows.
    return Column0(*Prepare(TDbSqlText(FProfile.DatabaseListSql), {}), 0);
  }

  void Forget(TOdbcStatement* statement) { FStatements.erase(statement); }

private:
  // The check every caller gets for free: a closed connection raises an error before a null handle
  // can reach the driver.
  SQLHDBC Dbc() const {
    if (!FConnected)
      RaiseDbClosed();
    return FDbc;
  }
  SQLHSTMT NewHandle() {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, Dbc(), &handle), SQL_HANDLE_DBC, FDbc,
          u"nie można utworzyć instrukcji");
    return handle;
  }
  void SetAutoCommit(bool on) {
    Check(SQLSetConnectAttrW(Dbc(), SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                             SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, FDbc, u"nie można ustawić trybu transakcji");
  }
  // Ends the transaction and returns to autocommit. When the end itself fails, the exception
  // already holds the driver's message, so the rollback made during the cleanup cannot overwrite
  // the reason the caller sees.
  void EndTransaction(SQLSMALLINT completion) {
    try {
      Check(SQLEndTran(SQL_HANDLE_DBC, Dbc(), completion), SQL_HANDLE_DBC, FDbc,
            completion == SQL_COMMIT ? u"nie można zatwierdzić transakcji" : u"nie można wycofać transakcji");
    } catch (...) {
      LeaveFailedTransaction(completion);
      throw;
    }
    FInTransaction = false;
    LeaveTransactionMode();
  }
  // After a failed end the connection is out of its transaction: a failed
  // commit is rolled back, and a connection whose rollback failed too is
  // closed as broken. Whatever runs next then commits on its own or fails.
  void LeaveFailedTransaction(SQLSMALLINT completion) noexcept {
    if (!FConnected)
      return;
    // The order of the test matters: only a failed commit gets a rollback attempt, while a failed
    // rollback goes straight to Close.
    if (completion != SQL_COMMIT || !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK))) {
      Close();
      return;
    }
    FInTransaction = false;
    try {
      // A failure here has already closed the connection, and the caller is about to rethrow the
      // first error, so this second one is dropped.
      LeaveTransactionMode();
    } catch (...) {
    }
  }
  // Autocommit on again, or the connection closed: one still out of autocommit
  // would hold whatever runs next in a transaction nobody ends.
  void LeaveTransactionMode() {
    try {
      SetAutoCommit(true);
    } catch (...) {
      // The exception took its text from the handle before this point, so closing the connection
      // does not lose it.
      Close();
      throw;
    }
  }
  // Execute already stands on the first row, so the loop reads before it calls Next. No rows give
  // an empty list.
  static QStringList Column0(IDbStatement& statement, int column) {
    QStringList values;
    for (bool row = statement.Execute(); row; row = statement.Next())
      values.append(statement.Column(column).AsText());
    return values;
  }

  TOdbcProfile FProfile;
  SQLHENV FEnv = SQL_NULL_HENV;
  SQLHDBC FDbc = SQL_NULL_HDBC;
  bool FConnected = false;
  bool FInTransaction = false;
  // Pointers to statements owned elsewhere. Each one enters when it gets its handle and leaves
  // through Forget in its destructor, so Close never meets a destroyed statement.
  std::set<TOdbcStatement*> FStatements;
};

// Leaves the owner's set first. After Orphan both members are null and nothing is left to do.
TOdbcStatement::~TOdbcStatement() {
  if (FOwner)
    FOwner->Forget(this);
  if (FHandle)
    SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
}

// Runs the text from the start and returns true when it stands on a first row. The old cursor and
// bindings go first, so a statement can be executed repeatedly with new values.
bool TOdbcStatement::Execute() {
  SQLHSTMT handle = Handle();
  SQLFreeStmt(handle, SQL_CLOSE);
  SQLFreeStmt(handle, SQL_RESET_PARAMS);
  FOnRow = false;
  FRowsAffected = 0;
  FColumns.clear();
  // ODBC numbers markers from 1. With FMarkerParams {0, 1, 0} markers 1 and 3 both read the buffer
  // FValues[0], so a value used twice is stored once.
  for (qsizetype marker = 0; marker < FMarkerParams.size(); ++marker) {
    TParamBuffer& b = FValues[FMarkerParams[marker]];
    const SQLRETURN rc =
        SQLBindParameter(handle, SQLUSMALLINT(marker + 1), SQL_PARAM_INPUT, b.CType, b.SqlType, b.ColumnSize,
                         b.Digits, b.Data(), b.Length(), &b.Indicator);
    if (!SQL_SUCCEEDED(rc))
      Raise(u"nie można przekazać parametru");
  }
  // Without markers the text goes as a plain batch: a server runs prepared
  // statements in a scope of their own, which would undo SET options and drop
  // temporary tables at its end.
  const SQLRETURN rc = FMarkerParams.isEmpty()
                           ? SQLExecDirectW(handle, const_cast<SQLWCHAR*>(Wide(FText)), SQL_NTS)
                           : SQLExecute(handle);
  if (rc == SQL_NO_DATA) {
    // A change of no rows; a batch may still have results after it.
  } else if (!SQL_SUCCEEDED(rc)) {
    Raise(u"instrukcja nie została wykonana");
  }
  if (!FindResultWithColumns())
    return false;
  return Fetch();
}

// A batch gives one result for each of its statements, and those that only change data have no
// columns. Their row counts are added up on the way to the first result that has some, so a SELECT
// after an UPDATE is still found.
bool TOdbcStatement::FindResultWithColumns() {
  for (;;) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(FHandle, &count)))
      Raise(u"nie można odczytać wyniku");
    if (count > 0) {
      DescribeColumns(count);
      return true;
    }
    AddRowCount();
    const SQLRETURN rc = SQLMoreResults(FHandle);
    if (rc == SQL_NO_DATA)
      return false;
    if (!SQL_SUCCEEDED(rc))
      Raise(u"instrukcja nie została wykonana");
  }
}

void TOdbcStatement::DescribeColumns(SQLSMALLINT count) {
  FColumns.clear();
  for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    TColumnInfo info;
    SQLSMALLINT nullable = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(FHandle, i, name, SQLSMALLINT(std::size(name)), &nameLength,
                                       &info.Type, &info.Size, &info.Digits, &nullable)))
      Raise(u"nie można odczytać opisu kolumny");
    // As with messages, the driver reports the full length of a name it had to cut, so the length
    // is limited to what the buffer holds.
    info.Name = FromWide(name, std::min<qsizetype>(nameLength, std::size(name) - 1));
    FColumns.append(info);
  }
}

// Reads the next row whole into FRow. At the end of the rows it runs Finish, so the call that
// returns false may instead raise an error from a later statement of the batch.
bool TOdbcStatement::Fetch() {
  const SQLRETURN rc = SQLFetch(FHandle);
  if (rc == SQL_NO_DATA) {
    Finish();
    return false;
  }
  if (!SQL_SUCCEEDED(rc))
    Raise(u"nie można odczytać wiersza");
  // Drivers hand out the fields of a row once and in order: keep them all.
  FRow.clear();
  for (int i = 0; i < int(FColumns.size()); ++i)
    FRow.append(ReadColumn(i));
  FOnRow = true;
  return true;
}

// The rest of the batch runs, so that an error after the rows is not lost.
void TOdbcStatement::Finish() {
  FOnRow = false;
  for (;;) {
    const SQLRETURN rc = SQLMoreResults(FHandle);
    if (rc == SQL_NO_DATA)
      break;
    if (!SQL_SUCCEEDED(rc))
      Raise(u"instrukcja nie została wykonana");
  }
  SQLFreeStmt(FHandle, SQL_CLOSE);
}

bool TOdbcStatement::Next() {
  Handle();
  // After the last row, or after Reset, this answers false without asking the driver, which no
  // longer has an open cursor.
  if (!FOnRow)
    return false;
  return Fetch();
}

// Collects a field of any length in pieces of up to 8192 bytes, as repeated SQLGetData calls go on
// where the last one stopped. A null array means SQL NULL, and an empty but not null one means an
// empty value.
QByteArray TOdbcStatement::ReadLong(int column, SQLSMALLINT cType) {
  // Wide text ends each piece with a 2-byte terminator; the last piece is what is left.
  const qsizetype terminator = cType == SQL_C_WCHAR ? 2 : 0;
  QByteArray data;
  char buffer[8192];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(FHandle, SQLUSMALLINT(column + 1), cType, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA)
      break;
    if (!SQL_SUCCEEDED(rc))
      Raise(u"nie można odczytać pola");
    if (indicator == SQL_NULL_DATA)
      return QByteArray();
    const qsizetype full = qsizetype(sizeof buffer) - terminator;
    // The indicator tells how many bytes were left before this call. For 5000 characters of text
    // it is 10000 at first, more than the 8190 that fit, so 8190 are kept; the next call reports
    // 1810 and ends the loop.
    const bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > full);
    const qsizetype piece = more || indicator == SQL_NO_TOTAL ? full : qsizetype(indicator);
    data.append(buffer, piece);
    if (!more)
      break;
  }
  // An empty field leaves the array null, which ReadColumn would take for SQL NULL.
  if (data.isNull())
    data = QByteArray("");
  return data;
}

// Picks the C type by the column's type as the driver described it. It must be called for the
// columns from left to right, as Fetch does, because many drivers cannot go back to an earlier
// field.
TDbValue TOdbcStatement::ReadColumn(int column) {
  const TColumnInfo& info = FColumns[column];
  // Reads one fixed-size value. The second argument serves for its type: its size and address are
  // what SQLGetData fills.
  const auto number = [&](SQLSMALLINT cType, auto value) -> TDbValue {
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(
            SQLGetData(FHandle, SQLUSMALLINT(column + 1), cType, &value, sizeof value, &indicator)))
      Raise(u"nie można odczytać pola");
    if (indicator == SQL_NULL_DATA)
      return {};
    return value;
  };
  switch (info.Type) {
  case SQL_BIT: {
    const TDbValue bit = number(SQL_C_BIT, SQLCHAR(0));
    return bit.IsNull() ? bit : TDbValue(bit.AsInt32() != 0);
  }
  case SQL_TINYINT:
  case SQL_SMALLINT:
  case SQL_INTEGER: {
    // Read wide: some drivers call 64-bit integers INTEGER.
    const TDbValue value = number(SQL_C_SBIGINT, SQLBIGINT(0));
    const qint64 n = value.AsInt64();
    // A value that does not fit 32 bits, such as 3000000000, stays a 64-bit one instead of being
    // cut.
    if (value.IsNull() || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
      return value;
    return qint32(n);
  }
  case SQL_BIGINT: return number(SQL_C_SBIGINT, SQLBIGINT(0));
  case SQL_DECIMAL:
  case SQL_NUMERIC:
    // Whole numbers of up to 18 digits fit a 64-bit integer, whose limit is about 9.2 * 10^18.
    // Those with decimal places or more digits are read as doubles.
    if (info.Digits == 0 && info.Size <= 18)
      return number(SQL_C_SBIGINT, SQLBIGINT(0));
    return number(SQL_C_DOUBLE, SQLDOUBLE(0));
  case SQL_REAL:
  case SQL_FLOAT:
  case SQL_DOUBLE: return number(SQL_C_DOUBLE, SQLDOUBLE(0));
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIMESTAMP:
  case SQL_DATETIME: {
    SQL_TIMESTAMP_STRUCT t{};
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(
            SQLGetData(FHandle, SQLUSMALLINT(column + 1), SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator)))
      Raise(u"nie można odczytać pola");
    if (indicator == SQL_NULL_DATA)
      return {};
    const QDate date(t.year, t.month, t.day);
    // Nanoseconds back to milliseconds, the reverse of ParamBuffer: 250000000 becomes 250. Finer
    // digits are dropped.
    const QTime time(t.hour, t.minute, t.second, int(t.fraction / 1000000u));
    const QDateTime local(date, time);
    // A UTC wall clock inside the hour the local clock skips is kept as its text.
    if (!local.isValid() && date.isValid() && time.isValid())
      return DbDateTimeText(QDateTime(date, time, Qt::UTC));
    return local;
  }
  case SQL_BINARY:
  case SQL_VARBINARY:
  case SQL_LONGVARBINARY: {
    const QByteArray bytes = ReadLong(column, SQL_C_BINARY);
    if (bytes.isNull())
      return {};
    return bytes;
  }
  // Types not listed above are read as text, which the driver converts to UTF-16 whatever the
  // column's own encoding is.
  default: {
    const QByteArray wide = ReadLong(column, SQL_C_WCHAR);
    if (wide.isNull())
      return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(wide.constData()), wide.size() / 2);
  }
  }
}

// Opening an open backend closes it first. The connection string is built before any handle
// exists, so refused settings leave the backend closed. Any failure after the environment is
// allocated goes through Close, and no half-open connection remains.
void TOdbcBackend::Open(const TDbConnectSettings& settings) {
  Close();
  const QString connectionString = FProfile.ConnectionString(settings);
  SwitchPoolingOff();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv)))
    throw EDbError(QStringLiteral("Nie można przygotować obsługi ODBC."));
  try {
    // The version has to be declared before a connection handle can be allocated from the
    // environment.
    Check(SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, FEnv, u"nieobsługiwana wersja ODBC");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc), SQL_HANDLE_ENV, FEnv,
          u"nie można przygotować połączenia");
    // The result is not checked: a driver without this option still connects, only with its own
    // waiting time.
    SQLSetConnectAttrW(FDbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(LoginTimeoutSeconds),
                       SQL_IS_UINTEGER);
    const SQLRETURN rc = SQLDriverConnectW(FDbc, nullptr, const_cast<SQLWCHAR*>(Wide(connectionString)),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      // The records are read before the exception leads to Close, which frees the handle they hang
      // on.
      const TDiagnostics d = Diagnose(SQL_HANDLE_DBC, FDbc);
      const TOdbcFailure failure{d.State, d.NativeCode,
                                 d.Message.isEmpty() ? QStringLiteral("sterownik nie podał przyczyny")
                                                     : d.Message};
      throw EDbError(FProfile.ConnectFailure ? FProfile.ConnectFailure(settings, failure) : failure.Message,
                     OdbcKindOf(d), d.NativeCode, d.Message);
    }
    // Set before the session statements, because Prepare gets its handle through Dbc(), which
    // refuses a closed connection. These texts have no parameters, so they run as plain batches
    // and their SET options last for the session.
    FConnected = true;
    for (const QString& statement : FProfile.SessionStatements)
      Prepare(TDbSqlText(statement), {})->Execute();
  } catch (...) {
    Close();
    throw;
  }
}

// Builds the statement and checks it with the driver before returning it. Once the object holds
// the handle, an exception from a later step destroys it, which frees the handle and takes it out
// of FStatements.
std::unique_ptr<IDbStatement> TOdbcBackend::Prepare(const TDbSqlText& sql, const QStringList& options) {
  if (TrimText(sql.Sql()).isEmpty())
    throw EProgrammingError(QStringLiteral("Instrukcja SQL jest pusta."));
  QList<int> markerParams;
  const QString text = OdbcStatementText(sql, &markerParams);
  const SQLHSTMT handle = NewHandle();
  auto statement =
      std::make_unique<TOdbcStatement>(this, handle, text, markerParams, int(sql.ParamNames().size()));
  FStatements.insert(statement.get());
  bool hasTimeout = false;
  const QString timeout = DbOptionLineValue(options, u"CommandTimeout", &hasTimeout);
  if (hasTimeout) {
    bool valid = false;
    // Whole seconds only: "30" is taken, while "-5", "1.5" or an empty value raise the error. In
    // ODBC 0 means waiting without a limit.
    const uint seconds = TrimText(timeout).toUInt(&valid);
    if (!valid)
      throw EProgrammingError(
          QStringLiteral("Nieprawidłowy czas oczekiwania instrukcji: \"%1\".").arg(timeout));
    Check(SQLSetStmtAttrW(handle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)),
                          SQL_IS_UINTEGER),
          SQL_HANDLE_STMT, handle, u"nie można ustawić czasu oczekiwania instrukcji");
  }
  Check(SQLPrepareW(handle, const_cast<SQLWCHAR*>(Wide(text)), SQL_NTS), SQL_HANDLE_STMT, handle,
        u"nie można przygotować instrukcji");
  // Markers the layer did not write ("?" in the text) would run without a value.
  SQLSMALLINT markers = 0;
  // One parameter of the layer plus one "?" typed in the text make 2 markers against 1 known, and
  // the statement is refused. A driver that cannot count markers skips this check.
  if (SQL_SUCCEEDED(SQLNumParams(handle, &markers)) && markers != SQLSMALLINT(markerParams.size()))
    throw EProgrammingError(
        QStringLiteral("Instrukcja SQL zawiera parametr ?, któremu nie można nadać wartości."));
  return statement;
}

// Lists the tables through the ODBC catalog call instead of a query, so it needs nothing from the
// profile. The type filter leaves out views and system tables.
QStringList TOdbcBackend::TableNames() {
  const SQLHSTMT handle = NewHandle();
  // Owned like a statement, so that closing the connection frees it.
  TOdbcStatement statement(this, handle, {}, {}, 0);
  FStatements.insert(&statement);
  const QString tableType = QStringLiteral("TABLE");
  Check(
      SQLTablesW(handle, nullptr, 0, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(Wide(tableType)), SQL_NTS),
      SQL_HANDLE_STMT, handle, u"nie można odczytać listy tabel");
  QStringList names;
  for (;;) {
    const SQLRETURN rc = SQLFetch(handle);
    if (rc == SQL_NO_DATA)
      break;
    Check(rc, SQL_HANDLE_STMT, handle, u"nie można odczytać listy tabel");
    SQLWCHAR name[512] = {};
    SQLLEN indicator = 0;
    // Column 3 of the catalog result is the table name. The indicator counts bytes, hence the
    // halving below, and a negative one marks a name that is NULL or of unknown length, which is
    // passed over.
    Check(SQLGetData(handle, 3, SQL_C_WCHAR, name, sizeof name, &indicator), SQL_HANDLE_STMT, handle,
          u"nie można odczytać listy tabel");
    if (indicator >= 0)
      names.append(FromWide(name, std::min<qsizetype>(indicator / 2, std::size(name) - 1)));
  }
  SQLFreeStmt(handle, SQL_CLOSE);
  return names;
}

} // namespace

// Braces keep ";" and "=" inside a value from being read as separators, and a "}" in it is
// doubled: the key PWD with the value a}b gives "PWD={a}}b};". Keys are written as they come.
QString OdbcConnectionString(const QList<TOdbcKeyValue>& parts) {
  QString text;
  for (const TOdbcKeyValue& part : parts) {
    QString value = part.Value;
    value.replace(QLatin1String("}"), QLatin1String("}}"));
    text += part.Key + QStringLiteral("={") + value + QStringLiteral("};");
  }
  return text;
}

// Replaces each occurrence of a parameter by "?" and lists their indexes in the same order. The
// two must agree in number and order, as Execute binds marker n to entry n - 1. The list may be
// null when only the text is wanted.
QString OdbcStatementText(const TDbSqlText& sql, QList<int>* markerParams) {
  if (markerParams) {
    markerParams->clear();
    for (const TDbSqlText::TOccurrence& o : sql.Occurrences())
      markerParams->append(o.Param);
  }
  return sql.Rewritten([](int) { return QStringLiteral("?"); });
}

std::unique_ptr<IDbBackend> CreateOdbcBackend(TOdbcProfile profile) {
  return std::make_unique<TOdbcBackend>(std::move(profile));
}

// Any other value of the option, or none, means a login with user name and password.
bool SqlServerWindowsLogin(const TDbConnectSettings& settings) {
  return SameText(TrimText(settings.Option(u"Authentication")), u"auWindows");
}

QString SqlServerConnectionString(const TDbConnectSettings& settings) {
  const QString server = TrimText(settings.Server);
  if (server.isEmpty())
    throw EDbError(QStringLiteral("Podaj serwer SQL Server."));
  QList<TOdbcKeyValue> parts{{QStringLiteral("Driver"), QString::fromUtf16(SqlServerOdbcDriver)},
                             {QStringLiteral("Server"), server}};
  // The FreeTDS of Debian 12 ends a braced value at the first "};" and reads
  // "}}" as two braces, while the driver manager takes "}}" as one: a "}" in a
  // value would be read differently by the two, and could move the login to
  // another server. No such value is let through.
  const struct {
    const QString& Value;
    const char16_t* Field;
  } values[] = {{settings.Server, u"Nazwa serwera"},
                {settings.Database, u"Nazwa bazy danych"},
                {settings.UserName, u"Nazwa użytkownika"},
                {settings.Password, u"Hasło"}};
  // The check covers all four values, even the user name and password that a Windows login leaves
  // out. It looks at them as given, before any trimming.
  for (const auto& v : values)
    if (v.Value.contains(u'}'))
      throw EDbError(QStringLiteral("%1 połączenia z SQL Server nie może zawierać znaku \"}\".")
                         .arg(QString::fromUtf16(v.Field)));
  if (settings.Port > 0)
    parts.append({QStringLiteral("Port"), QString::number(settings.Port)});
  // Without a database the key is left out altogether, and the server picks the default database
  // of the login.
  if (!TrimText(settings.Database).isEmpty())
    parts.append({QStringLiteral("Database"), settings.Database});
  if (SqlServerWindowsLogin(settings)) {
    parts.append({QStringLiteral("Trusted_Connection"), QStringLiteral("Yes")});
  } else {
    parts.append({QStringLiteral("UID"), settings.UserName});
    parts.append({QStringLiteral("PWD"), settings.Password});
  }
  parts.append({QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")});
  return OdbcConnectionString(parts);
}

namespace {

// The characters SQL Server takes in a name without brackets, so "@", "#" and "$" do not end a
// word.
bool IsWordChar(QChar c) { return c == u'_' || c == u'@' || c == u'#' || c == u'$' || c.isLetterOrNumber(); }

qsizetype SkipBlanks(const QString& sql, qsizetype i) {
  while (i < sql.size() && sql[i].unicode() <= 32)
    ++i;
  return i;
}

// After the word at `i` when it is `word` (without regard to case), else -1.
qsizetype AfterWord(const QString& sql, qsizetype i, QStringView word) {
  const qsizetype end = i + word.size();
  if (end > sql.size() || !SameText(QStringView(sql).mid(i, word.size()), word))
    return -1;
  // The word has to end here: "INTO" is not found at the start of "INTOX".
  if (end < sql.size() && IsWordChar(sql[end]))
    return -1;
  return end;
}

// After one part of a name: a bracketed or quoted identifier, or a plain word.
qsizetype AfterNamePart(const QString& sql, qsizetype i) {
  if (i >= sql.size())
    return -1;
  const QChar c = sql[i];
  if (c == u'[' || c == u'"') {
    const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
    for (qsizetype j = i + 1; j < sql.size(); ++j)
      if (sql[j] == close) {
        // A doubled closing mark belongs to the name: "[a]]b]" is one part and the result is 6,
        // the position after the last "]". A name that is never closed gives -1.
        if (j + 1 < sql.size() && sql[j + 1] == close) {
          ++j;
          continue;
        }
        return j + 1;
      }
    return -1;
  }
  qsizetype j = i;
  while (j < sql.size() && IsWordChar(sql[j]))
    ++j;
  return j > i ? j : -1;
}

// After the parenthesis that closes the one at `i` (texts in quotes skipped).
qsizetype AfterParentheses(const QString& sql, qsizetype i) {
  int depth = 0;
  for (qsizetype j = i; j < sql.size(); ++j) {
    const QChar c = sql[j];
    if (c == u'\'' || c == u'"' || c == u'[') {
      const QChar close = c == u'[' ? QChar(u']') : c;
      // Steps over quoted content, so a parenthesis in it does not count: in "(a, [b)])" the match
      // is the last character. A doubled quote inside a text closes it and opens it again at once,
      // which comes to the same end.
      for (++j; j < sql.size() && sql[j] != close; ++j) {
      }
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')' && --depth == 0) {
      return j + 1;
    }
  }
  return -1;
}

} // namespace

// Adds an OUTPUT clause to an INSERT so that the statement returns the new id as a row. SQL Server
// wants it after the table and its column list, before VALUES or SELECT: "INSERT INTO T (a) VALUES
// (1)" becomes "INSERT INTO T (a) OUTPUT INSERTED.Id VALUES (1)". A text that does not start with
// INSERT, or whose name or column list does not end, raises an error.
QString SqlServerInsertReturningSql(const QString& insertSql, const QString& idColumn) {
  QString sql = TrimText(insertSql);
  while (sql.endsWith(u';'))
    sql = TrimRightText(QStringView(sql).chopped(1));
  const auto fail = [] {
    return EProgrammingError(
        QStringLiteral("Nie można odczytać nowego identyfikatora z tej instrukcji INSERT."));
  };
  qsizetype i = AfterWord(sql, 0, u"INSERT");
  if (i < 0)
    throw fail();
  i = SkipBlanks(sql, i);
  // INTO is optional in SQL Server, so its absence is no error.
  if (const qsizetype into = AfterWord(sql, i, u"INTO"); into >= 0)
    i = SkipBlanks(sql, into);
  i = AfterNamePart(sql, i);
  // Follows the dots of a name such as dbo.T or [db].[dbo].[T]. A dot with no name part after it
  // gives -1.
  while (i >= 0 && i < sql.size() && sql[i] == u'.')
    i = AfterNamePart(sql, i + 1);
  if (i < 0)
    throw fail();
  // The position is moved only when a column list follows. Otherwise it stays right behind the
  // table name, and the blank after it goes on separating the clause from what comes next.
  const qsizetype next = SkipBlanks(sql, i);
  if (next < sql.size() && sql[next] == u'(') {
    i = AfterParentheses(sql, next);
    if (i < 0)
      throw fail();
  }
  // The column name goes in as written, so a name that needs brackets must arrive with them.
  const QString output = QStringLiteral(" OUTPUT INSERTED.") + idColumn;
  // "INSERT INTO T(a)VALUES(1)" is valid without blanks, but OUTPUT INSERTED.Id directly before
  // VALUES would run into one word, so a blank is added there.
  const bool blankAfter = i < sql.size() && sql[i].unicode() <= 32;
  return sql.left(i) + output + (blankAfter || i == sql.size() ? QString() : QStringLiteral(" ")) +
         sql.mid(i);
}

// Sorts a failed connection by its cause. The native code is tried before the SQLSTATE because it
// is more exact: 20012 arriving with state 08001 is an unknown host, and the state alone would say
// only that the server was not reached.
TSqlServerRefusal SqlServerRefusal(const QString& AState, int ANativeCode) {
  switch (ANativeCode) {
  // The server's refusals of a login, and FreeTDS's "Login incorrect".
  case 18452:
  case 18456:
  case 18470:
  case 18486:
  case 18487:
  case 18488:
  case 20014: return TSqlServerRefusal::LoginRefused;
  // FreeTDS: no such computer, or a server name it cannot resolve.
  case 20012:
  case 20013: return TSqlServerRefusal::UnknownHost;
  // FreeTDS: no connection, a timed-out one, one that failed at once.
  case 20002:
  case 20003:
  case 20009: return TSqlServerRefusal::NotReached;
  default: break;
  }
  if (AState == u"28000")
    return TSqlServerRefusal::LoginRefused;
  if (AState == u"08001" || AState == u"HYT00" || AState == u"08S01")
    return TSqlServerRefusal::NotReached;
  return TSqlServerRefusal::Other;
}

// Builds the whole text shown for a failed connection: the server, the probable cause when one is
// known, then the driver's message. An unrecognised failure goes without a cause, straight to the
// driver's message.
QString SqlServerConnectFailure(const TDbConnectSettings& settings, const TOdbcFailure& failure) {
  const QString server = TrimText(settings.Server);
  const bool windows = SqlServerWindowsLogin(settings);
  QString instance;
  // The instance's port comes from the server's Browser unless a port is given.
  if (const qsizetype slash = server.indexOf(u'\\');
      slash >= 0 && settings.Port == 0 && !server.contains(u','))
    instance = TrimText(QStringView(server).mid(slash + 1));
  QString cause;
  switch (SqlServerRefusal(failure.State, failure.NativeCode)) {
  case TSqlServerRefusal::NotReached:
    cause = instance.isEmpty()
                ? QStringLiteral("serwer nie odpowiada albo nie istnieje")
                : QStringLiteral("serwer nie odpowiada, nie istnieje albo nie ma na nim instancji %1 "
                                 "(jej port podaje usługa SQL Server Browser)")
                      .arg(instance);
    break;
  case TSqlServerRefusal::UnknownHost: cause = QStringLiteral("nie znaleziono komputera o tej nazwie"); break;
  case TSqlServerRefusal::LoginRefused:
    cause = windows ? QStringLiteral("serwer odrzucił logowanie kontem Windows")
                    : QStringLiteral("serwer odrzucił logowanie (sprawdź użytkownika i hasło)");
    break;
  case TSqlServerRefusal::Other: break;
  }
  QString text = windows ? QStringLiteral("Nie można zalogować się do serwera SQL Server %1 kontem Windows "
                                          "(logowanie zintegrowane Kerberos): ")
                               .arg(server)
                         : QStringLiteral("Nie można połączyć się z serwerem SQL Server %1: ").arg(server);
  if (cause.isEmpty())
    return text + failure.Message;
  return text + cause + QStringLiteral(". Komunikat sterownika: ") + failure.Message;
}

// Ties the SQL Server functions above to the general backend. ConnectFailure may be left empty, as
// Open tests it first; ConnectionString and InsertReturningSql are called without a test, so a
// profile has to set them.
TOdbcProfile SqlServerOdbcProfile() {
  TOdbcProfile profile;
  profile.ConnectionString = &SqlServerConnectionString;
  // Filtered indexes and indexed views refuse changes from sessions without these.
  profile.SessionStatements = {QStringLiteral("SET ANSI_NULLS ON; SET ANSI_PADDING ON; SET ANSI_WARNINGS ON; "
                                              "SET ARITHABORT ON; SET CONCAT_NULL_YIELDS_NULL ON; "
                                              "SET QUOTED_IDENTIFIER ON")};
  profile.InsertReturningSql = &SqlServerInsertReturningSql;
  profile.DatabaseListSql = QStringLiteral("SELECT name FROM sys.databases");
  profile.ConnectFailure = &SqlServerConnectFailure;
  return profile;
}

std::unique_ptr<IDbBackend> CreateSqlServerBackend() { return CreateOdbcBackend(SqlServerOdbcProfile()); }
