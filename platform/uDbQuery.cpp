/*
 * Runs an SQL statement for a connection: the text is split into parameter names with a value slot
 * for each, prepared on first use, bound anew at each run and then stepped row by row. FActive and
 * FHasRow together tell whether there is a current row, and field values cannot be read without
 * one. Changing the text or an option frees the prepared statement, while closing merely resets
 * it. The last function uses such a query to write the header of a new SQLite file.
 */
#include "uDbQuery.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "uAppText.h"

namespace {

// The name goes into the SQL text unbound, so just ASCII letters, digits and "_" pass: "id_2"
// does; "2id", "a b" and an empty name do not.
bool IsPlainIdentifier(QStringView name) {
  if (name.isEmpty() || name[0].isDigit())
    return false;
  for (QChar c : name)
    if (!(c == u'_' || (c.unicode() < 0x80 && c.isLetterOrNumber())))
      return false;
  return true;
}

// A size above 6 makes text[6] valid. That character must be a blank or control character, so
// "insert into t" passes and "INSERTED" fails.
bool StartsWithInsert(const QString& sql) {
  const QString text = TrimText(sql);
  return text.size() > 6 && text.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive) &&
         text[6].unicode() <= 32;
}

} // namespace

TDbQuery::TDbQuery(TDbConnection& connection, const QString& sql)
    : FConnection(&connection), FText(sql), FValues(FText.ParamNames().size()) {
  connection.Attach(this);
}

TDbQuery::~TDbQuery() {
  Release();
  if (FConnection)
    FConnection->Detach(this);
}

TDbConnection& TDbQuery::Owner() const {
  if (!FConnection)
    throw EDbError(QStringLiteral("Zapytanie nie ma połączenia z bazą danych."));
  return *FConnection;
}

// Options survive; the value slots start empty, which is not the same as holding NULL.
void TDbQuery::SetSQL(const QString& sql) {
  Release();
  FText = TDbSqlText(sql);
  FValues = QList<std::optional<TDbValue>>(FText.ParamNames().size());
}

bool TDbQuery::SetParam(QStringView name, const TDbValue& value) {
  const int index = FText.ParamIndex(name);
  if (index < 0)
    return false;
  FValues[index] = value;
  return true;
}

// Options take effect when the statement is prepared, so one prepared earlier has to go.
void TDbQuery::SetOption(const QString& name, const QString& value) {
  Release();
  const QString line = name + QLatin1Char('=') + value;
  for (QString& existing : FOptions) {
    const qsizetype eq = existing.indexOf(QLatin1Char('='));
    if (SameText(TrimText(QStringView(existing).left(eq < 0 ? existing.size() : eq)), name)) {
      existing = line;
      return;
    }
  }
  FOptions.append(line);
}

IDbStatement& TDbQuery::Statement() {
  if (!FStatement)
    FStatement = Owner().Backend().Prepare(FText, FOptions);
  return *FStatement;
}

// Matches by name because the rewritten INSERT may number its parameters differently. Each name in
// `text` must exist in FText and have its value, so RequireValues runs first.
void TDbQuery::BindAll(IDbStatement& statement, const TDbSqlText& text) {
  for (int i = 0; i < int(text.ParamNames().size()); ++i) {
    const int own = FText.ParamIndex(text.ParamNames()[i]);
    statement.Bind(i, *FValues[own]);
  }
}

void TDbQuery::RequireValues() const {
  for (qsizetype i = 0; i < FValues.size(); ++i)
    if (!FValues[i])
      throw EProgrammingError(
          QStringLiteral("Parametr :%1 instrukcji SQL nie otrzymał wartości.").arg(FText.ParamNames()[i]));
}

void TDbQuery::Prepare() {
  Owner().Guard([&] { Statement(); });
}

void TDbQuery::Open() {
  Close();
  TDbConnection& connection = Owner();
  connection.Guard([&] {
    RequireValues();
    IDbStatement& statement = Statement();
    BindAll(statement, FText);
    FHasRow = statement.Execute();
    // Set after Execute, so a failed run leaves the query closed.
    FActive = true;
  });
}

