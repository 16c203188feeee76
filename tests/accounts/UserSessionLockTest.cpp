/*
 * Exercises the session lock on real SQLite files, where a lock file in the temp directory decides
 * who holds a user and the row in uzytkownik_sesja tells others about the holder. A TProgram
 * stands for one running program, and tests open several on the same database to make them
 * compete. The fixture supplies the temp directory, a fake clock that fixes the stored times, and
 * helpers that read rows back as text. Login tests drive CheckLogin through its callbacks, so
 * holder and newcomer take turns on one thread. Separate tests cover construction, schema
 * statements and message texts.
 */
#include "uAppSystem.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uLogger.h"
#include "uTestKit.h"
#include "uUserSessionLock.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

const QString Product = QStringLiteral("VYX_WASTRIX");

// The global migrator is shared by the tests in the process, and SetUp runs before each fixture
// test, so the check keeps the module from being registered again.
void EnsureSessionModule() {
  if (!TDbMigrator::Global().HasModule(QString::fromUtf16(UserSessionMigrationModule)))
    RegisterUserSessionMigrations(TDbMigrator::Global());
}

// InitUser comes first so that fields not set here have their initial values.
TUser MakeUser(qint32 id, const QString& login, const QString& fullName) {
  TUser user;
  InitUser(user);
  user.Id = id;
  user.Login = login;
  user.FullName = fullName;
  return user;
}

// Works out the expected scope apart from the lock: the lower-cased canonical path is hashed with
// SHA-256 and cut to 16 hex digits, which is 64 bits. Lower-casing makes paths that differ in
// letter case give the same scope.
QString ScopeOf(const QString& canonicalPath) {
  return QString::fromLatin1(
      QCryptographicHash::hash(canonicalPath.toLower().toUtf8(), QCryptographicHash::Sha256)
          .toHex()
          .left(16));
}

// Reads the whole log, so tests compare its end to see the latest entry.
QString LogText() { return QString::fromUtf8(TestKit::ReadFile(LogFileName())); }

// One "program": its own connection to the database file and its own lock.
struct TProgram {
  // An empty product or computer is not replaced here; the lock's own constructor deals with both.
  TProgram(const QString& file, const QString& computer, const QString& product = Product)
      : Db(TestKit::OpenSqlite(file)), Lock(std::make_unique<TUserSessionLock>(Db.get(), product, computer)) {
  }
  // Must stay above Lock. Members are destroyed in reverse order, and the lock needs the open
  // connection to delete its row when it goes.
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TUserSessionLock> Lock;
};

class UserSessionLockTest : public ::testing::Test {
protected:
  void SetUp() override { EnsureSessionModule(); }

  QString File() const { return FDir.File(QStringLiteral("baza.db")); }
  std::unique_ptr<TProgram> Program(const QString& computer) {
    return std::make_unique<TProgram>(File(), computer);
  }

  // (computer, data_startu) of the user's row, "" when there is none.
  QString Row(TDbConnection& db, qint32 id) {
    // Product and user id form the primary key, so there is at most one row. The time is read as
    // text to check the stored form, milliseconds included.
    TDbQuery q(db, QStringLiteral("SELECT komputer, data_startu, produkt FROM uzytkownik_sesja WHERE "
                                  "id_uzytkownik = :id AND produkt = :p"));
    q.SetParam(u"id", id);
    q.SetParam(u"p", Product);
    q.Open();
    if (q.Eof())
      return {};
    return q.Field(0).AsText() + u'|' + q.Field(1).AsText();
  }

  // A holder of user 7 on KOMP-A, and a login on KOMP-B that says yes to the takeover.
  std::pair<std::unique_ptr<TProgram>, std::unique_ptr<TProgram>> Takeover(int waitMs) {
    // The holder acquires before the login does anything, so the newcomer is sure to find user 7
    // busy.
    auto holder = Program(QStringLiteral("KOMP-A"));
    auto login = Program(QStringLiteral("KOMP-B"));
    TUserSessionInfo info;
    EXPECT_TRUE(holder->Lock->Acquire(7, info));
    login->Lock->ConfirmTakeoverFunc = [](const QString&) { return true; };
    // The limit is short so that a test of a silent holder ends soon; the default is 15000 ms.
    login->Lock->TakeoverWaitMs = waitMs;
    return {std::move(holder), std::move(login)};
  }

  TTempDir FDir;
  // 11:05 UTC is 12:05 in Warsaw in winter, so stored and displayed times differ by an hour and a
  // mix-up shows. The 250 ms reveal a lost fraction.
  TFakeClock FClock{QDateTime(QDate(2026, 3, 10), QTime(11, 5, 30, 250), Qt::UTC)};
};

} // namespace

