/*
 * Keeps a user of one product signed in at one place at a time. An exclusive lock, which the
 * system drops when its holder goes away, decides who is signed in; the row in uzytkownik_sesja
 * tells others where and since when. Acquire takes the lock before it writes the row, and Release
 * deletes the row before it frees the lock, so a leaver does not delete its successor's row. A
 * takeover is a request written into the holder's row: the holder finds it through
 * TakeoverRequested, while the newcomer keeps retrying Acquire until the lock is free or its
 * waiting time is over.
 */
#include "uUserSessionLock.h"

#include "uAppClock.h"
#include "uAppDateText.h"
#include "uAppSystem.h"
#include "uAppText.h"
#include "uCrypto.h"
#include "uDbConnection.h"
#include "uDbQuery.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both the width of the computer columns and the length names are cut to before binding. Schema
// steps 1 and 2 build their SQL from it, so a new value alone would not widen a table that already
// exists.
constexpr int ComputerNameLength = 128;
constexpr int AdministratorLength = 100;

// The primary key of a session row. Each statement that uses it must bind both :produkt and
// :id_uzytkownik; TakeoverRequested appends a further AND.
const QString& KeyCondition() {
  static const QString sql = QStringLiteral("WHERE produkt = :produkt AND id_uzytkownik = :id_uzytkownik");
  return sql;
}

QString DeleteRowSql() { return QStringLiteral("DELETE FROM uzytkownik_sesja ") + KeyCondition(); }

TDbValue TextOrNull(const QString& text) { return text.isEmpty() ? TDbValue() : TDbValue(text); }

// Times are stored as the UTC wall clock, bound and read as UTC: that wall
// clock may fall into the hour the local clock skips.
TDbValue UtcNowValue() { return TDbValue(AppClock::UtcNow().toUTC()); }

// Labels the stored date and time as UTC without converting them: 14:30 read from the table
// becomes 14:30 UTC, whatever zone the driver gave it. NULL gives an invalid QDateTime, which
// Place leaves out of its text.
QDateTime StoredUtc(const TDbValue& value) {
  switch (value.Type()) {
  case TDbValueType::Null: return {};
  case TDbValueType::DateTime: {
    const QDateTime stored = value.AsDateTime();
    return QDateTime(stored.date(), stored.time(), Qt::UTC);
  }
  default: return ParseDbDateTime(value.AsText(), Qt::UTC);
  }
}

// The lock files stand for named mutexes of the whole computer.
QString LockFilePath(const QString& name) { return QDir::tempPath() + u'/' + name + QStringLiteral(".lock"); }

// The error number is an argument because errno may have changed by the time the message is built;
// TakeLock closes the descriptor in between.
QString LockFileError(const QString& path, int error) {
  return QStringLiteral("Nie można użyć pliku blokady użytkownika \"%1\": %2")
      .arg(QDir::toNativeSeparators(path), SystemErrorText(error));
}

// Read access is enough for flock. O_NOFOLLOW refuses a symbolic link as the file itself,
// O_NONBLOCK keeps open from waiting on a pipe of that name, and O_CLOEXEC keeps started programs
// from inheriting the descriptor, which would hold the lock after it is closed here.
constexpr int LockFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens the lock file, creating it when missing (never truncated). Only the
// creator sets its mode, so that other accounts of the computer can lock it too.
int OpenLockFile(const QByteArray& path) {
  int fd = ::open(path.constData(), LockFileFlags);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL leaves one creator when two programs start together; the other gets EEXIST and opens
    // the finished file. The fchmod is needed because the umask trims the mode given to open: with
    // 077 the file would start as 0600 and other accounts could not open it.
    fd = ::open(path.constData(), LockFileFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
      ::fchmod(fd, 0644);
    else if (errno == EEXIST)
      fd = ::open(path.constData(), LockFileFlags);
  }
  return fd;
}

