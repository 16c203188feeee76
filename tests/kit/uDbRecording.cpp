/*
 * Plays a database engine that runs nothing: it logs each executed statement and takes the results
 * from the test's callbacks. TRecordingDb registers a factory, the factory makes a backend for a
 * connection, and the backend prepares statements; all of them share one TState. The test's
 * settings are read through the state's Owner at the moment of use, so a test may change them
 * between calls. Once the TRecordingDb is gone Owner is null: connecting and preparing then raise
 * EDbError, while a statement already prepared answers no rows.
 */
#include "uDbRecording.h"

#include "uAppText.h"

#include <utility>

namespace TestKit {

// Held by shared pointer, so a connection that outlives its TRecordingDb can still log and lower
// Open when it closes. Owner does not keep the TRecordingDb alive.
struct TRecordingDb::TState {
  TRecordingDb* Owner = nullptr;
  QList<TRecordedStatement> Runs;
  QList<TDbConnectSettings> Connects;
  int Open = 0;
};

namespace {

class TRecordingStatement final : public IDbStatement {
public:
  TRecordingStatement(std::shared_ptr<TRecordingDb::TState> state, const TDbSqlText& sql,
                      const QStringList& options)
      : FState(std::move(state)) {
    FRun.Sql = sql.Sql();
    FRun.Options = options;
    FRun.ParamNames = sql.ParamNames();
    // One slot for each parameter name lets Bind write by zero-based index; a parameter that is
    // not bound is logged with a default value.
    FRun.Values = QList<TDbValue>(sql.ParamNames().size());
  }
  void Bind(int param, const TDbValue& value) override { FRun.Values[param] = value; }
  bool Execute() override {
    // Logged before Answer is called, so a statement whose answer raises an error is in the log
    // too. Each execution adds its own copy with the values bound at that time.
    FState->Runs.append(FRun);
    const TRecordingDb* owner = FState->Owner;
    FResult = owner && owner->Answer ? owner->Answer(FRun) : TRecordedAnswer{};
    FRow = 0;
    return More();
  }
  bool Next() override {
    ++FRow;
    return More();
  }
  // Moves past the last row but keeps the bound values; the next Execute starts again at row 0.
  void Reset() override { FRow = FResult.Rows.size(); }
  int ColumnCount() const override { return int(FResult.Columns.size()); }
  QString ColumnName(int column) const override { return FResult.Columns.value(column); }
  // A row or column out of range yields a default value, so an answer may have rows shorter than
  // its columns.
  TDbValue Column(int column) const override { return FResult.Rows.value(FRow).value(column); }
  qint64 RowsAffected() const override { return FResult.RowsAffected; }

private:
  // With two rows and an ErrorAfterRows text, Execute and the first Next return true and the
  // second Next throws. The exchange empties the text, so the error is raised once per execution.
  // With no rows, Execute itself throws.
  bool More() {
    if (FRow < FResult.Rows.size())
      return true;
    if (!FResult.ErrorAfterRows.isEmpty())
      throw EDbError(std::exchange(FResult.ErrorAfterRows, QString()));
    return false;
  }