TEST(UserSessionLockCreate, RefusalsNamesAndDefaults) {
  EXPECT_EQ(RaisedMessage([] { TUserSessionLock lock(nullptr, Product); }),
            "Brak połączenia do blokady użytkownika.");
  // The recording database acts as SQL Server by default, which the SqlServer check below relies
  // on.
  TestKit::TRecordingDb server;
  const auto db = server.Open();
  // Spaces and tabs count as no product, because the text is trimmed before the check.
  EXPECT_EQ(RaisedMessage([&] { TUserSessionLock lock(db.get(), QStringLiteral(" \t ")); }),
            "Nie podano kodu programu (produktu).");
  EXPECT_THROW(TUserSessionLock(db.get(), QString()), EUserSessionLock);

  // The product is trimmed and upper-cased, so programs that spell it differently still compete
  // for the same lock.
  TUserSessionLock lock(db.get(), QStringLiteral("  vyx_wastrix "));
  EXPECT_EQ(lock.Product(), Product);
  EXPECT_EQ(lock.ComputerName(), AppSystem::ComputerName());
  EXPECT_EQ(lock.TakeoverWaitMs, 15000);
  EXPECT_EQ(lock.UserId(), 0);
  EXPECT_TRUE(lock.SqlServer());
  // SQL Server keeps application locks per database, so the name needs no scope there.
  EXPECT_EQ(lock.Scope(), QString());
  EXPECT_EQ(lock.LockName(7), u"VYX_VYX_WASTRIX_Uzytkownik_7");
  EXPECT_EQ(TUserSessionLock(db.get(), Product, QStringLiteral("  KOMP-1 ")).ComputerName(), u"KOMP-1");
  // Building a lock sends nothing; the schema waits for the first call that needs it.
  EXPECT_TRUE(server.Runs().isEmpty());

  const auto compact = server.Open({QStringLiteral("SQL Server.Provider=prCompact")});
  // SQL Server Compact uses the same driver family but is not treated as a server by the lock.
  EXPECT_FALSE(TUserSessionLock(compact.get(), Product).SqlServer());

  TTempDir dir;
  const auto sqlite = TestKit::OpenSqlite(dir.File(QStringLiteral("Baza.db")));
  const TUserSessionLock file(sqlite.get(), Product);
  // canonicalFilePath returns an empty string for a file that does not exist, so the path is
  // resolved after the database has been opened.
  const QString scope = ScopeOf(QFileInfo(dir.File(QStringLiteral("Baza.db"))).canonicalFilePath());
  EXPECT_EQ(file.Scope(), scope);
  EXPECT_EQ(file.LockName(12), QStringLiteral("VYX_VYX_WASTRIX_") + scope + QStringLiteral("_Uzytkownik_12"));
}

// The texts are fixed because databases already migrated will not run a step again: an edit to an
// old step would leave them with a different schema from new ones. A change belongs in a new step.
TEST(UserSessionLockSchema, GoldenStatementsOfEveryStep) {
  const TSqlDialect server(TDbDialect::SqlServer), sqlite(TDbDialect::Sqlite),
      compact(TDbDialect::SqlCompact);
  EXPECT_EQ(UserSessionSchemaSql(server, 1),
            QStringList{"CREATE TABLE uzytkownik_sesja (produkt NVARCHAR(50) NOT NULL, id_uzytkownik INTEGER "
                        "NOT NULL, komputer NVARCHAR(128), data_startu DATETIME2, CONSTRAINT "
                        "pk_uzytkownik_sesja PRIMARY KEY (produkt, id_uzytkownik))"});
  // The dialects differ in column types alone, for example NVARCHAR and DATETIME2 on the server
  // against VARCHAR and TIMESTAMP in SQLite.
  EXPECT_EQ(UserSessionSchemaSql(sqlite, 1),
            QStringList{"CREATE TABLE uzytkownik_sesja (produkt VARCHAR(50) NOT NULL, id_uzytkownik INTEGER "
                        "NOT NULL, komputer VARCHAR(128), data_startu TIMESTAMP, CONSTRAINT "
                        "pk_uzytkownik_sesja PRIMARY KEY (produkt, id_uzytkownik))"});
  EXPECT_TRUE(UserSessionSchemaSql(compact, 1).first().contains(u"data_startu DATETIME,"));
  EXPECT_EQ(UserSessionSchemaSql(server, 2),
            (QStringList{"ALTER TABLE uzytkownik_sesja ADD przejecie_komputer NVARCHAR(128)",
                         "ALTER TABLE uzytkownik_sesja ADD przejecie_data DATETIME2"}));
  // One column per statement, as SQLite adds a single column with each ALTER TABLE.
  EXPECT_EQ(UserSessionSchemaSql(sqlite, 2),
            (QStringList{"ALTER TABLE uzytkownik_sesja ADD przejecie_komputer VARCHAR(128)",
                         "ALTER TABLE uzytkownik_sesja ADD przejecie_data TIMESTAMP"}));
  EXPECT_EQ(UserSessionSchemaSql(compact, 2).last(),
            u"ALTER TABLE uzytkownik_sesja ADD przejecie_data DATETIME");
  EXPECT_EQ(UserSessionSchemaSql(server, 3),
            QStringList{"ALTER TABLE uzytkownik_sesja ADD przejecie_administrator NVARCHAR(100)"});
  EXPECT_EQ(UserSessionSchemaSql(sqlite, 3),
            QStringList{"ALTER TABLE uzytkownik_sesja ADD przejecie_administrator VARCHAR(100)"});
  // A step past the last one yields an empty list, not an error.
  EXPECT_TRUE(UserSessionSchemaSql(sqlite, 4).isEmpty());

  // A migrator of its own keeps the pending list free of modules registered globally by other
  // tests.
  TDbMigrator migrator;
  RegisterUserSessionMigrations(migrator);
  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("baza.db")));
  QStringList pending;
  migrator.GetPending(*db, pending);
  EXPECT_EQ(pending, (QStringList{"UzytkownicySesje v1 - Sesje zalogowanych użytkowników",
                                  "UzytkownicySesje v2 - Przejęcie sesji użytkownika",
                                  "UzytkownicySesje v3 - Wylogowanie użytkownika przez administratora"}));
  QString error;
  ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
  // Ties the version constant to the registered steps, so adding a step without raising the
  // constant fails here.
  EXPECT_EQ(migrator.CurrentVersion(*db, QStringLiteral("UzytkownicySesje")), UserSessionSchemaVersion);
}

