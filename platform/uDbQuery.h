#pragma once
// A statement on a connection with ":name" parameters, and its result rows.
//
// Values are always bound, never pasted into the SQL. Setting a name the
// statement lacks is skipped, so one set of values serves an INSERT and an
// UPDATE; a parameter of the statement left without a value raises
// EProgrammingError before anything runs.

#include "uDbConnection.h"

#include <optional>

class TDbQuery {
public:
  explicit TDbQuery(TDbConnection& connection, const QString& sql = {});
  ~TDbQuery();
  TDbQuery(const TDbQuery&) = delete;
  TDbQuery& operator=(const TDbQuery&) = delete;

  // Null once the connection is gone.
  TDbConnection* Connection() const { return FConnection; }

  const QString& SQL() const { return FText.Sql(); }
  // A new statement: closes the query and forgets the values.
  void SetSQL(const QString& sql);

  const QStringList& ParamNames() const { return FText.ParamNames(); }
  qsizetype ParamCount() const { return FText.ParamNames().size(); }
  // Gives the parameter its value; false (and nothing set) when the statement
  // has no parameter of that name.
  bool SetParam(QStringView name, const TDbValue& value);

  // Query options, lines "name=value" for the back end ("SQL Server.DescribeParams").
  void SetOption(const QString& name, const QString& value);
  const QStringList& Options() const { return FOptions; }

  // Prepares the statement now instead of at the first run.
  void Prepare();
  // Runs the statement; the first row, when there is one, is the current row.
  void Open();
  // Runs the statement to its end; the number of rows it changed.
  qint64 ExecSQL();
  // Runs an INSERT and returns the new value of `idColumn`, read in the same
  // statement ("RETURNING" on SQLite), never by a separate question for the last id.
  qint64 ExecInsert(const QString& idColumn = QStringLiteral("id"));
  // Ends the run; the statement stays prepared.
  void Close();
  bool Active() const { return FActive; }

  // No current row: the rows are used up, or there were none.
  bool Eof() const { return !FActive || !FHasRow; }
  void Next();

  int FieldCount() const;
  QString FieldName(int index) const;
  // The position of a column by name (without regard to case), or -1.
  int FieldIndex(QStringView name) const;
  // A field of the current row.
  TDbValue Field(int index) const;
  TDbValue FieldByName(QStringView name) const;

private:
  friend class TDbConnection;
  // Ends the run and frees the prepared statement (the connection is closing).
  void Release();
  TDbConnection& Owner() const;
  IDbStatement& Statement();
  void BindAll(IDbStatement& statement, const TDbSqlText& text);
  void RequireValues() const;
  void RequireRow() const;
  void RequireField(int index) const;

  TDbConnection* FConnection;
  TDbSqlText FText;
  QList<std::optional<TDbValue>> FValues;
  QStringList FOptions;
  std::unique_ptr<IDbStatement> FStatement;
  bool FActive = false;
  bool FHasRow = false;
};

// Makes a new SQLite database file private to the user (0600) and writes
// SQLite's header into it at once: the program refuses an empty file, which
// only a damaged or truncated database leaves. An existing file is never
// touched. 0, or the errno of the failed creation; a failed header write
// removes the file again and raises as any statement does.
int CreatePrivateSqliteFile(const QString& AFileName);