  std::shared_ptr<TRecordingDb::TState> FState;
  TRecordedStatement FRun;
  TRecordedAnswer FResult;
  qsizetype FRow = 0;
};

class TRecordingBackend final : public IDbBackend {
public:
  explicit TRecordingBackend(std::shared_ptr<TRecordingDb::TState> state) : FState(std::move(state)) {}
  ~TRecordingBackend() override { Close(); }
  void Open(const TDbConnectSettings& settings) override {
    // Closing first keeps a reopened backend from being counted twice in Open.
    Close();
    // Logged before the checks below, so refused attempts show in Connects although they do not
    // raise Open.
    FState->Connects.append(settings);
    if (!Owner().ConnectError.isEmpty())
      throw EDbError(Owner().ConnectError);
    if (Owner().ConnectRefusal) {
      const QString refusal = Owner().ConnectRefusal(settings);
      if (!refusal.isEmpty())
        throw EDbError(refusal);
    }
    FOpen = true;
    ++FState->Open;
  }
  void Close() override {
    // The destructor and a failed rollback also come here, so the count drops only if this backend
    // was open.
    if (FOpen)
      --FState->Open;
    FOpen = false;
  }
  bool IsOpen() const override { return FOpen; }
  void StartTransaction(TDbLockMode) override {
    Mark(QStringLiteral("BEGIN"));
    FInTransaction = true;
  }
  void Commit() override {
    Mark(QStringLiteral("COMMIT"));
    FInTransaction = false;
  }
  void Rollback() override {
    Mark(QStringLiteral("ROLLBACK"));
    FInTransaction = false;
    if (!Owner().RollbackError.isEmpty()) {
      // As a real connection whose rollback failed: closed as broken.
      Close();
      throw EDbError(Owner().RollbackError);
    }
  }
  bool InTransaction() const override { return FInTransaction; }
  std::unique_ptr<IDbStatement> Prepare(const TDbSqlText& sql, const QStringList& options) override {
    // Called only for its check: it throws when the TRecordingDb is gone.
    Owner();
    return std::make_unique<TRecordingStatement>(FState, sql, options);
  }
  QString InsertReturningSql(const QString& sql, const QString& idColumn) const override {
    return sql + QStringLiteral(" /* OUTPUT INSERTED.") + idColumn + QStringLiteral(" */");
  }
  QStringList TableNames() override { return Owner().TableNames; }
  QStringList DatabaseNames() override { return {}; }

private:
  TRecordingDb& Owner() const {
    if (!FState->Owner)
      throw EDbError(QStringLiteral("Dostawca nagrywający już nie istnieje."));
    return *FState->Owner;
  }
  // Transaction marks go straight to the log and are not passed to Answer.
  void Mark(const QString& text) {
    TRecordedStatement run;
    run.Sql = text;
    FState->Runs.append(run);
  }
  std::shared_ptr<TRecordingDb::TState> FState;
  bool FOpen = false;
  bool FInTransaction = false;
};

} // namespace

TDbValue TRecordedStatement::Value(QStringView name) const {
  for (qsizetype i = 0; i < ParamNames.size(); ++i)
    if (SameText(ParamNames[i], name))
      return Values[i];
  return {};
}

TRecordingDb::TRecordingDb(const QString& provider)
    : FProvider(provider), FState(std::make_shared<TState>()) {
  FState->Owner = this;
  // The factory captures the state and not this, so backends depend on the TRecordingDb only
  // through Owner.
  RegisterDbProvider(
      {FProvider, [state = FState] { return std::make_unique<TRecordingBackend>(state); }, {}});
}

TRecordingDb::~TRecordingDb() {
  FState->Owner = nullptr;
  UnregisterDbProvider(FProvider);
}

std::unique_ptr<TDbConnection> TRecordingDb::Open(const QStringList& options) {
  auto connection = std::make_unique<TDbConnection>();
  TDbConnectSettings settings;
  settings.Provider = FProvider;
  settings.Server = QStringLiteral("127.0.0.1");
  settings.Database = QStringLiteral("Wastrix");
  settings.Options = options;
  connection->SetSettings(settings);
  connection->Connect();
  return connection;
}

// Refers to the live list, which grows with later statements and is emptied by Clear; copy it to
// keep a snapshot.
const QList<TRecordedStatement>& TRecordingDb::Runs() const { return FState->Runs; }

const QList<TDbConnectSettings>& TRecordingDb::Connects() const { return FState->Connects; }

int TRecordingDb::OpenConnections() const { return FState->Open; }

QStringList TRecordingDb::Statements() const {
  QStringList texts;
  for (const TRecordedStatement& run : FState->Runs)
    texts.append(run.Sql);
  return texts;
}

// Leaves the count of open connections alone, since clearing the log closes none.
void TRecordingDb::Clear() {
  FState->Runs.clear();
  FState->Connects.clear();
}

} // namespace TestKit