TEST_F(UserSessionLockTest, SecondProgramIsRefusedWithTheHoldersComputerAndStart) {
  auto first = Program(QStringLiteral("KOMP-A"));
  auto second = Program(QStringLiteral("KOMP-B"));
  TUserSessionInfo info;
  // Old text shows that a successful Acquire clears info, so a caller cannot mistake an earlier
  // holder for a current one.
  info.ComputerName = QStringLiteral("stare");
  ASSERT_TRUE(first->Lock->Acquire(7, info));
  EXPECT_EQ(info.ComputerName, QString());
  EXPECT_EQ(first->Lock->UserId(), 7);
  // Stored in UTC.
  EXPECT_EQ(Row(*first->Db, 7), u"KOMP-A|2026-03-10 11:05:30.250");
  // The file name is the lock name with .lock added. It lies in the temp directory, not beside the
  // database.
  EXPECT_TRUE(QFile::exists(QDir::tempPath() + u'/' + first->Lock->LockName(7) + QStringLiteral(".lock")));

  // One minute passes so that the start time reported below can be told from the time of the
  // refused attempt.
  FClock.AdvanceSeconds(60);
  EXPECT_FALSE(second->Lock->Acquire(7, info));
  EXPECT_EQ(second->Lock->UserId(), 0);
  EXPECT_EQ(info.ComputerName, u"KOMP-A");
  EXPECT_EQ(info.StartedAt, QDateTime(QDate(2026, 3, 10), QTime(11, 5, 30, 250), Qt::UTC));
  EXPECT_EQ(info.RequestedBy, QString());
  // The message turns the stored 11:05 UTC into 12:05 local time and drops the seconds.
  EXPECT_EQ(TUserSessionLock::BusyMessage(QStringLiteral("Jan Nowak (jan)"), info),
            u"Użytkownik Jan Nowak (jan) jest już zalogowany w programie na komputerze KOMP-A od 10.03.2026 "
            u"12:05. Zamknij tamten program albo zaloguj się jako inny użytkownik.");
  EXPECT_TRUE(second->Lock->IsActive(7));
  EXPECT_FALSE(second->Lock->IsActive(8));
  // A refused attempt must not write, or the row would name KOMP-B while KOMP-A holds the lock.
  EXPECT_EQ(Row(*first->Db, 7), u"KOMP-A|2026-03-10 11:05:30.250");

  // Another product on the same file, and the same product on another file, are free.
  TProgram other(File(), QStringLiteral("KOMP-B"), QStringLiteral("INNY"));
  // The product is part of the lock name and of the row's key, so both programs can hold user 7 in
  // one file.
  EXPECT_TRUE(other.Lock->Acquire(7, info));
  // The product is the same, but the other path gives another scope and thus another lock name.
  TProgram elsewhere(FDir.File(QStringLiteral("inna.db")), QStringLiteral("KOMP-B"));
  EXPECT_TRUE(elsewhere.Lock->Acquire(7, info));

  first->Lock->Release();
  EXPECT_EQ(first->Lock->UserId(), 0);
  EXPECT_EQ(Row(*first->Db, 7), QString());
  EXPECT_FALSE(second->Lock->IsActive(7));
  // A second Release with no user held does nothing.
  first->Lock->Release();
  ASSERT_TRUE(second->Lock->Acquire(7, info));
  // The start is the time of the successful Acquire: 11:05:30.250 plus the 60 seconds.
  EXPECT_EQ(Row(*first->Db, 7), u"KOMP-B|2026-03-10 11:06:30.250");

  // Destroying the holder frees the lock and its row.
  second.reset();
  EXPECT_FALSE(first->Lock->IsActive(7));
  EXPECT_EQ(Row(*first->Db, 7), QString());
}