// Does not wait: a lock held elsewhere gives a nonzero result with errno EWOULDBLOCK, and a call
// interrupted by a signal is repeated. flock locks belong to the opened descriptor, so two
// separate opens conflict even within one process.
int LockFile(int fd, int operation) {
  int rc;
  do
    rc = ::flock(fd, operation | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}

QString DatabaseFileScope(const QString& file) {
  // Every spelling of one file (links, "..", relative paths) names one scope.
  const QFileInfo info(file);
  // The canonical path is empty for a file that does not exist yet; the cleaned absolute path then
  // takes its place.
  QString path = info.canonicalFilePath();
  if (path.isEmpty())
    path = QDir::cleanPath(info.absoluteFilePath());
  // Lower case makes spellings that differ only in case share a scope. The 16 hexadecimal digits
  // (8 bytes of the hash) keep the lock name short and free of path separators.
  return QString::fromLatin1(Crypto::Sha256(PolishLower(path).toUtf8()).toHex().left(16));
}

// Starts with a space so that it can follow "w programie" directly in the messages. Without a
// computer name the result is empty, even when the start time is known.
QString Place(const TUserSessionInfo& info) {
  if (info.ComputerName.isEmpty())
    return {};
  QString place = QStringLiteral(" na komputerze ") + info.ComputerName;
  if (info.StartedAt.isValid())
    place += QStringLiteral(" od ") + DateTimeText(info.StartedAt.toLocalTime());
  return place;
}

// Equal names are ordered by id, so users 3 and 7 with the same name keep that order on each
// refresh.
bool SessionComesBefore(const TUserSessionEntry& a, const TUserSessionEntry& b) {
  const int order = ComparePolish(a.UserName, b.UserName, true, false);
  return order != 0 ? order < 0 : a.UserId < b.UserId;
}

struct TSessionStep {
  int Version;
  const char16_t* Description;
};

// Each version here needs its case in UserSessionSchemaSql; a version without one would run no
// statement and still count as a step.
const TSessionStep SessionSteps[] = {
    {1, u"Sesje zalogowanych użytkowników"},
    {2, u"Przejęcie sesji użytkownika"},
    {3, u"Wylogowanie użytkownika przez administratora"},
};

// The column takes NULL, so it can be added to a table with rows; a NULL przejecie_data means that
// nobody has asked for the session.
QString AddSessionColumnSql(const QString& column, const QString& type) {
  return QStringLiteral("ALTER TABLE uzytkownik_sesja ADD ") + column + u' ' + type;
}

} // namespace

TSqlStatements UserSessionSchemaSql(const TSqlDialect& dialect, int version) {
  switch (version) {
  case 1:
    // The key allows one row for a user in a product, which is why Acquire deletes before it
    // inserts.
    return {QStringLiteral("CREATE TABLE uzytkownik_sesja (produkt ") + SqlTextType(dialect, 50) +
            QStringLiteral(" NOT NULL, id_uzytkownik ") + SqlIntegerType(dialect) +
            QStringLiteral(" NOT NULL, komputer ") + SqlTextType(dialect, ComputerNameLength) +
            QStringLiteral(", data_startu ") + SqlDateTimeType(dialect) +
            QStringLiteral(", CONSTRAINT pk_uzytkownik_sesja PRIMARY KEY (produkt, id_uzytkownik))")};
  case 2:
    return {
        AddSessionColumnSql(QStringLiteral("przejecie_komputer"), SqlTextType(dialect, ComputerNameLength)),
        AddSessionColumnSql(QStringLiteral("przejecie_data"), SqlDateTimeType(dialect))};
  case 3:
    return {AddSessionColumnSql(QStringLiteral("przejecie_administrator"),
                                SqlTextType(dialect, AdministratorLength))};
  default: return {};
  }
}

void RegisterUserSessionMigrations(TDbMigrator& migrator) {
  const QString module = QString::fromUtf16(UserSessionMigrationModule);
  for (const TSessionStep& step : SessionSteps) {
    const int version = step.Version;
    migrator.AddProc(module, version, QString::fromUtf16(step.Description),
                     [version](TDbConnection& connection) {
                       // The SQL is built when the step runs, since only the connection passed in
                       // tells the dialect.
                       for (const QString& sql : UserSessionSchemaSql(connection, version))
                         TDbQuery(connection, sql).ExecSQL();
                     });
  }
}

TUserSessionLock::TUserSessionLock(TDbConnection* AConnection, const QString& AProduct,
                                   const QString& AComputerName)
    : FConnection(AConnection) {
  if (!FConnection)
    throw EUserSessionLock(QStringLiteral("Brak połączenia do blokady użytkownika."));
  // The product is part of both the lock name and the row key, so " vat" and "VAT" must come out
  // the same or they would not exclude each other.
  FProduct = PolishUpper(TrimText(AProduct));
  if (FProduct.isEmpty())
    throw EUserSessionLock(QStringLiteral("Nie podano kodu programu (produktu)."));
  FComputerName = TrimText(AComputerName);
  if (FComputerName.isEmpty())
    FComputerName = AppSystem::ComputerName();
  // A SQL Server application lock already belongs to one database. Lock files are shared by the
  // whole computer, so the database file has to be part of their name.
  FSqlServer = IsSqlServer(*FConnection);
  if (!FSqlServer)
    FScope = DatabaseFileScope(FConnection->Settings().Database);
}

