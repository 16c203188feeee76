#pragma once
// The seam between the data-access layer and one database engine. The layer
// (connection, query) does everything engines share: finding ":name"
// parameters, refusing unbound ones, transactions bookkeeping, errors; a back
// end only speaks to its engine.

#include "uDbValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>

#include <functional>
#include <memory>

// The SQL dialect of a connection, as the program's SQL is chosen by it.
enum class TDbDialect { Other, SqlServer, SqlCompact, Sqlite };

// How a transaction starts: Immediate takes the write lock at once (SQLite
// "BEGIN IMMEDIATE"), so that two writers queue instead of deadlocking.
enum class TDbLockMode { Deferred, Immediate };

// A statement's text with its named parameters: a colon and a name of letters,
// digits and "_", outside string literals, quoted or bracketed identifiers and
// comments; "::" is no parameter. Names are compared without regard to case,
// and a name may occur more than once.
class TDbSqlText {
public:
  struct TOccurrence {
    qsizetype Position = 0; // of the colon
    qsizetype Length = 0;   // colon and name
    int Param = 0;          // index into ParamNames
  };

  TDbSqlText() = default;
  explicit TDbSqlText(const QString& sql);

  const QString& Sql() const { return FSql; }
  // Distinct names in the order of their first occurrence, as first written.
  const QStringList& ParamNames() const { return FNames; }
  const QList<TOccurrence>& Occurrences() const { return FOccurrences; }
  int ParamIndex(QStringView name) const;
  // The text with each occurrence replaced by the placeholder of its parameter.
  QString Rewritten(const std::function<QString(int param)>& placeholder) const;

private:
  QString FSql;
  QStringList FNames;
  QList<TOccurrence> FOccurrences;
};

// What a back end needs to open a connection.
struct TDbConnectSettings {
  QString Provider;
  QString Server;
  int Port = 0;
  QString Database;
  QString UserName;
  QString Password;
  // Lines "name=value"; a name is "<provider>.<option>" or the bare option.
  QStringList Options;

  // The value of an option of this provider: the line "<provider>.<name>",
  // else the line "<name>" (the first such line; names without regard to case).
  QString Option(QStringView name, bool* found = nullptr) const;
};

// The first line of `lines` whose name (the text before its first "=",
// trimmed) is `name` without regard to case: its value, else empty.
QString DbOptionLineValue(const QStringList& lines, QStringView name, bool* found = nullptr);
// Option text (lines ended by CR LF or LF) as lines, empty lines left out.
QStringList DbOptionLines(QStringView text);

// Collations compare the engine's own UTF-8 texts (no copy per comparison).
using TDbCollation = std::function<int(QUtf8StringView, QUtf8StringView)>;
using TDbFunction = std::function<TDbValue(const QList<TDbValue>& arguments)>;

// A prepared statement of a back end.
class IDbStatement {
public:
  virtual ~IDbStatement() = default;
  // Gives parameter `param` (an index into the statement's ParamNames) its value.
  virtual void Bind(int param, const TDbValue& value) = 0;
  // Runs the statement with the bound values; true when a first row is there.
  virtual bool Execute() = 0;
  // Moves to the next row; false when there is none (the statement is then done).
  virtual bool Next() = 0;
  // Ends a run early, releasing what the engine holds for it.
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual QString ColumnName(int column) const = 0;
  // The column of the current row.
  virtual TDbValue Column(int column) const = 0;
  // Rows changed by the statement's last finished run (0 for statements that change none).
  virtual qint64 RowsAffected() const = 0;
};

// One connection of one engine. Errors are raised as EDbError; a statement
// with a parameter the layer cannot give a value raises EProgrammingError.
class IDbBackend {
public:
  virtual ~IDbBackend() = default;
  virtual void Open(const TDbConnectSettings& settings) = 0;
  // Closes the connection (never raises); statements still alive raise EDbError when used.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  virtual void StartTransaction(TDbLockMode mode) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // `options`: lines "name=value" set on the query.
  virtual std::unique_ptr<IDbStatement> Prepare(const TDbSqlText& sql, const QStringList& options) = 0;
  // The INSERT statement made to return the new value of `idColumn` as its one
  // row, in the same statement.
  virtual QString InsertReturningSql(const QString& insertSql, const QString& idColumn) const = 0;

  virtual QStringList TableNames() = 0;
  virtual QStringList DatabaseNames() = 0;

  // Engines that take collations and functions written in the program.
  virtual bool SupportsCollations() const { return false; }
  virtual void RegisterCollation(const QString& name, TDbCollation compare);
  // A function of its arguments only (the engine may use it in indexes).
  virtual void RegisterFunction(const QString& name, int argumentCount, TDbFunction function);
};