TEST_F(UserSessionLockTest, HeldIdIsKeptWithoutTheDatabaseAndBadIdsRaise) {
  auto program = Program(QStringLiteral("KOMP-A"));
  TUserSessionInfo info;
  // Ids start at 1; zero also serves as the value of UserId when no user is held.
  for (const qint32 id : {0, -3})
    EXPECT_EQ(RaisedMessage([&] { program->Lock->Acquire(id, info); }),
              QStringLiteral("Nieprawidłowy identyfikator użytkownika: %1.").arg(id).toStdString());
  ASSERT_TRUE(program->Lock->Acquire(4, info));
  program->Db->Disconnect();
  // Asking for the user already held returns before the connection is needed, so a dropped
  // connection does not cost the session its lock.
  EXPECT_TRUE(program->Lock->Acquire(4, info));
  EXPECT_EQ(RaisedMessage([&] { program->Lock->Acquire(5, info); }),
            "Brak połączenia do blokady użytkownika.");
  // The release of a closed connection still frees the lock.
  program->Lock->Release();
  // The row of user 4 could not be deleted over the closed connection. It does not matter, because
  // the lock decides and Acquire replaces the row.
  auto other = Program(QStringLiteral("KOMP-B"));
  EXPECT_TRUE(other->Lock->Acquire(4, info));
}

TEST_F(UserSessionLockTest, AcquiringAnotherUserTakesItFirstThenLetsTheOldOneGo) {
  auto program = Program(QStringLiteral("KOMP-A"));
  auto other = Program(QStringLiteral("KOMP-B"));
  TUserSessionInfo info;
  ASSERT_TRUE(program->Lock->Acquire(1, info));
  ASSERT_TRUE(other->Lock->Acquire(2, info));
  // User 2 is held elsewhere: user 1 stays held.
  EXPECT_FALSE(program->Lock->Acquire(2, info));
  // The new lock is tried before the old one is given up, so a failed switch leaves the program
  // with its user and row.
  EXPECT_EQ(program->Lock->UserId(), 1);
  EXPECT_EQ(Row(*program->Db, 1), u"KOMP-A|2026-03-10 11:05:30.250");
  ASSERT_TRUE(program->Lock->Acquire(3, info));
  EXPECT_EQ(program->Lock->UserId(), 3);
  EXPECT_EQ(Row(*program->Db, 1), QString());
  EXPECT_FALSE(other->Lock->IsActive(1));
  EXPECT_TRUE(other->Lock->IsActive(3));
}

TEST_F(UserSessionLockTest, EverySpellingOfTheFileNamesOneLock) {
  auto first = Program(QStringLiteral("KOMP-A"));
  TUserSessionInfo info;
  ASSERT_TRUE(first->Lock->Acquire(7, info));
  // The directory must exist, since pod/../baza.db can be resolved only through a real pod.
  ASSERT_TRUE(QDir(FDir.Path()).mkdir(QStringLiteral("pod")));
  ASSERT_TRUE(QFile::link(File(), FDir.File(QStringLiteral("dowiazanie.db"))));
  // The current directory belongs to the whole process and has to be put back for later tests. The
  // loop uses EXPECT because a failed ASSERT would return before that.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(FDir.File(QStringLiteral("pod"))));
  // A symbolic link, a detour through a subdirectory, a relative path and doubled separators. If
  // one of them gave its own scope, two programs could hold the same user in one database.
  for (const QString& spelling :
       {FDir.File(QStringLiteral("dowiazanie.db")), FDir.File(QStringLiteral("pod/../baza.db")),
        QStringLiteral("../baza.db"), FDir.Path() + QStringLiteral("//./baza.db")}) {
    SCOPED_TRACE(spelling.toStdString());
    TProgram second(spelling, QStringLiteral("KOMP-B"));
    EXPECT_EQ(second.Lock->Scope(), first->Lock->Scope());
    EXPECT_FALSE(second.Lock->Acquire(7, info));
    EXPECT_EQ(info.ComputerName, u"KOMP-A");
  }
  QDir::setCurrent(previous);
}