// An exception leaving a destructor would end the program. Release tries to free the lock even
// when deleting the row fails.
TUserSessionLock::~TUserSessionLock() {
  try {
    Release();
  } catch (const std::exception&) {
  }
}

// For product VAT and user 7 this gives "VYX_VAT_Uzytkownik_7" on SQL Server; elsewhere the
// 16-digit scope stands after "VAT_". Programs exclude each other only while they build the same
// text.
QString TUserSessionLock::LockName(qint32 AUserId) const {
  QString name = QStringLiteral("VYX_") + FProduct;
  if (!FScope.isEmpty())
    name += u'_' + FScope;
  return name + QStringLiteral("_Uzytkownik_") + QString::number(AUserId);
}

void TUserSessionLock::PrepareSchema() {
  if (FSchemaReady)
    return;
  QString error;
  if (!TDbMigrator::Global().MigrateModule(FConnection, QString::fromUtf16(UserSessionMigrationModule),
                                           error))
    throw EUserSessionLock(error);
  // Set only after success, so a failed migration is tried again at the next call.
  FSchemaReady = true;
}

// Tries once without waiting. False means that somebody else holds the lock; other failures raise
// EUserSessionLock. On SQL Server AHandle stays -1, because the lock belongs to the database
// session.
bool TUserSessionLock::TakeLock(const QString& AName, int& AHandle) {
  AHandle = -1;
  if (FSqlServer) {
    // The owner 'Session' lets the lock outlive transactions and end with the connection. A
    // timeout of 0 returns -1 at once when the lock is taken.
    TDbQuery query(*FConnection,
                   QStringLiteral("SET NOCOUNT ON; DECLARE @wynik INT; EXEC @wynik = sp_getapplock "
                                  "@Resource = :zasob, @LockMode = 'Exclusive', @LockOwner = 'Session', "
                                  "@LockTimeout = 0; SELECT @wynik AS wynik"));
    query.SetParam(u"zasob", AName);
    query.Open();
    const qint32 result = query.FieldByName(u"wynik").AsInt32();
    // -999 reports a bad call, not a held lock. Of the rest, 0 and 1 mean granted and negative
    // values refused.
    if (result == -999)
      throw EUserSessionLock(QStringLiteral("Błąd blokady użytkownika na serwerze SQL (sp_getapplock)."));
    return result >= 0;
  }
  // A slash from the product code would point the path into another directory.
  if (AName.contains(u'/'))
    throw EUserSessionLock(LockFileError(LockFilePath(AName), EINVAL));
  const QString path = LockFilePath(AName);
  const int fd = OpenLockFile(QFile::encodeName(path));
  if (fd < 0) {
    // A file of another account that this one may not open: held by another user.
    if (errno == EACCES)
      return false;
    throw EUserSessionLock(LockFileError(path, errno));
  }
  if (LockFile(fd, LOCK_EX) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      return false;
    throw EUserSessionLock(LockFileError(path, error));
  }
  // The open descriptor is the lock; it must stay open until FreeLock closes it.
  AHandle = fd;
  return true;
}

void TUserSessionLock::FreeLock(const QString& AName, int AHandle) {
  if (FSqlServer) {
    if (!FConnection->Connected())
      return;
    // sp_releaseapplock raises an error for a lock the session does not hold, hence the test
    // before it.
    TDbQuery query(*FConnection, QStringLiteral("IF APPLOCK_MODE('public', :zasob, 'Session') <> 'NoLock' "
                                                "EXEC sp_releaseapplock @Resource = :zasob_zwalniany, "
                                                "@LockOwner = 'Session'"));
    query.SetParam(u"zasob", AName);
    query.SetParam(u"zasob_zwalniany", AName);
    query.ExecSQL();
    return;
  }
  // Closing drops the lock, with or without a database connection. The file stays: if it were
  // deleted, one program could lock the old file and another a new one of the same name.
  if (AHandle >= 0)
    ::close(AHandle);
}

