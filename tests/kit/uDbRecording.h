#pragma once
// A recording database provider for the statements of engines that do not run
// here (SQL Server, SQL Server Compact): every statement a connection runs is
// kept with its values, transactions are kept as "BEGIN", "COMMIT" and
// "ROLLBACK", and the answers come from the test.

#include "uDbConnection.h"

#include <functional>
#include <memory>

namespace TestKit {

struct TRecordedStatement {
  QString Sql;
  QStringList ParamNames;
  QList<TDbValue> Values; // parallel to ParamNames
  QStringList Options;    // the query's option lines

  // The value bound to a parameter (Null when there is none of that name).
  TDbValue Value(QStringView name) const;
};

// What a statement answers: result rows, or the rows it changed.
struct TRecordedAnswer {
  QStringList Columns;
  QList<QList<TDbValue>> Rows;
  qint64 RowsAffected = 0;
  // Raised as EDbError once the rows are read, as a later statement of a
  // batch fails after the results of the earlier ones.
  QString ErrorAfterRows = {};
};

// Registers the provider for its life (replacing a provider of that name).
class TRecordingDb {
public:
  explicit TRecordingDb(const QString& provider = QStringLiteral("SQL Server"));
  ~TRecordingDb();
  TRecordingDb(const TRecordingDb&) = delete;
  TRecordingDb& operator=(const TRecordingDb&) = delete;

  // A connected connection of the provider with the given option lines
  // ("SQL Server.Provider=prCompact" for a Compact file).
  std::unique_ptr<TDbConnection> Open(const QStringList& options = {});

  // The answer of each statement; an answer may raise EDbError. Without one
  // every statement answers no rows.
  std::function<TRecordedAnswer(const TRecordedStatement&)> Answer;
  // What the connection lists as its tables.
  QStringList TableNames;
  // Not empty: connecting raises EDbError with this text.
  QString ConnectError;
  // Not empty: a rollback, once recorded, closes the connection and raises
  // EDbError with this text, as on a connection the server dropped.
  QString RollbackError;
  // Set: connecting raises EDbError with its answer when that is not empty.
  std::function<QString(const TDbConnectSettings&)> ConnectRefusal;

  // The settings of every connect, in order.
  const QList<TDbConnectSettings>& Connects() const;
  // Connections of the provider open now.
  int OpenConnections() const;

  // Everything run so far, in order.
  const QList<TRecordedStatement>& Runs() const;
  // The SQL texts run so far, transactions included.
  QStringList Statements() const;
  void Clear();

  struct TState; // shared with the provider's connections

private:
  QString FProvider;
  std::shared_ptr<TState> FState;
};

} // namespace TestKit