TEST_F(UserSessionLockTest, LockOfAKilledProgramIsFreeAtOnceAndItsRowReplaced) {
  auto program = Program(QStringLiteral("KOMP-A"));
  TUserSessionInfo info;
  ASSERT_TRUE(program->Lock->Acquire(1, info));
  QProcess holder;
  // The holder is a separate executable that takes the database, product, user id and computer
  // name as arguments. A real process is needed because killing it skips destructors and leaves
  // the unlocking to the operating system.
  holder.start(QStringLiteral(WASTRIX_SESSION_LOCK_HOLDER),
               {File(), Product, QStringLiteral("5"), QStringLiteral("KOMP-DZIECKO")});
  ASSERT_TRUE(holder.waitForStarted(10000));
  ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
  // The child prints 1 once it has the lock, so waiting for the line keeps the checks below from
  // running too early.
  ASSERT_EQ(holder.readLine().trimmed(), "1") << holder.readAllStandardError().toStdString();

  EXPECT_TRUE(program->Lock->IsActive(5));
  EXPECT_FALSE(program->Lock->Acquire(5, info));
  EXPECT_EQ(info.ComputerName, u"KOMP-DZIECKO");
  TUserSessionEntries sessions = program->Lock->Sessions();
  ASSERT_EQ(sessions.size(), 2);
  // Names are made from the ids here, so user 1 sorts before user 5, who stands at index 1.
  EXPECT_EQ(sessions[1].UserId, 5);
  EXPECT_EQ(sessions[1].ComputerName, u"KOMP-DZIECKO");

  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  // Proves that the child did not end normally and so had no chance to release.
  EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);

  // The row stays behind, but the list leaves it out.
  EXPECT_EQ(TestKit::SqlValue(*program->Db, QStringLiteral("SELECT komputer FROM uzytkownik_sesja WHERE "
                                                           "id_uzytkownik = 5"))
                .AsText(),
            u"KOMP-DZIECKO");
  EXPECT_FALSE(program->Lock->IsActive(5));
  sessions = program->Lock->Sessions();
  ASSERT_EQ(sessions.size(), 1);
  EXPECT_EQ(sessions[0].UserId, 1);

  auto next = Program(QStringLiteral("KOMP-B"));
  FClock.AdvanceSeconds(5);
  ASSERT_TRUE(next->Lock->Acquire(5, info));
  // The leftover row of KOMP-DZIECKO is replaced, not kept: 11:05:30.250 plus 5 seconds.
  EXPECT_EQ(Row(*next->Db, 5), u"KOMP-B|2026-03-10 11:05:35.250");
}

TEST_F(UserSessionLockTest, SessionsListsLiveSessionsByNameWithTheirRequests) {
  auto zaneta = Program(QStringLiteral("KOMP-1"));
  auto adam = Program(QStringLiteral("KOMP-2"));
  auto nameless = Program(QStringLiteral("KOMP-3"));
  auto jan6 = Program(QStringLiteral("KOMP-4"));
  auto jan4 = Program(QStringLiteral("KOMP-5"));
  TUserSessionInfo info;
  // Ids are acquired out of order, so a list in order of login would not pass.
  ASSERT_TRUE(zaneta->Lock->Acquire(3, info));
  ASSERT_TRUE(adam->Lock->Acquire(1, info));
  ASSERT_TRUE(nameless->Lock->Acquire(2, info));
  ASSERT_TRUE(jan6->Lock->Acquire(6, info));
  ASSERT_TRUE(jan4->Lock->Acquire(4, info));
  TProgram other(File(), QStringLiteral("KOMP-9"), QStringLiteral("INNY"));
  // User 8 belongs to another product and must not show up in the lists below.
  ASSERT_TRUE(other.Lock->Acquire(8, info));
  // A row left behind by a program that ended without releasing.
  TestKit::ExecSql(*adam->Db,
                   QStringLiteral("INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer) "
                                  "VALUES ('VYX_WASTRIX', 9, 'KOMP-STARY')"));
  // A request may come from any program on the database; it marks user 1 without ending the
  // session.
  EXPECT_TRUE(zaneta->Lock->RequestLogout(1, QStringLiteral("Administrator (admin)")));

  // Turns an entry into one line, where W marks a logout request and * the session of the asking
  // program.
  const auto describe = [](const TUserSessionEntries& entries) {
    QStringList lines;
    for (const TUserSessionEntry& e : entries)
      lines.append(QStringLiteral("%1 %2 [%3] %4 %5%6%7")
                       .arg(QString::number(e.UserId), e.UserName, e.Login, e.ComputerName,
                            e.StartedAt.toString(QStringLiteral("HH:mm:ss t")),
                            e.LogoutRequested ? u" W" : u"", e.IsCurrent ? u" *" : u""));
    return lines;
  };
  // Without the user table the names are made up from the ids.
  EXPECT_EQ(describe(zaneta->Lock->Sessions()),
            (QStringList{"1 Użytkownik 1 [] KOMP-2 11:05:30 UTC W", "2 Użytkownik 2 [] KOMP-3 11:05:30 UTC",
                         "3 Użytkownik 3 [] KOMP-1 11:05:30 UTC *", "4 Użytkownik 4 [] KOMP-5 11:05:30 UTC",
                         "6 Użytkownik 6 [] KOMP-4 11:05:30 UTC"}));

  TestKit::ExecSql(*adam->Db, QStringLiteral("CREATE TABLE uzytkownik (id INTEGER PRIMARY KEY, login "
                                             "VARCHAR(50), imie_nazwisko VARCHAR(100))"));
  // The names probe the rules one by one: user 1 has a blank name and falls back to the login,
  // user 3 has a leading space to trim, and users 4 and 6 differ in letter case alone. User 9
  // would come first by name if the leftover row were listed.
  TestKit::ExecSql(*adam->Db, QStringLiteral("INSERT INTO uzytkownik VALUES (1, 'adam', '  '), (3, 'zaneta', "
                                             "' Żaneta Wiśniewska'), (4, 'jan4', 'Jan Nowak'), (6, 'jan6', "
                                             "'jan nowak'), (9, 'stary', 'Aaron Stary')"));
  // Users 4 and 6 compare equal without case, so the smaller id goes first. User 2 has no row in
  // uzytkownik and keeps the made-up name, which sorts among the real ones. The star moves to user
  // 1, as another program asks.
  EXPECT_EQ(describe(adam->Lock->Sessions()),
            (QStringList{"1 adam [adam] KOMP-2 11:05:30 UTC W *", "4 Jan Nowak [jan4] KOMP-5 11:05:30 UTC",
                         "6 jan nowak [jan6] KOMP-4 11:05:30 UTC", "2 Użytkownik 2 [] KOMP-3 11:05:30 UTC",
                         "3 Żaneta Wiśniewska [zaneta] KOMP-1 11:05:30 UTC"}));
}