bool TUserSessionLock::Acquire(qint32 AUserId, TUserSessionInfo& AInfo) {
  AInfo = TUserSessionInfo();
  if (AUserId < 1)
    throw EUserSessionLock(QStringLiteral("Nieprawidłowy identyfikator użytkownika: %1.").arg(AUserId));
  // Asking again for the user already held must not reach TakeLock: SQL Server counts repeated
  // grants, and a second descriptor would be refused by the first.
  if (AUserId == FUserId)
    return true;
  if (!FConnection->Connected())
    throw EUserSessionLock(QStringLiteral("Brak połączenia do blokady użytkownika."));
  PrepareSchema();
  int handle = -1;
  // The new lock is taken before the old one is released, so a refused change of user leaves the
  // present session untouched.
  if (!TakeLock(LockName(AUserId), handle)) {
    AInfo = SessionInfo(AUserId);
    return false;
  }
  try {
    Release();
  } catch (...) {
    // When the old session cannot be released cleanly, the new lock is given back too, and the
    // object holds no user.
    FreeLock(LockName(AUserId), handle);
    throw;
  }
  // Recorded before the row is written, so that Release can still free the lock if the SQL below
  // fails.
  FUserId = AUserId;
  FHandle = handle;
  // Holding the lock proves that any row found here is a leftover of a program that ended without
  // Release. It would break the primary key, and its old logout request would hit the new session.
  TDbQuery remove(*FConnection, DeleteRowSql());
  remove.SetParam(u"produkt", FProduct);
  remove.SetParam(u"id_uzytkownik", AUserId);
  remove.ExecSQL();
  TDbQuery insert(*FConnection,
                  QStringLiteral("INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer, "
                                 "data_startu) VALUES (:produkt, :id_uzytkownik, :komputer, :data_startu)"));
  insert.SetParam(u"produkt", FProduct);
  insert.SetParam(u"id_uzytkownik", AUserId);
  insert.SetParam(u"komputer", TextOrNull(FComputerName.left(ComputerNameLength)));
  insert.SetParam(u"data_startu", UtcNowValue());
  insert.ExecSQL();
  return true;
}

void TUserSessionLock::Release() {
  if (FUserId == 0)
    return;
  const qint32 id = FUserId;
  const int handle = FHandle;
  // Cleared first, so that a second call, or the destructor after an exception, does nothing.
  FUserId = 0;
  FHandle = -1;
  try {
    // Without a connection the row stays behind; the next Acquire for this user removes it, and
    // Sessions leaves it out while nobody holds the lock.
    if (FConnection->Connected()) {
      TDbQuery remove(*FConnection, DeleteRowSql());
      remove.SetParam(u"produkt", FProduct);
      remove.SetParam(u"id_uzytkownik", id);
      remove.ExecSQL();
    }
  } catch (...) {
    FreeLock(LockName(id), handle);
    throw;
  }
  FreeLock(LockName(id), handle);
}

// Reads the row without testing the lock, so it may describe a session that has ended. The result
// is empty when there is no row, as in the moment between a holder's lock and its insert.
TUserSessionInfo TUserSessionLock::SessionInfo(qint32 AUserId) {
  PrepareSchema();
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT komputer, data_startu FROM uzytkownik_sesja ") + KeyCondition());
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"id_uzytkownik", AUserId);
  query.Open();
  TUserSessionInfo info;
  if (!query.Eof()) {
    info.ComputerName = query.FieldByName(u"komputer").AsText();
    info.StartedAt = StoredUtc(query.FieldByName(u"data_startu"));
  }
  return info;
}

// False always comes with a message. A check that fails with an exception does not block the
// login: it is logged and the result is true with an empty message, possibly without a lock held.
bool TUserSessionLock::CheckLogin(const TUser& AUser, QString& AMessage) {
  AMessage.clear();
  // WaitProc may let events run; a login started meanwhile waits its turn.
  if (FInCheckLogin) {
    AMessage = QStringLiteral("Trwa sprawdzanie, czy użytkownik jest już zalogowany - spróbuj ponownie "
                              "za chwilę.");
    return false;
  }
  FInCheckLogin = true;
  bool result = true;
  try {
    result = CheckLoginSteps(AUser, AMessage);
  } catch (const std::exception& e) {
    LogError(QStringLiteral("Nie udało się sprawdzić, czy użytkownik %1 jest już zalogowany: %2")
                 .arg(AUser.Login, ExceptionMessage(e)));
    AMessage.clear();
    result = true;
  }
  FInCheckLogin = false;
  return result;
}