qint64 TDbQuery::ExecSQL() {
  Open();
  // The SQLite back end has the change count only after the last step, so returned rows are read
  // through first.
  while (FHasRow)
    Next();
  FActive = false;
  return FStatement->RowsAffected();
}

// Works on a statement of its own, leaving FStatement prepared for the original text. An INSERT of
// several rows gives the id of the first returned row.
qint64 TDbQuery::ExecInsert(const QString& idColumn) {
  Close();
  TDbConnection& connection = Owner();
  return connection.Guard([&] {
    if (!IsPlainIdentifier(idColumn))
      throw EProgrammingError(
          QStringLiteral("Nieprawidłowa nazwa kolumny identyfikatora: \"%1\".").arg(idColumn));
    if (!StartsWithInsert(SQL()))
      throw EProgrammingError(QStringLiteral("Nowy identyfikator można odczytać tylko z instrukcji INSERT."));
    RequireValues();
    IDbBackend& backend = connection.Backend();
    const TDbSqlText text(backend.InsertReturningSql(SQL(), idColumn));
    const std::unique_ptr<IDbStatement> statement = backend.Prepare(text, FOptions);
    BindAll(*statement, text);
    if (!statement->Execute())
      throw EDbError(QStringLiteral("Instrukcja INSERT nie zwróciła nowego identyfikatora."));
    const qint64 id = statement->Column(0).AsInt64();
    // Steps to the end so that the INSERT finishes before its statement is freed.
    while (statement->Next()) {
    }
    return id;
  });
}

void TDbQuery::Close() {
  if (FStatement && FActive)
    FStatement->Reset();
  FActive = false;
  FHasRow = false;
}

void TDbQuery::Release() {
  Close();
  FStatement.reset();
}

void TDbQuery::Next() {
  if (!FActive || !FHasRow)
    return;
  Owner().Guard([&] {
    try {
      FHasRow = FStatement->Next();
    } catch (...) {
      // A failed step ends the run: going on would start the rows again.
      Close();
      throw;
    }
  });
}

int TDbQuery::FieldCount() const { return FStatement ? FStatement->ColumnCount() : 0; }

void TDbQuery::RequireField(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EArgumentOutOfRangeException(
        QStringLiteral("Pole %1 poza zakresem wyniku (0..%2).").arg(index).arg(FieldCount() - 1));
}

QString TDbQuery::FieldName(int index) const {
  RequireField(index);
  return FStatement->ColumnName(index);
}

// Of columns with equal names the first wins.
int TDbQuery::FieldIndex(QStringView name) const {
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(FStatement->ColumnName(i), name))
      return i;
  return -1;
}

void TDbQuery::RequireRow() const {
  if (Eof())
    throw EDbError(QStringLiteral("Brak bieżącego wiersza wyniku zapytania."));
}

TDbValue TDbQuery::Field(int index) const {
  RequireRow();
  RequireField(index);
  return FStatement->Column(index);
}

TDbValue TDbQuery::FieldByName(QStringView name) const {
  RequireRow();
  const int index = FieldIndex(name);
  if (index < 0)
    throw EDbError(QStringLiteral("Wynik zapytania nie ma pola \"%1\".").arg(name));
  return FStatement->Column(index);
}

// O_EXCL makes the check for an existing file and the creation one step, and the private mode
// applies from the start.
int CreatePrivateSqliteFile(const QString& AFileName) {
  const int fd = ::open(QFile::encodeName(AFileName).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  ::close(fd);
  try {
    TDbConnectSettings settings;
    settings.Provider = QStringLiteral("SQLite");
    settings.Database = AFileName;
    TDbConnection connection;
    connection.SetSettings(settings);
    connection.Connect();
    // Assigning user_version, even to 0, makes SQLite write the header page.
    TDbQuery(connection, QStringLiteral("PRAGMA user_version = 0")).ExecSQL();
  } catch (...) {
    // A file without its header (a full disk) would stand in the way of the
    // next attempt and be refused as a damaged database: this call made it,
    // so it goes, with the journal the failed write may have left.
    for (const char* suffix : {"", "-journal"})
      ::unlink(QFile::encodeName(AFileName + QLatin1String(suffix)).constData());
    throw;
  }
  return 0;
}