TEST_F(UserSessionLockTest, LogoutRequestsReachTheHolder) {
  auto holder = Program(QStringLiteral("KOMP-A"));
  auto admin = Program(QStringLiteral("KOMP-ADMIN"));
  TUserSessionInfo info;
  info.ComputerName = QStringLiteral("stare");
  // With no user held there is nothing to look up: the answer is false and info is cleared.
  EXPECT_FALSE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.ComputerName, QString());
  ASSERT_TRUE(holder->Lock->Acquire(7, info));
  EXPECT_FALSE(holder->Lock->TakeoverRequested(info));

  // No row: nothing changes.
  EXPECT_FALSE(admin->Lock->RequestLogout(8, QStringLiteral("Administrator")));
  // The one row is the holder's; a request for user 8 must not insert a row.
  EXPECT_EQ(TestKit::SqlValue(*admin->Db, QStringLiteral("SELECT COUNT(*) FROM uzytkownik_sesja")).AsInt32(),
            1);

  FClock.AdvanceSeconds(90);
  EXPECT_TRUE(admin->Lock->RequestLogout(7, QStringLiteral("  Administrator (admin) ")));
  ASSERT_TRUE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.ComputerName, u"KOMP-ADMIN");
  // For a request, StartedAt carries the time it was made: 11:05:30.250 plus 90 seconds is
  // 11:07:00.250.
  EXPECT_EQ(info.StartedAt, QDateTime(QDate(2026, 3, 10), QTime(11, 7, 0, 250), Qt::UTC));
  EXPECT_EQ(info.RequestedBy, u"Administrator (admin)");
  EXPECT_EQ(
      TestKit::SqlValue(*admin->Db, QStringLiteral("SELECT przejecie_data FROM uzytkownik_sesja")).AsText(),
      u"2026-03-10 11:07:00.250");

  // The name is cut from 120 to 100 characters, the width of przejecie_administrator, so a long
  // name cannot make the update fail on a server that checks lengths.
  EXPECT_TRUE(admin->Lock->RequestLogout(7, QString(120, u'x')));
  ASSERT_TRUE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.RequestedBy, QString(100, u'x'));

  // A later request overwrites the earlier one. The administrator must become NULL, or the holder
  // would be told that an administrator logged them out.
  EXPECT_TRUE(admin->Lock->RequestTakeover(7));
  ASSERT_TRUE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.RequestedBy, QString());
  EXPECT_TRUE(TestKit::SqlValue(*admin->Db, QStringLiteral("SELECT przejecie_administrator FROM "
                                                           "uzytkownik_sesja"))
                  .IsNull());
  // Logging in again clears the request.
  holder->Lock->Release();
  // Acquire deletes the old row and inserts a new one, so the request goes with it. Otherwise a
  // user would be logged out right after logging in.
  ASSERT_TRUE(holder->Lock->Acquire(7, info));
  EXPECT_FALSE(holder->Lock->TakeoverRequested(info));
}