bool TUserSessionLock::CheckLoginSteps(const TUser& AUser, QString& AMessage) {
  TUserSessionInfo info;
  if (Acquire(AUser.Id, info))
    return true;
  const QString place =
      info.ComputerName.isEmpty() ? QString() : QStringLiteral(" (komputer ") + info.ComputerName + u')';
  const QString userName = UserDisplayName(AUser);
  // Without ConfirmTakeoverFunc the login is refused at once, as when the question is answered no.
  if (ConfirmTakeoverFunc && ConfirmTakeoverFunc(TakeoverQuestion(userName, info))) {
    // The result is not needed: if the holder has just left and no row was updated, the loop below
    // simply gets the lock.
    RequestTakeover(AUser.Id);
    LogInfo(
        QStringLiteral("Żądanie wylogowania użytkownika %1 z innego programu%2.").arg(AUser.Login, place));
    // Counts only the sleeps, so time spent in WaitProc comes on top. After the last round the
    // request stays in the row, and the holder can still act on it later.
    for (int waited = 0; waited < TakeoverWaitMs; waited += TakeoverRoundMs) {
      if (WaitProc)
        WaitProc();
      QThread::msleep(TakeoverRoundMs);
      TUserSessionInfo again;
      if (Acquire(AUser.Id, again)) {
        LogInfo(QStringLiteral("Przejęto sesję użytkownika %1%2.").arg(AUser.Login, place));
        return true;
      }
    }
    AMessage = QStringLiteral("Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, "
                              "gdy tylko odpowie - spróbuj zalogować się ponownie za chwilę.");
    LogWarning(QStringLiteral("Odmowa logowania - sesja użytkownika %1%2 nie została zwolniona w ciągu %3 s.")
                   .arg(AUser.Login, place, QString::number(TakeoverWaitMs / 1000)));
    return false;
  }
  AMessage = BusyMessage(userName, info);
  LogWarning(
      QStringLiteral("Odmowa logowania - użytkownik %1 jest już zalogowany%2.").arg(AUser.Login, place));
  return false;
}

// The empty name is stored as NULL, which tells the holder that another login asks, not an
// administrator.
bool TUserSessionLock::RequestTakeover(qint32 AUserId) { return RequestLogout(AUserId, QString()); }

// Only leaves a request; the holder must notice it and release the session itself. False means
// there was no row to mark, and a later request overwrites an earlier one.
bool TUserSessionLock::RequestLogout(qint32 AUserId, const QString& AAdministrator) {
  PrepareSchema();
  TDbQuery query(*FConnection,
                 QStringLiteral("UPDATE uzytkownik_sesja SET przejecie_komputer = :przejecie_komputer, "
                                "przejecie_data = :przejecie_data, przejecie_administrator = "
                                ":przejecie_administrator ") +
                     KeyCondition());
  query.SetParam(u"przejecie_komputer", TextOrNull(FComputerName.left(ComputerNameLength)));
  query.SetParam(u"przejecie_data", UtcNowValue());
  query.SetParam(u"przejecie_administrator", TextOrNull(TrimText(AAdministrator).left(AdministratorLength)));
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"id_uzytkownik", AUserId);
  return query.ExecSQL() > 0;
}

// Asked by the holder about its own session. Here AInfo describes the request: ComputerName is the
// asking computer and StartedAt the time of asking. Reading does not clear it, so the answer stays
// true until the row is deleted.
bool TUserSessionLock::TakeoverRequested(TUserSessionInfo& AInfo) {
  AInfo = TUserSessionInfo();
  if (FUserId == 0)
    return false;
  PrepareSchema();
  TDbQuery query(*FConnection,
                 QStringLiteral("SELECT przejecie_komputer, przejecie_data, przejecie_administrator FROM "
                                "uzytkownik_sesja ") +
                     KeyCondition() + QStringLiteral(" AND przejecie_data IS NOT NULL"));
  query.SetParam(u"produkt", FProduct);
  query.SetParam(u"id_uzytkownik", FUserId);
  query.Open();
  if (query.Eof())
    return false;
  AInfo.ComputerName = query.FieldByName(u"przejecie_komputer").AsText();
  AInfo.StartedAt = StoredUtc(query.FieldByName(u"przejecie_data"));
  AInfo.RequestedBy = query.FieldByName(u"przejecie_administrator").AsText();
  return true;
}

