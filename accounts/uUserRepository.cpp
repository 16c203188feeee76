/*
 * Creates and upgrades the database tables for users, roles, rights and remembered logins, and
 * reads and writes those records for the rest of the program. The free functions at the top supply
 * the SQL of seven numbered migration steps and small helpers for queries and values, and the
 * repository's methods build on them. Reading a user takes three stages: the main row, the lists
 * kept in side tables, then the rights that roles add. Saving and deleting users or roles goes
 * through RunWrite, so that checks and writes share one transaction, with a further lock where the
 * number of active administrators could drop. The migrations must be registered and run before the
 * other methods find their tables. A remembered login is a selector and a secret; the table holds
 * the secret's hash, and a change of password removes the user's remembered logins.
 */
#include "uUserRepository.h"

#include "uAppClock.h"
#include "uAppText.h"
#include "uCrypto.h"
#include "uDbQuery.h"
#include "uFileEncryption.h"
#include "uInstallationSettings.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------
// Tables

// Columns, then named constraints, separated by ", ".
QString CreateTable(const QString& table, const QStringList& items) {
  // The two values go into one arg call, which fills both places in a single pass; a percent sign
  // inside an item is therefore not taken for a place to fill.
  return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, items.join(QStringLiteral(", ")));
}

QString Unique(const QString& name, const QString& columns) {
  return QStringLiteral("CONSTRAINT %1 UNIQUE (%2)").arg(name, columns);
}

// With cascade, deleting the referenced row deletes the referring rows too. Without it, a database
// that enforces foreign keys refuses to delete a row still referred to, which is what the links to
// roles use.
QString ForeignKey(const QString& name, const QString& column, const QString& table, bool cascade) {
  return QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (id)%4")
      .arg(name, column, table, cascade ? QStringLiteral(" ON DELETE CASCADE") : QString());
}

// The column types of one dialect, worked out once and shared by the steps. The initialisers read
// the parameter d and not Dialect, because Dialect is declared last and so is still unset while
// the strings are built.
struct TTypes {
  explicit TTypes(const TSqlDialect& d)
      : Int(SqlIntegerType(d)), Small(SqlSmallIntType(d)), Date(SqlDateTimeType(d)),
        Key(SqlIdentityColumn(d, false)), Dialect(d) {}
  QString Text(int n) const { return SqlTextType(Dialect, n); }
  QString Int, Small, Date, Key;
  TSqlDialect Dialect;
};

// The user table as step 1 leaves it. The skala_okien column is absent on purpose: step 2 adds it,
// and having it here too would make that ALTER TABLE fail on a new database. The id is a plain
// integer with no automatic numbering, since NextId supplies it.
QString UserTableSql(const TTypes& t) {
  return CreateTable(
      QStringLiteral("uzytkownik"),
      {QStringLiteral("id ") + t.Int + QStringLiteral(" NOT NULL PRIMARY KEY"),
       QStringLiteral("login ") + t.Text(50) + QStringLiteral(" NOT NULL"),
       QStringLiteral("imie_nazwisko ") + t.Text(100), QStringLiteral("email ") + t.Text(100),
       QStringLiteral("skrot_hasla ") + t.Text(128) + QStringLiteral(" NOT NULL"),
       QStringLiteral("administrator ") + t.Small + QStringLiteral(" DEFAULT 0 NOT NULL"),
       QStringLiteral("aktywny ") + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL"),
       QStringLiteral("wymagana_zmiana_hasla ") + t.Small + QStringLiteral(" DEFAULT 0 NOT NULL"),
       QStringLiteral("uwagi ") + t.Text(1000), QStringLiteral("data_utworzenia ") + t.Date,
       QStringLiteral("data_modyfikacji ") + t.Date, QStringLiteral("data_ostatniego_logowania ") + t.Date,
       Unique(QStringLiteral("uq_uzytkownik_login"), QStringLiteral("login"))});
}

// A right table as step 1 (users) and step 3 (roles) create it: the five first
// permissions; step 6 adds sending and fetching.
QString RightTableSql(const TTypes& t, const QString& table, const QString& key, const QString& owner,
                      const QString& uqName, const QString& fkName) {
  // This id is numbered by the database, so the inserts into right tables do not name it.
  QStringList items = {QStringLiteral("id ") + t.Key,
                       key + QLatin1Char(' ') + t.Int + QStringLiteral(" NOT NULL"),
                       QStringLiteral("kod_funkcji ") + t.Text(50) + QStringLiteral(" NOT NULL")};
  // The permissions are listed by name so that an enumeration that grows later does not change
  // what steps 1 and 3 create.
  for (TUserPermission p : {upView, upAdd, upEdit, upDelete, upPrint})
    items.append(PermissionColumnName(p) + QLatin1Char(' ') + t.Small +
                 QStringLiteral(" DEFAULT 0 NOT NULL"));
  // One row for each owner and function code: a second row with the same pair is refused by the
  // database, so a list has to be free of repeats before it is written.
  items.append(Unique(uqName, key + QStringLiteral(", kod_funkcji")));
  items.append(ForeignKey(fkName, key, owner, true));
  return CreateTable(table, items);
}

// Builds a required integer column, for example "id_rola INTEGER NOT NULL" where the dialect's
// integer type is INTEGER.
QString NotNull(const TTypes& t, const char* column) {
  return QLatin1String(column) + QLatin1Char(' ') + t.Int + QStringLiteral(" NOT NULL");
}

// The user table must come first because the right table refers to it. RegisterUserMigrations also
// picks these two statements by position, so their order and number are part of the contract.
TSqlStatements Step1(const TTypes& t) {
  return {UserTableSql(t),
          RightTableSql(t, QStringLiteral("uzytkownik_uprawnienie"), QStringLiteral("id_uzytkownik"),
                        QStringLiteral("uzytkownik"), QStringLiteral("uq_uzytkownik_uprawnienie"),
                        QStringLiteral("fk_uzytkownik_uprawnienie_uzytkownik"))};
}