// The UTC wall clock 02:30 of the last Sunday of March does not exist in Warsaw.
TEST_F(UserSessionLockTest, TimesInsideTheSkippedLocalHourAreKept) {
  const QDateTime skipped(QDate(2026, 3, 29), QTime(2, 30, 0, 125), Qt::UTC);
  FClock.Set(skipped);
  auto holder = Program(QStringLiteral("KOMP-A"));
  auto admin = Program(QStringLiteral("KOMP-ADMIN"));
  TUserSessionInfo info;
  ASSERT_TRUE(holder->Lock->Acquire(7, info));
  EXPECT_EQ(Row(*holder->Db, 7), u"KOMP-A|2026-03-29 02:30:00.125");
  EXPECT_FALSE(admin->Lock->Acquire(7, info));
  // Reading the stored text as local time would move 02:30 to another hour, because local clocks
  // jump from 02:00 to 03:00 that night.
  EXPECT_EQ(info.StartedAt, skipped);

  ASSERT_TRUE(admin->Lock->RequestLogout(7, QStringLiteral("Administrator")));
  ASSERT_TRUE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.ComputerName, u"KOMP-ADMIN");
  EXPECT_EQ(info.StartedAt, skipped);
  const TUserSessionEntries sessions = admin->Lock->Sessions();
  ASSERT_EQ(sessions.size(), 1);
  EXPECT_EQ(sessions[0].StartedAt, skipped);
  EXPECT_TRUE(sessions[0].LogoutRequested);
}

TEST_F(UserSessionLockTest, CheckLoginTakesAFreeLockAndRefusesABusyOne) {
  auto holder = Program(QStringLiteral("KOMP-A"));
  auto login = Program(QStringLiteral("KOMP-B"));
  const TUser jan = MakeUser(7, QStringLiteral("jan"), QStringLiteral("Jan Nowak"));
  // Old text shows that a successful login empties the message.
  QString message = QStringLiteral("stary");
  ASSERT_TRUE(holder->Lock->CheckLogin(jan, message));
  EXPECT_EQ(message, QString());
  EXPECT_EQ(holder->Lock->UserId(), 7);

  const QString place = QStringLiteral(" na komputerze KOMP-A od 10.03.2026 12:05");
  const QString busy = QStringLiteral("Użytkownik Jan Nowak (jan) jest już zalogowany w programie") + place +
                       QStringLiteral(". Zamknij tamten program albo zaloguj się jako inny użytkownik.");
  const QString refusal = QStringLiteral(
      "[OSTRZEŻENIE] Odmowa logowania - użytkownik jan jest już zalogowany (komputer KOMP-A).\r\n");
  // Without ConfirmTakeoverFunc there is no one to ask, so a busy lock is a plain refusal.
  EXPECT_FALSE(login->Lock->CheckLogin(jan, message));
  EXPECT_EQ(message, busy);
  EXPECT_TRUE(LogText().endsWith(refusal));

  QStringList questions;
  // Answering no must end like the refusal without a question: same message, same log entry and no
  // user held.
  login->Lock->ConfirmTakeoverFunc = [&](const QString& question) {
    questions.append(question);
    return false;
  };
  EXPECT_FALSE(login->Lock->CheckLogin(jan, message));
  EXPECT_EQ(message, busy);
  EXPECT_EQ(questions,
            QStringList{QStringLiteral("Użytkownik Jan Nowak (jan) jest już zalogowany w programie") + place +
                        QStringLiteral(".\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany "
                                       "niezapisane w oknach otwartych w tamtym programie mogą zostać "
                                       "utracone.")});
  EXPECT_TRUE(LogText().endsWith(refusal));
  EXPECT_EQ(login->Lock->UserId(), 0);
}

TEST_F(UserSessionLockTest, TakeoverSucceedsWhenTheHolderLetsGo) {
  const TUser jan = MakeUser(7, QStringLiteral("jan"), QString());
  // The two second limit leaves room for more than the two rounds the test needs.
  auto [holder, login] = Takeover(2000);
  TUserSessionInfo info;
  int rounds = 0;
  // The holder's session watcher runs while the login waits.
  login->Lock->WaitProc = [&] {
    ++rounds;
    TUserSessionInfo request;
    // The holder ignores the first round, which shows that the login keeps trying. In the second
    // it finds the request and releases, all on the thread of the waiting login.
    if (rounds == 2 && holder->Lock->TakeoverRequested(request)) {
      EXPECT_EQ(request.ComputerName, u"KOMP-B");
      holder->Lock->Release();
    }
  };
  QString message;
  ASSERT_TRUE(login->Lock->CheckLogin(jan, message));
  EXPECT_EQ(message, QString());
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(login->Lock->UserId(), 7);
  // The clock has not moved, so the computer name alone shows that the row is new.
  EXPECT_EQ(Row(*login->Db, 7), u"KOMP-B|2026-03-10 11:05:30.250");
  // The login's own takeover request must not survive in its new row, or it would log itself out.
  EXPECT_FALSE(login->Lock->TakeoverRequested(info));
  // Uses contains because the success entry is written after this one.
  EXPECT_TRUE(LogText().contains(QStringLiteral(
      "[INFORMACJA] Żądanie wylogowania użytkownika jan z innego programu (komputer KOMP-A).\r\n")));
  EXPECT_TRUE(LogText().endsWith(
      QStringLiteral("[INFORMACJA] Przejęto sesję użytkownika jan (komputer KOMP-A).\r\n")));
}