bool TUserSessionLock::IsActive(qint32 AUserId) {
  // SQL Server would report the lock as available to the session that already owns it, so the own
  // user is answered here.
  if (AUserId > 0 && AUserId == FUserId)
    return true;
  const QString name = LockName(AUserId);
  if (FSqlServer) {
    // Tests without taking the lock: 0 means it could not be granted now, so somebody holds it.
    TDbQuery query(*FConnection,
                   QStringLiteral("SELECT APPLOCK_TEST('public', :zasob, 'Exclusive', 'Session') AS wolny"));
    query.SetParam(u"zasob", name);
    query.Open();
    return query.FieldByName(u"wolny").AsInt32() == 0;
  }
  if (name.contains(u'/'))
    return false;
  // Opened without creating: a missing file means no holder. A file this account may not open
  // counts as held, as in TakeLock.
  const int fd = ::open(QFile::encodeName(LockFilePath(name)).constData(), LockFileFlags);
  if (fd < 0)
    return errno == EACCES;
  // A shared probe on a descriptor of its own: refused while anybody holds the lock.
  const bool held = LockFile(fd, LOCK_SH) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

TUserSessionEntries TUserSessionLock::Sessions() {
  PrepareSchema();
  // The user table belongs to another module and may be missing; the NULL columns keep the same
  // names for the loop below. The LEFT JOIN keeps sessions whose user no longer exists.
  const QString sql =
      TableExists(*FConnection, QStringLiteral("uzytkownik"))
          ? QStringLiteral("SELECT s.id_uzytkownik, s.komputer, s.data_startu, s.przejecie_data, u.login, "
                           "u.imie_nazwisko FROM uzytkownik_sesja s LEFT JOIN uzytkownik u ON u.id = "
                           "s.id_uzytkownik WHERE s.produkt = :produkt")
          : QStringLiteral("SELECT id_uzytkownik, komputer, data_startu, przejecie_data, CAST(NULL AS "
                           "VARCHAR(50)) AS login, CAST(NULL AS VARCHAR(100)) AS imie_nazwisko FROM "
                           "uzytkownik_sesja WHERE produkt = :produkt");
  TUserSessionEntries rows;
  {
    // The inner block ends this query before IsActive runs its own on the same connection.
    TDbQuery query(*FConnection, sql);
    query.SetParam(u"produkt", FProduct);
    for (query.Open(); !query.Eof(); query.Next()) {
      TUserSessionEntry entry;
      entry.UserId = query.FieldByName(u"id_uzytkownik").AsInt32();
      entry.Login = query.FieldByName(u"login").AsText();
      entry.UserName = TrimText(query.FieldByName(u"imie_nazwisko").AsText());
      // Falls back from the full name to the login, then to a text such as "Użytkownik 7".
      if (entry.UserName.isEmpty())
        entry.UserName = entry.Login;
      if (entry.UserName.isEmpty())
        entry.UserName = QStringLiteral("Użytkownik ") + QString::number(entry.UserId);
      entry.ComputerName = query.FieldByName(u"komputer").AsText();
      entry.StartedAt = StoredUtc(query.FieldByName(u"data_startu"));
      entry.LogoutRequested = !query.FieldByName(u"przejecie_data").IsNull();
      entry.IsCurrent = entry.UserId == FUserId;
      rows.append(entry);
    }
  }
  // Rows left by programs that ended without Release are dropped here, since their lock is free.
  TUserSessionEntries live;
  for (const TUserSessionEntry& entry : rows)
    if (IsActive(entry.UserId))
      live.append(entry);
  std::sort(live.begin(), live.end(), SessionComesBefore);
  return live;
}

QString TUserSessionLock::BusyMessage(const QString& AUserName, const TUserSessionInfo& AInfo) {
  // Both values go into one arg call, so a "%2" inside a user name is not taken for a placeholder.
  return QStringLiteral("Użytkownik %1 jest już zalogowany w programie%2. Zamknij tamten program albo "
                        "zaloguj się jako inny użytkownik.")
      .arg(AUserName, Place(AInfo));
}

QString TUserSessionLock::TakeoverQuestion(const QString& AUserName, const TUserSessionInfo& AInfo) {
  return QStringLiteral("Użytkownik %1 jest już zalogowany w programie%2.").arg(AUserName, Place(AInfo)) +
         QStringLiteral("\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane w oknach "
                        "otwartych w tamtym programie mogą zostać utracone.");
}