// The role table comes first because the other two refer to it. The separate index on id_rola is
// needed since the unique constraint starts with id_uzytkownik and does not help a search by role
// alone. Deleting a user cascades to his role rows, but deleting a role does not.
TSqlStatements Step3(const TTypes& t) {
  return {
      CreateTable(QStringLiteral("rola"),
                  {QStringLiteral("id ") + t.Int + QStringLiteral(" NOT NULL PRIMARY KEY"),
                   QStringLiteral("nazwa ") + t.Text(100) + QStringLiteral(" NOT NULL"),
                   QStringLiteral("opis ") + t.Text(500),
                   QStringLiteral("aktywny ") + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL"),
                   QStringLiteral("data_utworzenia ") + t.Date, QStringLiteral("data_modyfikacji ") + t.Date,
                   Unique(QStringLiteral("uq_rola_nazwa"), QStringLiteral("nazwa"))}),
      RightTableSql(t, QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"), QStringLiteral("rola"),
                    QStringLiteral("uq_rola_uprawnienie"), QStringLiteral("fk_rola_uprawnienie_rola")),
      CreateTable(QStringLiteral("uzytkownik_rola"),
                  {QStringLiteral("id ") + t.Key, NotNull(t, "id_uzytkownik"), NotNull(t, "id_rola"),
                   Unique(QStringLiteral("uq_uzytkownik_rola"), QStringLiteral("id_uzytkownik, id_rola")),
                   ForeignKey(QStringLiteral("fk_uzytkownik_rola_uzytkownik"),
                              QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"), true),
                   ForeignKey(QStringLiteral("fk_uzytkownik_rola_rola"), QStringLiteral("id_rola"),
                              QStringLiteral("rola"), false)}),
      QStringLiteral("CREATE INDEX ix_uzytkownik_rola_rola ON uzytkownik_rola (id_rola)")};
}

// One row for each remembered login. The widths fit what CreateRememberToken writes: 16 random
// bytes give a selector of 32 hex digits, and a SHA-256 hash of 32 bytes gives 64. The selector is
// unique because a login is looked up by it alone.
TSqlStatements Step4(const TTypes& t) {
  return {CreateTable(QStringLiteral("uzytkownik_zapamietanie"),
                      {QStringLiteral("id ") + t.Key, NotNull(t, "id_uzytkownik"),
                       QStringLiteral("selektor ") + t.Text(32) + QStringLiteral(" NOT NULL"),
                       QStringLiteral("skrot_klucza ") + t.Text(64) + QStringLiteral(" NOT NULL"),
                       QStringLiteral("stanowisko ") + t.Text(100), QStringLiteral("utworzono ") + t.Date,
                       QStringLiteral("wazny_do ") + t.Date + QStringLiteral(" NOT NULL"),
                       QStringLiteral("ostatnie_uzycie ") + t.Date,
                       Unique(QStringLiteral("uq_uzytkownik_zapamietanie"), QStringLiteral("selektor")),
                       ForeignKey(QStringLiteral("fk_uzytkownik_zapamietanie_uzytkownik"),
                                  QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"), true)}),
          QStringLiteral("CREATE INDEX ix_uzytkownik_zapamietanie_uzytk ON uzytkownik_zapamietanie "
                         "(id_uzytkownik)")};
}

// Links users to companies, and to roles that hold within one company. The same role may be given
// to a user in several companies, so the unique key covers all three ids. No foreign key is
// declared on id_firma, so these constraints do not tie the rows to a company table.
TSqlStatements Step5(const TTypes& t) {
  return {
      CreateTable(QStringLiteral("uzytkownik_firma"),
                  {QStringLiteral("id ") + t.Key, NotNull(t, "id_uzytkownik"), NotNull(t, "id_firma"),
                   Unique(QStringLiteral("uq_uzytkownik_firma"), QStringLiteral("id_uzytkownik, id_firma")),
                   ForeignKey(QStringLiteral("fk_uzytkownik_firma_uzytkownik"),
                              QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"), true)}),
      CreateTable(QStringLiteral("uzytkownik_rola_firma"),
                  {QStringLiteral("id ") + t.Key, NotNull(t, "id_uzytkownik"), NotNull(t, "id_rola"),
                   NotNull(t, "id_firma"),
                   Unique(QStringLiteral("uq_uzytkownik_rola_firma"),
                          QStringLiteral("id_uzytkownik, id_rola, id_firma")),
                   ForeignKey(QStringLiteral("fk_uzytkownik_rola_firma_uzytk"),
                              QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"), true),
                   ForeignKey(QStringLiteral("fk_uzytkownik_rola_firma_rola"), QStringLiteral("id_rola"),
                              QStringLiteral("rola"), false)}),
      QStringLiteral("CREATE INDEX ix_uzytkownik_rola_firma_rola ON uzytkownik_rola_firma (id_rola)")};
}

// The last id given in each table: an id once given is never given again,
// so nothing left under a deleted user's or role's id passes to a new one.
TSqlStatements Step7(const TTypes& t) {
  // The counters start from the ids already in use. With users 1 to 7 the counter becomes 7 and
  // the next user gets 8; on an empty table MAX gives NULL, COALESCE turns it into 0 and the first
  // id is 1.
  return {CreateTable(QStringLiteral("uzytkownik_ostatni_id"),
                      {QStringLiteral("tabela ") + t.Text(64) + QStringLiteral(" NOT NULL PRIMARY KEY"),
                       NotNull(t, "ostatni_id")}),
          QStringLiteral("INSERT INTO uzytkownik_ostatni_id (tabela, ostatni_id) SELECT 'uzytkownik', "
                         "COALESCE(MAX(id), 0) FROM uzytkownik"),
          QStringLiteral("INSERT INTO uzytkownik_ostatni_id (tabela, ostatni_id) SELECT 'rola', "
                         "COALESCE(MAX(id), 0) FROM rola")};
}

// The same text for each dialect, hence a constant and not a function of TTypes. The default is
// required as well as NOT NULL, because rows already in the table need a value: existing users get
// 100.
const TSqlStatements Step2 = {
    QStringLiteral("ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL")};

// The columns must exist before the two UPDATE statements fill them. Whoever could add or edit
// keeps an equal reach: a row with dodawanie = 0 and edycja = 1 gets both new rights, while a row
// with both at 0 stays at the default 0.
const TSqlStatements Step6 = {
    QStringLiteral("ALTER TABLE uzytkownik_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL"),
    QStringLiteral("ALTER TABLE uzytkownik_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL"),
    QStringLiteral("ALTER TABLE rola_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL"),
    QStringLiteral("ALTER TABLE rola_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL"),
    QStringLiteral("UPDATE uzytkownik_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE "
                   "dodawanie = 1 OR edycja = 1"),
    QStringLiteral("UPDATE rola_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE "
                   "dodawanie = 1 OR edycja = 1")};

// Runs the statements in list order, one query each. A failing one throws and the rest are not
// run; no transaction is opened here, so undoing the earlier ones rests with whoever calls.
void RunAll(TDbConnection& connection, const TSqlStatements& statements) {
  for (const QString& sql : statements)
    TDbQuery(connection, sql).ExecSQL();
}

// ---------------------------------------------------------------------------
// Statements

const QString UserSelect =
    QStringLiteral("SELECT id, login, imie_nazwisko, email, skrot_hasla, administrator, aktywny, "
                   "wymagana_zmiana_hasla, uwagi, data_utworzenia, data_modyfikacji, "
                   "data_ostatniego_logowania, skala_okien FROM uzytkownik");
// ReadRole takes these columns by position, so the two must change together. The text ends at the
// table name because GetRoles and ReadById append their own WHERE; the same holds for UserSelect.
const QString RoleSelect =
    QStringLiteral("SELECT id, nazwa, opis, aktywny, data_utworzenia, data_modyfikacji FROM rola");
// Inactive administrators do not count. With administrator 1 active and administrator 2 inactive,
// asking about id 1 gives 0, so user 1 may not be removed or demoted.
const QString OtherAdminsSql =
    QStringLiteral("SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1 AND id <> :id");
// Counts without leaving anyone out, for the check made after a change has been written.
const QString ActiveAdminsSql =
    QStringLiteral("SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1");
// Held until the transaction ends, so that two sessions changing administrators
// take turns and each sees what the other committed.
const QString AdminLockSql =
    QStringLiteral("DECLARE @wynik INT; EXEC @wynik = sp_getapplock @Resource = N'uzytkownik_administrator', "
                   "@LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = 15000; "
                   "SELECT @wynik AS wynik");
// These two tables are not created by the steps above and may be absent, so Delete tests for each
// before touching it.
const QString SessionTable = QStringLiteral("uzytkownik_sesja");
const QString MessageReadTable = QStringLiteral("wiadomosc_przeczytana");

const QString LastAdminSaveMessage =
    QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień "
                   "administratora.");
const QString LastAdminDeleteMessage = QStringLiteral("Nie można usunąć jedynego aktywnego administratora.");

QString Num(qint64 value) { return QString::number(value); }

TDbValue Flag(bool value) { return TDbValue(qint32(value ? 1 : 0)); }

// A NULL reads as false and any number other than 0 as true.
bool ReadFlag(const TDbValue& value) { return !value.IsNull() && value.AsInt64() != 0; }

// A NULL becomes an invalid QDateTime; Save, SaveRole and AuthenticateToken test isValid to tell a
// missing date.
QDateTime ReadDate(const TDbValue& value) { return value.IsNull() ? QDateTime() : value.AsDateTime(); }

// Runs a statement with at most one parameter; an empty name means there is none to bind. The
// result is the number of rows changed, by which NextId learns whether a counter row exists.
qint64 Exec(TDbConnection& connection, const QString& sql, const QString& name = {},
            const TDbValue& value = {}) {
  TDbQuery query(connection, sql);
  if (!name.isEmpty())
    query.SetParam(name, value);
  return query.ExecSQL();
}

// Gives the first column of the first row, or 0 when there is no row or the value is NULL. NextId
// relies on this: MAX(id) of an empty table is NULL, reads as 0, and the next id is 1.
qint64 Scalar(TDbConnection& connection, const QString& sql, const QString& name = {},
              const TDbValue& value = {}) {
  TDbQuery query(connection, sql);
  if (!name.isEmpty())
    query.SetParam(name, value);
  query.Open();
  return query.Eof() || query.Field(0).IsNull() ? 0 : query.Field(0).AsInt64();
}

// Fields are taken by position, 0 to 12, in the order of UserSelect; a column added in the middle
// there shifts everything after it here. The lists from side tables are not filled, as LoadLists
// does that once the query is closed.
TUser ReadUser(const TDbQuery& q) {
  TUser u;
  u.Id = q.Field(0).AsInt32();
  u.Login = q.Field(1).AsText();
  u.FullName = q.Field(2).AsText();
  u.Email = q.Field(3).AsText();
  u.PasswordHash = q.Field(4).AsText();
  u.IsAdmin = ReadFlag(q.Field(5));
  u.IsActive = ReadFlag(q.Field(6));
  u.MustChangePassword = ReadFlag(q.Field(7));
  u.Notes = q.Field(8).AsText();
  u.CreatedAt = ReadDate(q.Field(9));
  u.ModifiedAt = ReadDate(q.Field(10));
  u.LastLoginAt = ReadDate(q.Field(11));
  // A missing scale and one that IsValidWindowScale refuses both become 0, the same value
  // SetWindowScale stores for a refused one, so callers have a single case for "no usable scale".
  const int scale = q.Field(12).IsNull() ? 0 : q.Field(12).AsInt32();
  u.WindowScale = IsValidWindowScale(scale) ? scale : 0;
  return u;
}

// Leaves Permissions empty; GetRoles and FindRole load them afterwards with a query of their own.
TUserRole ReadRole(const TDbQuery& q) {
  TUserRole r;
  r.Id = q.Field(0).AsInt32();
  r.Name = q.Field(1).AsText();
  r.Description = q.Field(2).AsText();
  r.IsActive = ReadFlag(q.Field(3));
  r.CreatedAt = ReadDate(q.Field(4));
  r.ModifiedAt = ReadDate(q.Field(5));
  return r;
}

// The row of an id through `read`; false and an empty record when there is none.
template <typename T> bool ReadById(TDbConnection& connection, const QString& select, qint32 id,
                                    T (*read)(const TDbQuery&), T& out) {
  // Cleared before the query, so that a caller reusing a record does not keep the previous user or
  // role when nothing is found.
  out = T();
  // The query lives only inside this call, so callers can go on to load lists over the same
  // connection without an open result in the way.
  TDbQuery query(connection, select + QStringLiteral(" WHERE id = :id"));
  query.SetParam(u"id", id);
  query.Open();
  if (query.Eof())
    return false;
  out = read(query);
  return true;
}

// Stores empty text as NULL. It suits the optional columns; login and skrot_hasla are NOT NULL, so
// BindUser passes those as they are.
TDbValue Text(const QString& value) { return value.isEmpty() ? TDbValue() : TDbValue(value); }

// Serves both the INSERT and the UPDATE in Save. The UPDATE text names neither data_utworzenia nor
// data_ostatniego_logowania, so the values bound for them change nothing there. A new user column
// needs a line here, in both statements, in UserSelect and in ReadUser.
void BindUser(TDbQuery& q, const TUser& u) {
  q.SetParam(u"id", u.Id);
  q.SetParam(u"login", u.Login);
  q.SetParam(u"imie_nazwisko", Text(u.FullName));
  q.SetParam(u"email", Text(u.Email));
  q.SetParam(u"skrot_hasla", u.PasswordHash);
  q.SetParam(u"administrator", Flag(u.IsAdmin));
  q.SetParam(u"aktywny", Flag(u.IsActive));
  q.SetParam(u"wymagana_zmiana_hasla", Flag(u.MustChangePassword));
  q.SetParam(u"uwagi", Text(u.Notes));
  q.SetParam(u"data_utworzenia", u.CreatedAt);
  q.SetParam(u"data_modyfikacji", u.ModifiedAt);
  q.SetParam(u"data_ostatniego_logowania", u.LastLoginAt);
  q.SetParam(u"skala_okien", u.WindowScale);
}

// Sorting is done in the program with Polish comparison, so the order of the lists does not depend
// on the collation of the database.
bool ByLogin(const TUser& a, const TUser& b) { return ComparePolish(a.Login, b.Login, true, false) < 0; }

// One list for the whole program, shared by the repositories. Being a static inside a function, it
// is built at first use, so a check may be registered during start-up whatever the order in which
// other static objects are built.
QList<TUserUsageCheckItem>& UsageChecks() {
  static QList<TUserUsageCheckItem> checks;
  return checks;
}

// Returns -1 for an unknown name. RegisterUsageCheck looks here first and replaces on a match, so
// a name stands in the list once.
int IndexOfUsageCheck(const QString& name) {
  const QList<TUserUsageCheckItem>& checks = UsageChecks();
  for (qsizetype i = 0; i < checks.size(); ++i)
    if (SameText(checks[i].Name, name))
      return int(i);
  return -1;
}

// The reference points into the shared list and must not be kept past a registration or removal,
// which can move the items. The index is used right after the test, so RaiseUserRangeError must
// not return.
TUserUsageCheckItem& UsageCheckAt(int index) {
  QList<TUserUsageCheckItem>& checks = UsageChecks();
  if (index < 0 || index >= checks.size())
    RaiseUserRangeError(index, QStringLiteral("sprawdzeń"), checks.size());
  return checks[index];
}

// A well-formed hash of the current cost that no password is known to match.
QString DummyPasswordHash() {
  // Four parts joined by "$": scheme, iteration count, salt and digest. In Base64 the 16 bytes of
  // salt take 24 characters and the 32 bytes of digest take 44. The iteration count is asked for
  // at each call, so the cost follows the current setting.
  return QStringLiteral("%1$%2$%3$%4")
      .arg(QString::fromLatin1(PasswordHashScheme), Num(PasswordIterations()),
           QString::fromLatin1(QByteArray(16, '\x5a').toBase64()),
           QString::fromLatin1(QByteArray(32, '\0').toBase64()));
}

// Each byte gives two hex digits: 16 bytes make 32 characters and 32 bytes make 64.
QString HexRandom(int bytes) { return QString::fromLatin1(TFileEncryption::RandomBytes(bytes).toHex()); }

} // namespace

// Gives a step's statements in the order they must run. Steps 2 and 6 are the same for each
// dialect and ignore it. A new step needs a case here and a registration in
// RegisterUserMigrations; a version outside 1 to 7 throws.
TSqlStatements UserSchemaSql(const TSqlDialect& dialect, int version) {
  const TTypes t(dialect);
  switch (version) {
  case 1: return Step1(t);
  case 2: return Step2;
  case 3: return Step3(t);
  case 4: return Step4(t);
  case 5: return Step5(t);
  case 6: return Step6;
  case 7: return Step7(t);
  default: break;
  }
  throw EArgumentOutOfRangeException(
      QStringLiteral("Moduł Uzytkownicy nie ma kroku w wersji %1.").arg(version));
}

void RegisterUserMigrations(TDbMigrator& migrator) {
  const QString module = QString::fromUtf16(UserMigrationModule);
  migrator.AddProc(module, 1, QStringLiteral("Tabele użytkowników i uprawnień"),
                   [](TDbConnection& connection) {
                     const TSqlStatements sql = UserSchemaSql(TSqlDialect(connection), 1);
                     // Each table is tested separately, so a database that already has one or both
                     // is completed instead of failing on a table that exists.
                     if (!TableExists(connection, QStringLiteral("uzytkownik")))
                       TDbQuery(connection, sql[0]).ExecSQL();
                     if (!TableExists(connection, QStringLiteral("uzytkownik_uprawnienie")))
                       TDbQuery(connection, sql[1]).ExecSQL();
                   });
  migrator.AddCommon(module, 2, QStringLiteral("Skala okien użytkownika"), Step2);
  // The returned function runs later, after this one has ended, so it holds the version by value;
  // a reference would point to a dead variable. The SQL is built at that later moment because the
  // dialect is known only from the connection being migrated.
  const auto proc = [](int version) {
    return [version](TDbConnection& connection) {
      RunAll(connection, UserSchemaSql(TSqlDialect(connection), version));
    };
  };
  migrator.AddProc(module, 3, QStringLiteral("Role użytkowników (nazwane zestawy uprawnień)"), proc(3));
  migrator.AddProc(module, 4, QStringLiteral("Zapamiętane logowanie na komputerze"), proc(4));
  migrator.AddProc(module, 5, QStringLiteral("Firmy użytkownika i role w firmie"), proc(5));
  migrator.AddCommon(module, 6, QStringLiteral("Uprawnienia: wysyłka i pobieranie"), Step6);
  migrator.AddProc(module, 7, QStringLiteral("Identyfikatory użytkowników i ról nadawane raz"), proc(7));
}

QString LoginResultMessage(TLoginResult result) {
  switch (result) {
  case lrSuccess: return QStringLiteral("Zalogowano.");
  // An unknown login and a wrong password give the same text, so the answer does not show which
  // logins exist.
  case lrUnknownUser:
  case lrWrongPassword: return QStringLiteral("Nieprawidłowy login lub hasło.");
  case lrInactive:
    return QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
  case lrRememberExpired:
    return QStringLiteral("Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się "
                          "loginem i hasłem.");
  }
  // Reached only by a value outside the cases above, for instance a number cast to the type.
  return {};
}

// Gives 64 lower-case hex digits. One pass without a salt is used, unlike for passwords, because
// the secrets made here are 32 random bytes and not words a person picked.
QString RememberSecretHash(const QString& secret) {
  return QString::fromLatin1(Crypto::Sha256(secret.toUtf8()).toHex());
}

// ---------------------------------------------------------------------------
// TUserRepository

TUserRepository::TUserRepository(TDbConnection* AConnection) : FConnection(AConnection) {
  // The methods below use the connection without testing it, so a null is refused at once. The
  // repository works on the caller's connection, which has to stay alive as long as it is used.
  if (!AConnection)
    throw EArgumentNilException(QStringLiteral("Repozytorium użytkowników wymaga połączenia z bazą danych."));
  // Authenticate tests passwords through this member and does not call CheckUserPassword by name,
  // so replacing the member replaces the test.
  PasswordCheck = &CheckUserPassword;
}

// A name already present gets its check replaced and keeps its place in the list, so registering
// twice does not make the same use appear twice.
void TUserRepository::RegisterUsageCheck(const QString& AName, TUserUsageCheck ACheck) {
  const int index = IndexOfUsageCheck(AName);
  if (index >= 0)
    UsageCheckAt(index).Check = std::move(ACheck);
  else
    UsageChecks().append({AName, std::move(ACheck)});
}

// An unknown name is ignored, so removing a check twice does no harm.
void TUserRepository::UnregisterUsageCheck(const QString& AName) {
  const int index = IndexOfUsageCheck(AName);
  if (index >= 0)
    UsageChecks().removeAt(index);
}

// Asks each registered check whether the user is in use and joins the answers: "a", an empty
// answer and "b" give "a; b". An empty result means that no check objects, and Delete goes on.
QString TUserRepository::UsageDescription(qint32 AUserId) {
  QStringList uses;
  // A copy is walked, so a check that registers or removes another one while running does not
  // disturb the loop.
  const QList<TUserUsageCheckItem> checks = UsageChecks();
  for (const TUserUsageCheckItem& item : checks) {
    if (!item.Check)
      continue;
    const QString use = item.Check(*FConnection, AUserId);
    if (!use.isEmpty())
      uses.append(use);
  }
  return uses.join(QStringLiteral("; "));
}

// Tests the two tables of step 1, so a true answer does not say that the later steps have run.
bool TUserRepository::SchemaExists() {
  return TableExists(*FConnection, QStringLiteral("uzytkownik")) &&
         TableExists(*FConnection, QStringLiteral("uzytkownik_uprawnienie"));
}

// The steps come from the global migrator, so RegisterUserMigrations must have been called on it
// earlier. The migrator reports failure by its result and a text, which become an exception here.
void TUserRepository::CreateSchema() {
  QString error;
  if (!TDbMigrator::Global().MigrateModule(FConnection, QString::fromUtf16(UserMigrationModule), error))
    throw EUserError(error);
}

bool TUserRepository::EnsureDefaultAdmin() {
  // A cheap way out for the usual start, when users already exist; the count that decides is the
  // one taken inside the transaction.
  if (UserCount() != 0)
    return false;
  TUser admin;
  InitUser(admin);
  admin.Login = QStringLiteral("Admin");
  admin.FullName = QStringLiteral("Administrator");
  admin.IsAdmin = true;
  admin.MustChangePassword = true;
  // Set before the transaction begins, so that preparing the password does not lengthen the time
  // the write lock is held.
  SetUserPassword(admin, InstallationSettings::InitialAdminPassword());
  // Another program may be starting on the same new database: the count is
  // read again under the write lock, and the later one finds the first's.
  bool created = false;
  // Save opens a RunWrite of its own inside this one, so transactions have to nest. The flag is
  // set after Save returns, and stays false when the count shows that another program came first.
  RunWrite(true, [&] {
    if (UserCount() != 0)
      return;
    Save(admin);
    created = true;
  });
  return created;
}

TUsers TUserRepository::GetUsers(bool AActiveOnly) {
  TUsers users;
  {
    // The inner block closes this query before the roles and lists are read over the same
    // connection.
    TDbQuery query(*FConnection,
                   UserSelect + (AActiveOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    for (query.Open(); !query.Eof(); query.Next())
      users.append(ReadUser(query));
  }
  // Read once and used for each user. LoadLists still runs four queries per user, so 50 users cost
  // 200 on top of the users and roles themselves.
  const TUserRoles roles = GetRoles(false);
  for (TUser& user : users) {
    LoadLists(user);
    ApplyRolePermissions(user, 0, roles);
  }
  std::stable_sort(users.begin(), users.end(), ByLogin);
  return users;
}

// Gives the full record: row, lists, and role rights worked out for company id 0. ApplyCompany
// works them out again for a given company.
bool TUserRepository::FindById(qint32 AId, TUser& AUser) {
  if (!ReadById(*FConnection, UserSelect, AId, ReadUser, AUser))
    return false;
  LoadLists(AUser);
  ApplyRolePermissions(AUser, 0, GetRoles(false));
  return true;
}

bool TUserRepository::FindByLogin(const QString& ALogin, TUser& AUser) {
  // Finding the id first keeps one rule for matching logins, shared with LoginExists. Ids from
  // NextId start at 1, so 0 can stand for "not found".
  const qint32 id = IdByLogin(ALogin, 0);
  if (id == 0) {
    AUser = TUser();
    return false;
  }
  return FindById(id, AUser);
}

// AExceptId lets a user keep his own login when saved; a new user has id 0, which excludes nobody.
bool TUserRepository::LoginExists(const QString& ALogin, qint32 AExceptId) {
  return IdByLogin(ALogin, AExceptId) != 0;
}

int TUserRepository::UserCount() {
  return int(Scalar(*FConnection, QStringLiteral("SELECT COUNT(*) FROM uzytkownik")));
}

// Goes through the logins and compares them in the program, so that the match does not depend on
// how the database compares letters. Spaces around either side are ignored. The cost grows with
// the number of users, as no index is used.
qint32 TUserRepository::IdByLogin(const QString& ALogin, qint32 AExceptId) {
  const QString wanted = TrimText(ALogin);
  TDbQuery query(*FConnection, QStringLiteral("SELECT id, login FROM uzytkownik"));
  for (query.Open(); !query.Eof(); query.Next()) {
    const qint32 id = query.Field(0).AsInt32();
    if (id != AExceptId && SameText(TrimText(query.Field(1).AsText()), wanted))
      return id;
  }
  return 0;
}

// Must run inside the caller's write transaction: the id stays reserved only while the counter's
// row is held, and a rollback gives the number back. ATable is pasted into the SQL as a name, so
// it has to be a constant table name from the code, never input.
qint32 TUserRepository::NextId(const QString& ATable) {
  // The counter's row is updated first: another program giving an id in the
  // same table waits for this transaction.
  const QString table = QStringLiteral("tabela");
  const bool counted =
      Exec(*FConnection,
           QStringLiteral(
               "UPDATE uzytkownik_ostatni_id SET ostatni_id = ostatni_id + 1 WHERE tabela = :tabela"),
           table, ATable) != 0;
  // Read after the update, so it already holds the raised number; 0 marks a missing counter row,
  // for which the highest id in the table decides.
  const qint64 counter =
      counted ? Scalar(*FConnection,
                       QStringLiteral("SELECT ostatni_id FROM uzytkownik_ostatni_id WHERE tabela = :tabela"),
                       table, ATable)
              : 0;
  // Rows written past the counter (by hand, or by an older program) are
  // stepped over.
  const qint64 next =
      std::max(counter, Scalar(*FConnection, QStringLiteral("SELECT MAX(id) FROM ") + ATable) + 1);
  // Counter 7 raised to 8 with a highest id of 5 gives 8, and nothing more is written. With a
  // highest id of 12 the result is 13 and the counter is moved up to 13. With no counter row and a
  // highest id of 4, a row holding 5 is inserted.
  if (!counted || next != counter) {
    TDbQuery write(*FConnection, counted ? QStringLiteral("UPDATE uzytkownik_ostatni_id SET ostatni_id = "
                                                          ":ostatni_id WHERE tabela = :tabela")
                                         : QStringLiteral("INSERT INTO uzytkownik_ostatni_id (tabela, "
                                                          "ostatni_id) VALUES (:tabela, :ostatni_id)"));
    write.SetParam(u"tabela", ATable);
    write.SetParam(u"ostatni_id", qint32(next));
    write.ExecSQL();
  }
  return qint32(next);
}

// Takes the write lock at the start and not at the first write, so what ASteps reads and checks
// still holds when it writes. Steps refuse by throwing, which has to leave the transaction without
// a commit; they must therefore change the caller's data only after RunWrite returns.
void TUserRepository::RunWrite(bool AAdminLock, const std::function<void()>& ASteps) {
  FConnection->RunInTransaction(
      [&] {
        if (AAdminLock)
          LockAdministrators();
        ASteps();
      },
      TDbLockMode::Immediate);
}

// Must be called inside a transaction, which owns the SQL Server lock and frees it at its end. A
// session waits up to 15000 ms, that is 15 seconds, for another one to finish.
void TUserRepository::LockAdministrators() {
  // SQLite: the transaction holds the write lock from its start.
  if (!IsSqlServer(*FConnection))
    return;
  // The small function closes the query before the steps go on. A missing row counts as -999, so
  // it fails the same test as a refused lock.
  const qint64 result = [&] {
    TDbQuery query(*FConnection, AdminLockSql);
    query.Open();
    return query.Eof() ? qint64(-999) : query.Field(0).AsInt64();
  }();
  // sp_getapplock answers 0 or 1 when the lock is granted, at once or after waiting, and a
  // negative number when it is not.
  if (result < 0)
    throw EUserError(QStringLiteral("Konta administratorów zmienia teraz inny użytkownik programu "
                                    "- spróbuj ponownie (kod blokady %1).")
                         .arg(Num(result)));
}

// For an active administrator, 0 means he is the last one.
int TUserRepository::OtherActiveAdmins(qint32 AId) {
  return int(Scalar(*FConnection, OtherAdminsSql, QStringLiteral("id"), AId));
}

// Called after the write and inside the same transaction, so it counts the state about to be
// committed; throwing here undoes the change.
void TUserRepository::RequireActiveAdminRemains(const QString& AMessage) {
  if (Scalar(*FConnection, ActiveAdminsSql) == 0)
    throw EUserError(AMessage);
}

// Shared by users and roles, which differ in table and key column. Both names are pasted into the
// SQL, with the key serving as column and parameter: "WHERE id_rola = :id_rola". They must be
// constants from the code.
TFunctionPermissions TUserRepository::LoadPermissions(const QString& ATable, const QString& AKey,
                                                      qint32 AId) {
  // The columns follow the order of the enumeration, so permission i is found in field i + 1,
  // after kod_funkcji in field 0.
  QString columns;
  for (int i = 0; i < UserPermissionCount; ++i)
    columns += QStringLiteral(", ") + PermissionColumnName(TUserPermission(i));
  TDbQuery query(*FConnection, QStringLiteral("SELECT kod_funkcji%1 FROM %2 WHERE %3 = :%3 ORDER "
                                              "BY kod_funkcji")
                                   .arg(columns, ATable, AKey));
  query.SetParam(AKey, AId);
  TFunctionPermissions list;
  for (query.Open(); !query.Eof(); query.Next()) {
    TUserPermissions set;
    for (int i = 0; i < UserPermissionCount; ++i)
      if (ReadFlag(query.Field(i + 1)))
        set.Include(TUserPermission(i));
    // A row with no permission set says the same as no row, so it is left out.
    if (!set.IsEmpty())
      list.append({query.Field(0).AsText(), set});
  }
  return list;
}

// Needs AUser.Id to be set, and replaces the four lists kept in side tables. Rights that come from
// roles are not added here; callers do that with ApplyRolePermissions.
void TUserRepository::LoadLists(TUser& AUser) {
  AUser.Permissions =
      LoadPermissions(QStringLiteral("uzytkownik_uprawnienie"), QStringLiteral("id_uzytkownik"), AUser.Id);
  // Reads the first column of a query for this user. Each query is closed on return, before the
  // next one opens.
  const auto ids = [&](const QString& sql) {
    TUserRoleIds list;
    TDbQuery query(*FConnection, sql);
    query.SetParam(u"id_uzytkownik", AUser.Id);
    for (query.Open(); !query.Eof(); query.Next())
      list.append(query.Field(0).AsInt32());
    return list;
  };
  AUser.RoleIds = ids(QStringLiteral(
      "SELECT id_rola FROM uzytkownik_rola WHERE id_uzytkownik = :id_uzytkownik ORDER BY id_rola"));
  AUser.CompanyIds = ids(QStringLiteral("SELECT id_firma FROM uzytkownik_firma WHERE "
                                        "id_uzytkownik = :id_uzytkownik ORDER BY id_firma"));
  // The pairs are appended one by one, unlike the lists above that are assigned whole, so old ones
  // must be cleared first.
  AUser.CompanyRoles.clear();
  TDbQuery query(*FConnection, QStringLiteral("SELECT id_firma, id_rola FROM uzytkownik_rola_firma WHERE "
                                              "id_uzytkownik = :id_uzytkownik ORDER BY id_firma, id_rola"));
  query.SetParam(u"id_uzytkownik", AUser.Id);
  for (query.Open(); !query.Eof(); query.Next())
    AUser.CompanyRoles.append({query.Field(0).AsInt32(), query.Field(1).AsInt32()});
}

// Replaces the owner's whole list: old rows go, then the new ones are inserted. It has to run
// inside the caller's transaction, or a failure halfway would leave the owner with part of his
// rights.
void TUserRepository::WritePermissions(const QString& ATable, const QString& AKey, qint32 AId,
                                       const TFunctionPermissions& AList) {
  Exec(*FConnection, QStringLiteral("DELETE FROM %1 WHERE %2 = :%2").arg(ATable, AKey), AKey, AId);
  // Columns and parameters are built by the same loop, so they match in order and number. A
  // permission added to the enumeration is written without a change here, provided that a
  // migration step has added its column.
  QString columns, values;
  for (int i = 0; i < UserPermissionCount; ++i) {
    const QString name = PermissionColumnName(TUserPermission(i));
    columns += QStringLiteral(", ") + name;
    values += QStringLiteral(", :") + name;
  }
  // One statement serves all the rows; each pass sets every parameter again, so nothing is carried
  // over from the row before.
  TDbQuery insert(*FConnection,
                  QStringLiteral("INSERT INTO %1 (%2, kod_funkcji%3) VALUES (:%2, :kod_funkcji%4)")
                      .arg(ATable, AKey, columns, values));
  for (const TFunctionPermission& entry : NormalizePermissionList(AList)) {
    insert.SetParam(AKey, AId);
    insert.SetParam(u"kod_funkcji", entry.FunctionCode);
    for (int i = 0; i < UserPermissionCount; ++i)
      insert.SetParam(PermissionColumnName(TUserPermission(i)),
                      Flag(entry.Permissions.Contains(TUserPermission(i))));
    insert.ExecSQL();
  }
}

// The lists in AUser replace what is stored, so an empty list removes the user's rows. A user
// being changed should therefore be loaded in full before he is saved. Like WritePermissions, it
// relies on the transaction of the caller.
void TUserRepository::WriteUserLists(const TUser& AUser) {
  WritePermissions(QStringLiteral("uzytkownik_uprawnienie"), QStringLiteral("id_uzytkownik"), AUser.Id,
                   AUser.Permissions);
  const auto replace = [&](const QString& table, const QString& column, const TUserRoleIds& ids) {
    Exec(*FConnection, QStringLiteral("DELETE FROM %1 WHERE id_uzytkownik = :id_uzytkownik").arg(table),
         QStringLiteral("id_uzytkownik"), AUser.Id);
    TDbQuery insert(
        *FConnection,
        QStringLiteral("INSERT INTO %1 (id_uzytkownik, %2) VALUES (:id_uzytkownik, :%2)").arg(table, column));
    // The ids are normalised first because the unique constraint on user and id refuses a repeated
    // pair.
    for (qint32 id : NormalizeIds(ids)) {
      insert.SetParam(u"id_uzytkownik", AUser.Id);
      insert.SetParam(column, id);
      insert.ExecSQL();
    }
  };
  replace(QStringLiteral("uzytkownik_rola"), QStringLiteral("id_rola"), AUser.RoleIds);
  replace(QStringLiteral("uzytkownik_firma"), QStringLiteral("id_firma"), AUser.CompanyIds);
  Exec(*FConnection, QStringLiteral("DELETE FROM uzytkownik_rola_firma WHERE id_uzytkownik = :id_uzytkownik"),
       QStringLiteral("id_uzytkownik"), AUser.Id);
  TDbQuery insert(*FConnection, QStringLiteral("INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, "
                                               "id_firma) VALUES (:id_uzytkownik, :id_rola, :id_firma)"));
  for (const TUserCompanyRole& pair : NormalizeCompanyRoles(AUser.CompanyRoles)) {
    insert.SetParam(u"id_uzytkownik", AUser.Id);
    insert.SetParam(u"id_rola", pair.RoleId);
    insert.SetParam(u"id_firma", pair.CompanyId);
    insert.ExecSQL();
  }
}

// Works on a normalised copy and hands it back only after the commit. When a check or a write
// throws, the caller's record is untouched, and a new user still has id 0 and can be saved again.
// Id 0 means insert, any other id means update.
void TUserRepository::Save(TUser& AUser) {
  TUser user = NormalizeUser(AUser);
  if (const TUserValidationResult check = ValidateUser(user); UserValidationFailed(check))
    throw EUserError(check.Message);
  // Kept outside the steps because the role rights are worked out from the same list after the
  // commit.
  TUserRoles roles;
  RunWrite(true, [&] {
    // Tested under the write lock, so another session cannot take the login between this test and
    // the write.
    if (LoginExists(user.Login, user.Id))
      throw EUserError(QStringLiteral("Login \"%1\" ma już inny użytkownik.").arg(user.Login));
    TUser stored;
    // Set when an active administrator is about to lose either the role or the active state. Then
    // another active administrator must exist before the write, and the count is taken again after
    // it. A stored administrator who is already inactive does not need this.
    bool guarded = false;
    // Set when remembered logins must end: the password hash differs, the account is inactive, or
    // a change of password is newly demanded. A demand that was already stored does not count
    // again.
    bool revoke = false;
    if (user.Id != 0) {
      const bool found = FindById(user.Id, stored);
      guarded = found && stored.IsAdmin && stored.IsActive && !(user.IsAdmin && user.IsActive);
      if (guarded && OtherActiveAdmins(user.Id) == 0)
        throw EUserError(LastAdminSaveMessage);
      // Both dates come from the database and not from the caller, whose copy may be older. If the
      // user no longer exists they are empty here, and the UPDATE below finds no row and throws.
      user.CreatedAt = stored.CreatedAt;
      user.LastLoginAt = stored.LastLoginAt;
      // A user told to change his password must not pass by a remembered login.
      revoke = found && (TrimText(stored.PasswordHash) != user.PasswordHash || !user.IsActive ||
                         (user.MustChangePassword && !stored.MustChangePassword));
    }
    roles = GetRoles(false);
    // Gathers roles given generally and within companies, so that one loop can check them against
    // the roles read in this transaction. A role deleted since the record was loaded gives a clear
    // message instead of a database error.
    TUserRoleIds wanted = user.RoleIds;
    for (const TUserCompanyRole& pair : user.CompanyRoles)
      wanted.append(pair.RoleId);
    for (qint32 id : wanted)
      if (IndexOfRole(roles, id) < 0)
        throw EUserError(
            QStringLiteral("Rola o identyfikatorze %1 nie istnieje - mogła zostać usunięta.").arg(Num(id)));
    const QDateTime now = AppClock::Now();
    if (!user.CreatedAt.isValid())
      user.CreatedAt = now;
    user.ModifiedAt = now;
    if (user.Id == 0) {
      // Taken as late as possible, after the checks, and inside the transaction that inserts the
      // row.
      user.Id = NextId(QStringLiteral("uzytkownik"));
      TDbQuery insert(*FConnection,
                      QStringLiteral("INSERT INTO uzytkownik (id, login, imie_nazwisko, email, "
                                     "skrot_hasla, administrator, aktywny, wymagana_zmiana_hasla, "
                                     "uwagi, data_utworzenia, data_modyfikacji, "
                                     "data_ostatniego_logowania, skala_okien) VALUES (:id, :login, "
                                     ":imie_nazwisko, :email, :skrot_hasla, :administrator, "
                                     ":aktywny, :wymagana_zmiana_hasla, :uwagi, :data_utworzenia, "
                                     ":data_modyfikacji, :data_ostatniego_logowania, :skala_okien)"));
      BindUser(insert, user);
      insert.ExecSQL();
    } else {
      TDbQuery update(*FConnection,
                      QStringLiteral("UPDATE uzytkownik SET login = :login, imie_nazwisko = "
                                     ":imie_nazwisko, email = :email, skrot_hasla = :skrot_hasla, "
                                     "administrator = :administrator, aktywny = :aktywny, "
                                     "wymagana_zmiana_hasla = :wymagana_zmiana_hasla, uwagi = "
                                     ":uwagi, data_modyfikacji = :data_modyfikacji, skala_okien = "
                                     ":skala_okien WHERE id = :id"));
      BindUser(update, user);
      // No row changed means that the user was deleted after the caller loaded him. Throwing
      // before WriteUserLists keeps rows from being written for a missing user.
      if (update.ExecSQL() == 0)
        throw EUserError(
            QStringLiteral("Użytkownik o identyfikatorze %1 nie istnieje - mógł zostać usunięty.")
                .arg(Num(user.Id)));
    }
    WriteUserLists(user);
    // In the same transaction as the new password or state, so the old remembered logins do not
    // outlive the change.
    if (revoke)
      DeleteRememberTokens(user.Id);
    if (guarded)
      RequireActiveAdminRemains(LastAdminSaveMessage);
  });
  // Uses the company the record was last worked out for, so the caller gets back rights of the
  // same scope.
  ApplyRolePermissions(user, user.PermissionsCompanyId, roles);
  AUser = user;
}

// Deleting a user who does not exist is not an error. The last active administrator and a user
// that a registered check reports as in use are refused, and nothing is deleted then.
void TUserRepository::Delete(qint32 AId) {
  RunWrite(true, [&] {
    TUser user;
    if (!FindById(AId, user))
      return;
    const bool guarded = user.IsAdmin && user.IsActive;
    if (guarded && OtherActiveAdmins(AId) == 0)
      throw EUserError(LastAdminDeleteMessage);
    // Asked inside the transaction, before the first DELETE, so the checks still see the user's
    // data as stored.
    if (const QString uses = UsageDescription(AId); !uses.isEmpty())
      throw EUserError(QStringLiteral("Nie można usunąć użytkownika %1: %2. Oznacz konto jako "
                                      "nieaktywne.")
                           .arg(UserDisplayName(user), uses));
    const QString id = QStringLiteral("id");
    // The rows are deleted by name, although their foreign keys cascade, so the result does not
    // depend on the database enforcing them. A new table of this module keyed by id_uzytkownik
    // belongs in this list.
    for (const char* table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_rola_firma",
                              "uzytkownik_firma", "uzytkownik_zapamietanie"})
      Exec(*FConnection, QStringLiteral("DELETE FROM %1 WHERE id_uzytkownik = :id").arg(QLatin1String(table)),
           id, AId);
    // What other modules keep of the user goes with him: his session and
    // which messages he read.
    if (TableExists(*FConnection, SessionTable))
      Exec(*FConnection, QStringLiteral("DELETE FROM uzytkownik_sesja WHERE id_uzytkownik = :id"), id, AId);
    if (TableExists(*FConnection, MessageReadTable))
      Exec(*FConnection, QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE id_uzytkownik = :id"), id,
           AId);
    // Last, because rows in the other tables refer to this one.
    Exec(*FConnection, QStringLiteral("DELETE FROM uzytkownik WHERE id = :id"), id, AId);
    if (guarded)
      RequireActiveAdminRemains(LastAdminDeleteMessage);
  });
}

// Changes this one column and leaves data_modyfikacji and the lists alone, so a window setting
// does not count as an edit of the account. A scale that is not valid is stored as 0.
void TUserRepository::SetWindowScale(qint32 AId, int AScale) {
  TDbQuery update(*FConnection,
                  QStringLiteral("UPDATE uzytkownik SET skala_okien = :skala_okien WHERE id = :id"));
  update.SetParam(u"skala_okien", IsValidWindowScale(AScale) ? AScale : 0);
  update.SetParam(u"id", AId);
  if (update.ExecSQL() == 0)
    throw EUserError(QStringLiteral("Użytkownik o identyfikatorze %1 nie istnieje.").arg(Num(AId)));
}

// Changes the record in memory and writes nothing. The roles are read again, so changes made to
// them since the user was loaded take effect.
void TUserRepository::ApplyCompany(TUser& AUser, qint32 ACompanyId) {
  ApplyRolePermissions(AUser, ACompanyId, GetRoles(false));
}

// Closes the main query before the rights are read, one more query for each role: 10 roles take 11
// queries.
TUserRoles TUserRepository::GetRoles(bool AActiveOnly) {
  TUserRoles roles;
  {
    TDbQuery query(*FConnection,
                   RoleSelect + (AActiveOnly ? QStringLiteral(" WHERE aktywny = 1") : QString()));
    for (query.Open(); !query.Eof(); query.Next())
      roles.append(ReadRole(query));
  }
  for (TUserRole& role : roles)
    role.Permissions =
        LoadPermissions(QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"), role.Id);
  std::stable_sort(roles.begin(), roles.end(), [](const TUserRole& a, const TUserRole& b) {
    return ComparePolish(a.Name, b.Name, true, false) < 0;
  });
  return roles;
}

bool TUserRepository::FindRole(qint32 AId, TUserRole& ARole) {
  if (!ReadById(*FConnection, RoleSelect, AId, ReadRole, ARole))
    return false;
  ARole.Permissions =
      LoadPermissions(QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"), ARole.Id);
  return true;
}

// Follows the pattern of Save: a normalised copy is checked and written, and the caller's record
// changes after the commit. The administrator lock is not taken, because a role does not touch the
// administrator column that the lock guards.
void TUserRepository::SaveRole(TUserRole& ARole) {
  TUserRole role = NormalizeRole(ARole);
  if (const QString message = ValidateRole(role); !message.isEmpty())
    throw EUserError(message);
  RunWrite(false, [&] {
    const TUserRoles roles = GetRoles(false);
    // A match on the role's own id is allowed, so saving a role under its present name passes.
    const int same = IndexOfRoleName(roles, role.Name);
    if (same >= 0 && roles[same].Id != role.Id)
      throw EUserError(QStringLiteral("Rola \"%1\" już istnieje.").arg(role.Name));
    if (role.Id != 0) {
      const int index = IndexOfRole(roles, role.Id);
      if (index < 0)
        throw EUserError(QStringLiteral("Rola o identyfikatorze %1 nie istnieje - mogła zostać usunięta.")
                             .arg(Num(role.Id)));
      // Taken from the stored role, so the caller cannot move the creation date.
      role.CreatedAt = roles[index].CreatedAt;
    }
    const QDateTime now = AppClock::Now();
    if (!role.CreatedAt.isValid())
      role.CreatedAt = now;
    role.ModifiedAt = now;
    // Must be fixed before NextId fills in the id, since after that a new role looks like a stored
    // one and an UPDATE would be chosen for a row that is not there.
    const bool stored = role.Id != 0;
    if (!stored)
      role.Id = NextId(QStringLiteral("rola"));
    TDbQuery write(*FConnection,
                   stored ? QStringLiteral("UPDATE rola SET nazwa = :nazwa, opis = :opis, aktywny = "
                                           ":aktywny, data_modyfikacji = :data_modyfikacji WHERE id "
                                           "= :id")
                          : QStringLiteral("INSERT INTO rola (id, nazwa, opis, aktywny, "
                                           "data_utworzenia, data_modyfikacji) VALUES (:id, :nazwa, "
                                           ":opis, :aktywny, :data_utworzenia, :data_modyfikacji)"));
    // The same values are bound for both statements; the UPDATE text does not name
    // data_utworzenia, so the creation date stays as stored.
    write.SetParam(u"id", role.Id);
    write.SetParam(u"nazwa", role.Name);
    write.SetParam(u"opis", Text(role.Description));
    write.SetParam(u"aktywny", Flag(role.IsActive));
    write.SetParam(u"data_utworzenia", role.CreatedAt);
    write.SetParam(u"data_modyfikacji", role.ModifiedAt);
    write.ExecSQL();
    WritePermissions(QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"), role.Id,
                     role.Permissions);
  });
  ARole = role;
}

// An unknown role is ignored. A role that someone holds is refused with the names of the holders,
// so that the administrator knows whose accounts to change first.
void TUserRepository::DeleteRole(qint32 AId) {
  TUserRole role;
  if (!FindRole(AId, role))
    return;
  if (const QString holders = RoleUserNames(AId); !holders.isEmpty())
    throw EUserError(QStringLiteral("Rolę \"%1\" mają użytkownicy: %2. Odbierz ją użytkownikom "
                                    "albo oznacz rolę jako nieaktywną.")
                         .arg(role.Name, holders));
  RunWrite(false, [&] {
    // The rights go before the role they refer to.
    Exec(*FConnection, QStringLiteral("DELETE FROM rola_uprawnienie WHERE id_rola = :id_rola"),
         QStringLiteral("id_rola"), AId);
    Exec(*FConnection, QStringLiteral("DELETE FROM rola WHERE id = :id"), QStringLiteral("id"), AId);
  });
}

// Counts a role given generally or within any company. The ids are matched with IN and not by
// joins, so a user who holds the role in three companies is named once. Inactive users are
// included, as they hold the role too.
QString TUserRepository::RoleUserNames(qint32 ARoleId) {
  TUsers holders;
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT u.login, u.imie_nazwisko FROM uzytkownik u WHERE u.id IN "
                                "(SELECT r.id_uzytkownik FROM uzytkownik_rola r WHERE r.id_rola = "
                                ":id_rola) OR u.id IN (SELECT f.id_uzytkownik FROM "
                                "uzytkownik_rola_firma f WHERE f.id_rola = :id_rola_firma)"));
  // The same id is bound under two names, one for each place in the SQL.
  query.SetParam(u"id_rola", ARoleId);
  query.SetParam(u"id_rola_firma", ARoleId);
  for (query.Open(); !query.Eof(); query.Next()) {
    // Only the fields needed for sorting and for the display name are filled; this is not a full
    // user record.
    TUser user;
    user.Login = query.Field(0).AsText();
    user.FullName = query.Field(1).AsText();
    holders.append(user);
  }
  std::stable_sort(holders.begin(), holders.end(), ByLogin);
  QStringList names;
  for (const TUser& user : holders)
    names.append(UserDisplayName(user));
  return names.join(QStringLiteral(", "));
}

// Returns the time it wrote, so that the caller's record shows the same moment as the database
// without reading it again.
QDateTime TUserRepository::StampLogin(qint32 AUserId) {
  const QDateTime now = AppClock::Now();
  TDbQuery stamp(*FConnection, QStringLiteral("UPDATE uzytkownik SET data_ostatniego_logowania = "
                                              ":data_ostatniego_logowania WHERE id = :id"));
  stamp.SetParam(u"data_ostatniego_logowania", now);
  stamp.SetParam(u"id", AUserId);
  stamp.ExecSQL();
  return now;
}

// Finds the user, judges the password and the state, stamps the login and, if needed, renews the
// stored hash. AUser is filled only on success; each refusal hands back an empty record, so a
// caller cannot go on with the data of a user who was not let in.
TLoginResult TUserRepository::Authenticate(const QString& ALogin, const QString& APassword, TUser& AUser,
                                           bool AStampLogin) {
  TUser user;
  if (!FindByLogin(ALogin, user)) {
    // The password is checked against a dummy hash and the answer dropped, so that an unknown
    // login takes about as long as a wrong password and the time does not tell them apart.
    TUser nobody;
    nobody.PasswordHash = DummyPasswordHash();
    (void)PasswordCheck(nobody, APassword);
    AUser = TUser();
    return lrUnknownUser;
  }
  // The password is tested before the active flag.
  const auto judge = [&](const TUser& candidate) {
    // With a wrong password an inactive account answers lrWrongPassword, so its state is told only
    // to someone who knows the password.
    if (!PasswordCheck(candidate, APassword))
      return lrWrongPassword;
    return candidate.IsActive ? lrSuccess : lrInactive;
  };
  if (const TLoginResult refusal = judge(user); refusal != lrSuccess) {
    AUser = TUser();
    return refusal;
  }
  if (AStampLogin)
    user.LastLoginAt = StampLogin(user.Id);
  // This is the one moment when the plain password is at hand, so a hash in an older form is
  // renewed at login and the user notices nothing.
  if (PasswordNeedsRehash(user.PasswordHash)) {
    // The same password in the current form; written only over the hash that
    // was checked, so that a reset made meanwhile stays.
    const QString renewed =
        FormatPasswordHash(APassword, TFileEncryption::RandomBytes(16), PasswordIterations());
    TDbQuery rehash(*FConnection, QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :skrot_hasla "
                                                 "WHERE id = :id AND skrot_hasla = :skrot_odczytany"));
    rehash.SetParam(u"skrot_hasla", renewed);
    rehash.SetParam(u"id", user.Id);
    rehash.SetParam(u"skrot_odczytany", user.PasswordHash);
    // No row changes when the stored hash is no longer the one that was read. If the password was
    // reset meanwhile, the old password now fails in judge and the login is refused. FindById
    // takes the id by value, so passing user.Id along with the user it overwrites works.
    if (rehash.ExecSQL() > 0) {
      user.PasswordHash = renewed;
    } else {
      // A change made at the same moment won: the login stands only if it
      // still would against the user as stored now.
      const TLoginResult again = FindById(user.Id, user) ? judge(user) : lrUnknownUser;
      if (again != lrSuccess) {
        AUser = TUser();
        return again;
      }
    }
  }
  AUser = user;
  return lrSuccess;
}

// Also clears the demand to change the password, which is what lets a user with a first or reset
// password go on. The lists and the administrator flag are untouched, so RunWrite runs without the
// administrator lock.
void TUserRepository::ChangePassword(qint32 AId, const QString& ANewPassword) {
  QString message;
  if (!ValidatePassword(ANewPassword, message))
    throw EUserError(message);
  // Worked out before the transaction, so that the slow hashing does not hold up other writers.
  const QString hash = HashPassword(ANewPassword);
  RunWrite(false, [&] {
    TDbQuery update(*FConnection,
                    QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :skrot_hasla, "
                                   "wymagana_zmiana_hasla = 0, data_modyfikacji = :data_modyfikacji "
                                   "WHERE id = :id"));
    update.SetParam(u"skrot_hasla", hash);
    update.SetParam(u"data_modyfikacji", AppClock::Now());
    update.SetParam(u"id", AId);
    if (update.ExecSQL() == 0)
      throw EUserError(QStringLiteral("Użytkownik o identyfikatorze %1 nie istnieje.").arg(Num(AId)));
    // Logins remembered under the old password end together with it; if this fails, the new
    // password is not stored either.
    DeleteRememberTokens(AId);
  });
}

// The secret leaves here once, through ASecret, and the table keeps just its hash, so it cannot be
// read back later. Both results are set after the insert, so a failed insert leaves the caller's
// strings as they were.
void TUserRepository::CreateRememberToken(qint32 AUserId, const QString& AStation, QString& ASelector,
                                          QString& ASecret) {
  const QString selector = HexRandom(16);
  const QString secret = HexRandom(32);
  const QDateTime now = AppClock::Now();
  TDbQuery insert(*FConnection,
                  QStringLiteral("INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, "
                                 "skrot_klucza, stanowisko, utworzono, wazny_do, ostatnie_uzycie) "
                                 "VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, "
                                 ":utworzono, :wazny_do, :ostatnie_uzycie)"));
  insert.SetParam(u"id_uzytkownik", AUserId);
  insert.SetParam(u"selektor", selector);
  insert.SetParam(u"skrot_klucza", RememberSecretHash(secret));
  // Cut to the column's limit after trimming; a blank station is stored as NULL.
  insert.SetParam(u"stanowisko", Text(TrimText(AStation).left(RememberStationMaxLength)));
  insert.SetParam(u"utworzono", now);
  insert.SetParam(u"wazny_do", now.addDays(RememberTokenDays));
  insert.SetParam(u"ostatnie_uzycie", now);
  insert.ExecSQL();
  ASelector = selector;
  ASecret = secret;
}

// The selector finds the row and the secret proves the right to use it. The station must match
// too, so a pair copied to a computer of another name is refused.
TLoginResult TUserRepository::AuthenticateToken(const QString& ASelector, const QString& ASecret,
                                                const QString& AStation, TUser& AUser, bool AStampLogin) {
  // Emptied first, so that each refusal below leaves no user in the caller's hands.
  AUser = TUser();
  if (TrimText(ASelector).isEmpty() || TrimText(ASecret).isEmpty())
    return lrRememberExpired;
  // The values are copied out so that the query can close before the same table is changed further
  // down.
  qint32 userId = 0;
  QString storedHash, station;
  QDateTime validTo;
  {
    TDbQuery query(*FConnection,
                   QStringLiteral("SELECT id_uzytkownik, skrot_klucza, stanowisko, wazny_do FROM "
                                  "uzytkownik_zapamietanie WHERE selektor = :selektor"));
    query.SetParam(u"selektor", ASelector);
    query.Open();
    if (query.Eof())
      return lrRememberExpired;
    userId = query.Field(0).AsInt32();
    storedHash = query.Field(1).AsText();
    station = query.Field(2).AsText();
    validTo = ReadDate(query.Field(3));
  }
  const QDateTime now = AppClock::Now();
  // The tests run from left to right and stop at the first failure, so the user is loaded only for
  // a valid date, station and secret. A NULL wazny_do reads as an invalid date and is refused. The
  // hashes are compared in constant time, so the time taken does not show how many characters
  // match.
  TUser user;
  const bool accepted =
      validTo.isValid() && now <= validTo && SameText(TrimText(station), TrimText(AStation)) &&
      Crypto::ConstantTimeEqual(storedHash.toLower().toUtf8(), RememberSecretHash(ASecret).toUtf8()) &&
      FindById(userId, user);
  // A failed attempt removes the row, so one wrong secret or station ends that remembered login
  // and the user has to give his password again.
  if (!accepted) {
    DeleteRememberToken(ASelector);
    return lrRememberExpired;
  }
  // An inactive account is refused without removing the row here.
  if (!user.IsActive)
    return lrInactive;
  if (AStampLogin)
    user.LastLoginAt = StampLogin(user.Id);
  // Each use moves the end date on, counted from now: a login used on day 10 lasts until day 10
  // plus RememberTokenDays. The selector and secret stay the same, so the caller has nothing new
  // to store.
  TDbQuery slide(*FConnection, QStringLiteral("UPDATE uzytkownik_zapamietanie SET wazny_do = "
                                              ":wazny_do, ostatnie_uzycie = :ostatnie_uzycie "
                                              "WHERE selektor = :selektor"));
  slide.SetParam(u"wazny_do", now.addDays(RememberTokenDays));
  slide.SetParam(u"ostatnie_uzycie", now);
  slide.SetParam(u"selektor", ASelector);
  slide.ExecSQL();
  AUser = user;
  return lrSuccess;
}

// A selector that is not in the table deletes nothing and is not an error.
void TUserRepository::DeleteRememberToken(const QString& ASelector) {
  Exec(*FConnection, QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE selektor = :selektor"),
       QStringLiteral("selektor"), ASelector);
}

// Ends the user's remembered logins on all stations. Save and ChangePassword call it inside their
// own transactions, so it opens none.
void TUserRepository::DeleteRememberTokens(qint32 AUserId) {
  Exec(*FConnection,
       QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik"),
       QStringLiteral("id_uzytkownik"), AUserId);
}

// Rows past their end date are counted as well, since they stay in the table until something
// deletes them.
int TUserRepository::RememberTokenCount(qint32 AUserId) {
  return int(Scalar(*FConnection,
                    QStringLiteral("SELECT COUNT(*) FROM uzytkownik_zapamietanie WHERE "
                                   "id_uzytkownik = :id_uzytkownik"),
                    QStringLiteral("id_uzytkownik"), AUserId));
}