TEST_F(UserSessionLockTest, TakeoverGivesUpWhenTheHolderDoesNotAnswer) {
  const TUser jan = MakeUser(7, QStringLiteral("jan"), QString());
  auto [holder, login] = Takeover(1000);
  TUserSessionInfo info;
  int rounds = 0;
  QString nestedMessage;
  login->Lock->WaitProc = [&] {
    // A login started while this one waits does not run the check again.
    if (++rounds == 1) {
      // WaitProc can lead back into CheckLogin, as when a user presses the login button again
      // during the wait. The nested call is turned away at once with its own message, so it starts
      // no second wait.
      EXPECT_FALSE(login->Lock->CheckLogin(jan, nestedMessage));
    }
  };
  QString message;
  EXPECT_FALSE(login->Lock->CheckLogin(jan, message));
  // A limit of 1000 ms gives four rounds, or 250 ms a round. The nested call adds none.
  EXPECT_EQ(rounds, 4);
  EXPECT_EQ(nestedMessage,
            u"Trwa sprawdzanie, czy użytkownik jest już zalogowany - spróbuj ponownie za chwilę.");
  EXPECT_EQ(message, u"Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, gdy tylko "
                     u"odpowie - spróbuj zalogować się ponownie za chwilę.");
  EXPECT_TRUE(
      LogText().endsWith(QStringLiteral("[OSTRZEŻENIE] Odmowa logowania - sesja użytkownika jan (komputer "
                                        "KOMP-A) nie została zwolniona w ciągu 1 s.\r\n")));
  EXPECT_EQ(login->Lock->UserId(), 0);
  // The request stays in the row after the login gives up, so a holder that was merely busy still
  // finds it and can log out later, as the message says.
  ASSERT_TRUE(holder->Lock->TakeoverRequested(info));
  EXPECT_EQ(info.ComputerName, u"KOMP-B");
}

TEST_F(UserSessionLockTest, CheckLoginLetsTheUserInWhenTheLockFails) {
  auto login = Program(QStringLiteral("KOMP-B"));
  // A failure of the check, unlike a busy lock, does not keep the user out: CheckLogin returns
  // true with no message, and the error goes to the log.
  login->Db->Disconnect();
  QString message = QStringLiteral("stary");
  EXPECT_TRUE(login->Lock->CheckLogin(MakeUser(7, QStringLiteral("jan"), QString()), message));
  EXPECT_EQ(message, QString());
  EXPECT_TRUE(LogText().endsWith(QStringLiteral("[BŁĄD] Nie udało się sprawdzić, czy użytkownik jan jest już "
                                                "zalogowany: Brak połączenia do blokady użytkownika.\r\n")));
}

TEST(UserSessionLockTexts, PlaceLeavesOutWhatIsNotKnown) {
  const QString name = QStringLiteral("Anna (anna)");
  TUserSessionInfo info;
  // 22:30 UTC is 00:30 the next day in Warsaw summer time, so the date has to be converted along
  // with the hour.
  info.StartedAt = QDateTime(QDate(2026, 7, 1), QTime(22, 30), Qt::UTC);
  struct TCase {
    QString Computer;
    bool Started;
    QString Place;
  };
  // A start time without a computer is dropped too, so the place is either empty or begins with
  // the computer.
  const TCase cases[] = {
      {QStringLiteral("BIURO"), true, QStringLiteral(" na komputerze BIURO od 02.07.2026 00:30")},
      {QStringLiteral("BIURO"), false, QStringLiteral(" na komputerze BIURO")},
      {QString(), true, QString()},
      {QString(), false, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Place.toStdString());
    TUserSessionInfo i;
    i.ComputerName = c.Computer;
    if (c.Started)
      i.StartedAt = info.StartedAt;
    // Message and question share the same opening and place and differ in what follows, so both
    // are checked for every case.
    EXPECT_EQ(TUserSessionLock::BusyMessage(name, i),
              QStringLiteral("Użytkownik Anna (anna) jest już zalogowany w programie") + c.Place +
                  QStringLiteral(". Zamknij tamten program albo zaloguj się jako inny użytkownik."));
    EXPECT_EQ(TUserSessionLock::TakeoverQuestion(name, i),
              QStringLiteral("Użytkownik Anna (anna) jest już zalogowany w programie") + c.Place +
                  QStringLiteral(".\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane w "
                                 "oknach otwartych w tamtym programie mogą zostać utracone."));
  }
}

} // namespace WASTRIX_TEST_UNIT
