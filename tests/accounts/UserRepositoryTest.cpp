/*
 * Runs the user repository against a real SQLite file: default administrator, ids, roles and
 * permissions, deletion, passwords, logins and remembered logins. The fixture migrates a fresh
 * database for each test and keeps one connection with one repository; a test that needs a second
 * session opens the same file again. Raw SQL is used where the repository would refuse or adjust a
 * change, and triggers make a chosen write fail so that rollback can be seen. Some tests run
 * threads or separate programs, because the rules on administrators must also hold between
 * sessions. Time limits of tokens are tested with a clock set by hand.
 */
#include "uAppClock.h"
#include "uDbTestKit.h"
#include "uInstallationSettings.h"
#include "uTestKit.h"
#include "uUserRepository.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace WASTRIX_TEST_UNIT {

using TestKit::ExecSql;
using TestKit::RaisedMessage;
using TestKit::SqlValue;

namespace {

const std::string LastAdminSave = "To jedyny aktywny administrator - nie można go wyłączyć ani "
                                  "odebrać mu uprawnień administratora.";

// The members are destroyed in reverse order, and that matters: the repository holds a bare
// pointer to the connection, so it goes first, then the connection closes, and the directory with
// the database file goes last.
class UserRepositoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Db = Open();
    TDbMigrator migrator;
    RegisterUserMigrations(migrator);
    QString error;
    // A fatal failure here makes the framework skip the test body, so no test runs with Repo still
    // null.
    ASSERT_TRUE(migrator.Migrate(Db.get(), error)) << error.toStdString();
    Repo = std::make_unique<TUserRepository>(Db.get());
  }

  // Each call gives a new, independent connection to the same file, which acts as another session
  // with its own transactions and locks.
  std::unique_ptr<TDbConnection> Open() { return TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db"))); }

  // The password is "haslo-" followed by the login exactly as written, so the user Admin has
  // "haslo-Admin". Save fills in the id, which is why the object is returned after it.
  TUser NewUser(const QString& login, bool admin = false) {
    TUser user;
    InitUser(user);
    user.Login = login;
    user.IsAdmin = admin;
    SetUserPassword(user, QStringLiteral("haslo-") + login);
    Repo->Save(user);
    return user;
  }

  TUserRole NewRole(const QString& name, const TFunctionPermissions& rights = {}) {
    TUserRole role;
    InitRole(role);
    role.Name = name;
    role.Permissions = rights;
    Repo->SaveRole(role);
    return role;
  }

  // Returns the first value of any query as a number, so it also serves to read a single numeric
  // column.
  qint64 Count(const QString& sql) { return SqlValue(*Db, sql).AsInt64(); }

  TTempDir Dir;
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TUserRepository> Repo;
};

} // namespace

TEST(UserRepository, NeedsAConnection) {
  // A missing connection is refused in the constructor, so the error appears where the repository
  // is made and not at its first query.
  EXPECT_EQ(RaisedMessage([] { TUserRepository repo(nullptr); }),
            "Repozytorium użytkowników wymaga połączenia z bazą danych.");
  EXPECT_THROW(TUserRepository(nullptr), EArgumentNilException);
}

TEST_F(UserRepositoryTest, DefaultAdminOnlyOnAnEmptyTable) {
  EXPECT_TRUE(Repo->SchemaExists());
  ASSERT_TRUE(Repo->EnsureDefaultAdmin());
  TUser admin;
  ASSERT_TRUE(Repo->FindByLogin(QStringLiteral("admin"), admin));
  // On an empty table the counter starts at 1. The lookup used "admin", while the login is stored
  // as "Admin".
  EXPECT_EQ(admin.Id, 1);
  EXPECT_EQ(admin.Login, u"Admin");
  EXPECT_EQ(admin.FullName, u"Administrator");
  // The account has to be usable at once, yet the initial password is meant to be replaced, hence
  // the flag for a forced change.
  EXPECT_TRUE(admin.IsAdmin && admin.IsActive && admin.MustChangePassword);
  EXPECT_TRUE(CheckUserPassword(admin, InstallationSettings::InitialAdminPassword()));
  EXPECT_FALSE(Repo->EnsureDefaultAdmin());
  EXPECT_EQ(Repo->UserCount(), 1);

  // Any user, even an inactive one, keeps it from running.
  EXPECT_THROW(Repo->Delete(admin.Id), EUserError);
  // Done in SQL because the guard for the last administrator would stop Save. The row is then
  // neither active nor an administrator, but the table is not empty, and only that counts.
  ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET aktywny = 0, administrator = 0"));
  EXPECT_FALSE(Repo->EnsureDefaultAdmin());
}

// Uses real processes, each with its own connection, to show that checking for an empty table and
// inserting the user act as one step between programs. Several rounds, each on a new file, give
// the race more than one chance to appear.
TEST_F(UserRepositoryTest, ProgramsStartingTogetherCreateOneDefaultAdmin) {
  constexpr int Rounds = 3, Programs = 3;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE(round);
    const QString file = Dir.File(QStringLiteral("nowa-%1.db").arg(round));
    {
      // This connection lives only in the inner block, so it is closed before the programs open
      // the file, and they all find a migrated but empty table.
      auto db = TestKit::OpenSqlite(file);
      TDbMigrator migrator;
      RegisterUserMigrations(migrator);
      QString error;
      ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
    }
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < Programs; ++i) {
      programs.push_back(std::make_unique<QProcess>());
      programs.back()->start(QStringLiteral(WASTRIX_FIRST_ADMIN_MAKER),
                             {file, Dir.File(QStringLiteral("Wastrix"))});
    }
    // Each program prints R when it is ready and then waits for a line on its input. Collecting
    // every R first keeps slow process starts from spreading the attempts apart.
    for (auto& program : programs) {
      ASSERT_TRUE(program->waitForReadyRead(30000)) << program->readAllStandardError().toStdString();
      ASSERT_EQ(program->readLine().trimmed(), "R");
    }
    // All programs are released before any result is awaited; waiting inside this loop would let
    // the first one finish alone.
    for (auto& program : programs)
      program->write("go\n");
    for (auto& program : programs)
      ASSERT_TRUE(program->waitForBytesWritten(10000));
    int created = 0;
    for (auto& program : programs) {
      ASSERT_TRUE(program->waitForFinished(60000));
      const QByteArray error = program->readAllStandardError();
      EXPECT_EQ(program->exitCode(), 0) << error.toStdString();
      // The R line was already read, so what remains is the answer, and 1 means that this program
      // made the administrator. The sum over three programs must be exactly 1, and the row count
      // below confirms it from the database.
      created += program->readAll().trimmed() == "1" ? 1 : 0;
    }
    EXPECT_EQ(created, 1);
    auto db = TestKit::OpenSqlite(file);
    EXPECT_EQ(SqlValue(*db, QStringLiteral("SELECT COUNT(*) FROM uzytkownik")).AsInt64(), 1);
  }
}

// An id once given is never given again, the last one deleted included; a
// row written past the counter (by an older program) is stepped over.
TEST_F(UserRepositoryTest, IdsAreNeverGivenTwice) {
  EXPECT_EQ(NewUser("a").Id, 1);
  EXPECT_EQ(NewUser("b").Id, 2);
  EXPECT_EQ(NewUser("c").Id, 3);
  Repo->Delete(3);
  // Taking the highest id plus one would give 3 again here. Old references to the deleted user
  // could then point at a different person.
  EXPECT_EQ(NewUser("d").Id, 4);
  Repo->Delete(2);
  EXPECT_EQ(NewUser("e").Id, 5);
  ExecSql(*Db, QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (9, 'f', 'x')"));
  // The counter stood at 5, but the table now holds 9, so the next id is 10 and not 6.
  EXPECT_EQ(NewUser("g").Id, 10);
  // Roles count separately from users and start at 1. After role 2 is deleted the next one is 3,
  // by the same rule.
  EXPECT_EQ(NewRole("R1").Id, 1);
  EXPECT_EQ(NewRole("R2").Id, 2);
  Repo->DeleteRole(2);
  EXPECT_EQ(NewRole("R3").Id, 3);
  Repo->Delete(99); // nothing there, nothing said
  Repo->DeleteRole(99);
}

TEST_F(UserRepositoryTest, LastActiveAdministratorGuard) {
  const TUser first = NewUser("pierwszy", true);
  const struct {
    const char* Name;
    std::function<void(TUser&)> Change;
  } demotions[] = {{"made inactive", [](TUser& u) { u.IsActive = false; }},
                   {"administrator flag taken", [](TUser& u) { u.IsAdmin = false; }}};
  for (const auto& d : demotions) {
    // Works on a copy, so each demotion starts from the unchanged administrator and only one
    // property differs.
    TUser copy = first;
    d.Change(copy);
    EXPECT_EQ(RaisedMessage([&] { Repo->Save(copy); }), LastAdminSave) << d.Name;
  }
  EXPECT_EQ(RaisedMessage([&] { Repo->Delete(first.Id); }),
            "Nie można usunąć jedynego aktywnego administratora.");
  // An inactive administrator does not count.
  TUser idle = NewUser("drugi", true);
  idle.IsActive = false;
  Repo->Save(idle);
  TUser copy = first;
  copy.IsAdmin = false;
  // Two administrators exist at this point, but the second is inactive, so the first still may not
  // be demoted.
  EXPECT_EQ(RaisedMessage([&] { Repo->Save(copy); }), LastAdminSave);

  idle.IsActive = true;
  Repo->Save(idle);
  // The very object refused above is accepted now, because another active administrator exists.
  // The roles are then reversed: the second user has become the last one and cannot be deleted
  // until the first is promoted again.
  Repo->Save(copy);
  EXPECT_EQ(Count("SELECT administrator FROM uzytkownik WHERE id = 1"), 0);
  EXPECT_EQ(RaisedMessage([&] { Repo->Delete(idle.Id); }),
            "Nie można usunąć jedynego aktywnego administratora.");
  copy.IsAdmin = true;
  Repo->Save(copy);
  Repo->Delete(idle.Id);
  EXPECT_EQ(Repo->UserCount(), 1);
}

// Two sessions demoting each other's administrator take turns: the second
// waits for the first one's write lock, then sees its change and refuses.
TEST_F(UserRepositoryTest, GuardWaitsForAnotherSessionsChange) {
  const TUser first = NewUser("pierwszy", true);
  const TUser second = NewUser("drugi", true);
  auto other = Open();
  // An immediate transaction takes SQLite's write lock at its start, so the repository's own write
  // has to wait until this one ends.
  other->StartTransaction(TDbLockMode::Immediate);
  ExecSql(*other, QStringLiteral("UPDATE uzytkownik SET administrator = 0 WHERE id = %1").arg(second.Id));
  // Commits from another thread after a pause, because the main thread is blocked inside Save
  // meanwhile and could not do it.
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->Commit();
  });
  TUser demoted = first;
  demoted.IsAdmin = false;
  // Until the commit the second user still counts as an administrator, and a check made too early
  // would allow this demotion. The refusal shows that the check ran after the lock was obtained.
  const std::string message = RaisedMessage([&] { Repo->Save(demoted); });
  // Joined before the results are examined, so the other transaction is over, and because
  // destroying a thread that is still joinable would end the program.
  committer.join();
  EXPECT_EQ(message, LastAdminSave);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM uzytkownik WHERE administrator = 1 AND aktywny = 1"), 1);

  // The same for a deletion.
  other->StartTransaction(TDbLockMode::Immediate);
  // Promotes the second user and deactivates the first. Before the commit, deleting the second
  // would remove a plain user; after it, the last active administrator.
  ExecSql(*other, QStringLiteral("UPDATE uzytkownik SET administrator = 1 WHERE id = %1").arg(second.Id));
  ExecSql(*other, QStringLiteral("UPDATE uzytkownik SET aktywny = 0 WHERE id = %1").arg(first.Id));
  std::thread committer2([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other->Commit();
  });
  const std::string deleteMessage = RaisedMessage([&] { Repo->Delete(second.Id); });
  committer2.join();
  EXPECT_EQ(deleteMessage, "Nie można usunąć jedynego aktywnego administratora.");
  EXPECT_EQ(Repo->UserCount(), 2);
}

TEST_F(UserRepositoryTest, LoginsWithoutRegardToCase) {
  TUser admin = NewUser("Admin", true);
  admin.Login = QStringLiteral("ADMIN");
  // Changing only the case of one's own login is no conflict, as the row being saved is left out
  // of the comparison.
  Repo->Save(admin);
  TUser found;
  ASSERT_TRUE(Repo->FindByLogin(QStringLiteral("  admin "), found));
  EXPECT_EQ(found.Login, u"ADMIN");
  // The second argument is the id to ignore: 0 ignores nobody, the user's own id hides the match.
  EXPECT_TRUE(Repo->LoginExists(QStringLiteral("aDmIn"), 0));
  EXPECT_FALSE(Repo->LoginExists(QStringLiteral("admin"), admin.Id));

  TUser other;
  InitUser(other);
  other.Login = QStringLiteral("admin");
  SetUserPassword(other, QStringLiteral("x"));
  EXPECT_EQ(RaisedMessage([&] { Repo->Save(other); }), "Login \"admin\" ma już inny użytkownik.");
  other.Login = QStringLiteral(" ");
  EXPECT_EQ(RaisedMessage([&] { Repo->Save(other); }), "Podaj login użytkownika.");
  EXPECT_FALSE(Repo->FindByLogin(QStringLiteral("nikt"), found));
  // A failed search must empty the result, which still held the administrator from the successful
  // search above.
  EXPECT_EQ(found, TUser());
}

TEST_F(UserRepositoryTest, ListsRoundTripAndRoleChecks) {
  const TUserRole reader = NewRole("Odczyt", {{"bdo", {upPrint}}});
  const TUserRole sender = NewRole("Wysyłka", {{"BDO", {upSend}}});
  TUser user;
  InitUser(user);
  user.Login = QStringLiteral("jan");
  user.FullName = QStringLiteral(" Jan  Nowak ");
  user.Email = QStringLiteral("jan@x.pl");
  user.WindowScale = 125;
  SetUserPassword(user, QStringLiteral("x"));
  // Three entries become one row. The two spellings of the function name merge under BDO, the view
  // right is added because the others imply it, and the entry without rights is dropped.
  user.Permissions = {{"bdo", {upAdd}}, {"BDO", {upEdit}}, {"PUSTE", {}}};
  user.RoleIds = {reader.Id};
  // A repeated company is stored once and the list is read back sorted, so 7, 3, 7 returns as 3,
  // 7.
  user.CompanyIds = {7, 3, 7};
  user.CompanyRoles = {{7, sender.Id}};
  Repo->Save(user);
  EXPECT_EQ(user.FullName, u"Jan Nowak");
  EXPECT_TRUE(user.CreatedAt.isValid());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM uzytkownik_uprawnienie"), 1);

  TUser loaded;
  ASSERT_TRUE(Repo->FindById(user.Id, loaded));
  EXPECT_EQ(loaded.Permissions, (TFunctionPermissions{{"BDO", {upView, upAdd, upEdit}}}));
  EXPECT_EQ(loaded.RoleIds, TUserRoleIds{reader.Id});
  EXPECT_EQ(loaded.CompanyIds, (TUserRoleIds{3, 7}));
  EXPECT_EQ(loaded.CompanyRoles, (TUserCompanyRoles{{7, sender.Id}}));
  EXPECT_EQ(loaded.WindowScale, 125);
  EXPECT_EQ(loaded.Email, u"jan@x.pl");
  // Loaded without a company, the user gets rights only from general roles, here view and print.
  // ApplyCompany for 7 adds the role held in that company, which brings the send right.
  EXPECT_EQ(loaded.PermissionsCompanyId, 0);
  EXPECT_EQ(loaded.RolePermissions, (TFunctionPermissions{{"BDO", {upView, upPrint}}}));
  Repo->ApplyCompany(loaded, 7);
  EXPECT_EQ(loaded.RolePermissions, (TFunctionPermissions{{"BDO", {upView, upPrint, upSend}}}));

  EXPECT_EQ(Repo->RoleUserNames(sender.Id), u"Jan Nowak (jan)");
  // Holding a role in just one company is enough to block its deletion, and the message names the
  // holders.
  EXPECT_EQ(RaisedMessage([&] { Repo->DeleteRole(sender.Id); }),
            "Rolę \"Wysyłka\" mają użytkownicy: Jan Nowak (jan). Odbierz ją użytkownikom albo "
            "oznacz rolę jako nieaktywną.");
  // No cascade from the role to its holders.
  EXPECT_THROW(ExecSql(*Db, QStringLiteral("DELETE FROM rola WHERE id = %1").arg(reader.Id)), EDbError);

  loaded.RoleIds = {42};
  EXPECT_EQ(RaisedMessage([&] { Repo->Save(loaded); }),
            "Rola o identyfikatorze 42 nie istnieje - mogła zostać usunięta.");
  // Emptied so that the missing role 42 does not raise first; this case has to reach the check of
  // the roles given per company.
  loaded.RoleIds = {};
  loaded.CompanyRoles = {{3, 43}};
  EXPECT_EQ(RaisedMessage([&] { Repo->Save(loaded); }),
            "Rola o identyfikatorze 43 nie istnieje - mogła zostać usunięta.");

  TUserRole twin;
  InitRole(twin);
  // Role names are trimmed and compared without regard to case, and the message shows the trimmed
  // name.
  twin.Name = QStringLiteral(" ODCZYT ");
  EXPECT_EQ(RaisedMessage([&] { Repo->SaveRole(twin); }), "Rola \"ODCZYT\" już istnieje.");
  // An id that is set means an update. With no such row Save must raise, neither inserting a role
  // 77 nor passing silently. The new name avoids the duplicate error from the case above.
  twin.Id = 77;
  twin.Name = QStringLiteral("Inna");
  EXPECT_EQ(RaisedMessage([&] { Repo->SaveRole(twin); }),
            "Rola o identyfikatorze 77 nie istnieje - mogła zostać usunięta.");

  // Deleting the user takes every list and token with it.
  QString selector, secret;
  // Gives the token table a row too; otherwise its count after the deletion would prove nothing.
  Repo->CreateRememberToken(user.Id, "PC", selector, secret);
  Repo->Delete(user.Id);
  for (const char* table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_firma",
                            "uzytkownik_rola_firma", "uzytkownik_zapamietanie"})
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table;
  // Possible only now that the single holder is gone. The one permission row left belongs to the
  // other role.
  Repo->DeleteRole(sender.Id);
  EXPECT_FALSE(Repo->FindRole(sender.Id, twin));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM rola_uprawnienie"), 1);
}

TEST_F(UserRepositoryTest, ListsInTheirOrder) {
  NewUser("zenon");
  TUser idle = NewUser("Ala");
  idle.IsActive = false;
  Repo->Save(idle);
  NewUser("łucja");
  NewUser("bartek");
  QStringList logins;
  for (const TUser& u : Repo->GetUsers(false))
    logins.append(u.Login);
  // Ordering by raw character codes would put łucja after zenon. The expected order follows the
  // Polish alphabet and ignores case.
  EXPECT_EQ(logins, (QStringList{"Ala", "bartek", "łucja", "zenon"}));
  logins.clear();
  for (const TUser& u : Repo->GetUsers(true))
    logins.append(u.Login);
  EXPECT_EQ(logins, (QStringList{"bartek", "łucja", "zenon"}));

  NewRole("beta");
  TUserRole off;
  InitRole(off);
  off.Name = QStringLiteral("Alfa");
  off.IsActive = false;
  Repo->SaveRole(off);
  NewRole("Ćma");
  QStringList names;
  for (const TUserRole& r : Repo->GetRoles(false))
    names.append(r.Name);
  EXPECT_EQ(names, (QStringList{"Alfa", "beta", "Ćma"}));
  EXPECT_EQ(Repo->GetRoles(true).size(), 2);
}

// The trigger makes one of the list writes fail. The user row and the other lists belong to the
// same transaction, so none of their changes may remain.
TEST_F(UserRepositoryTest, FailedListWriteRollsEverythingBack) {
  const TUserRole role = NewRole("R");
  TUser user = NewUser("jan");
  user.Permissions = {{"BDO", {upView}}};
  user.RoleIds = {role.Id};
  user.CompanyIds = {4};
  user.FullName = QStringLiteral("Nowe imię");
  user.CompanyRoles = {{4, role.Id}};
  ExecSql(*Db, QStringLiteral("CREATE TRIGGER psuj BEFORE INSERT ON uzytkownik_rola_firma BEGIN "
                              "SELECT RAISE(ABORT, 'wstrzyknięty błąd'); END"));
  EXPECT_THROW(Repo->Save(user), EDbError);
  // A transaction left open would keep the lock and swallow the next changes on this connection.
  EXPECT_FALSE(Db->InTransaction());
  for (const char* table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_firma"})
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0) << table;
  // The new name was not kept. The value is null, not an empty text, because a blank full name is
  // stored that way.
  EXPECT_TRUE(SqlValue(*Db, "SELECT imie_nazwisko FROM uzytkownik").IsNull());

  // Inside the caller's transaction the caller decides.
  ExecSql(*Db, QStringLiteral("DROP TRIGGER psuj"));
  // With a transaction already open, Save takes part in it and does not commit on its own, so the
  // caller's rollback removes everything it wrote.
  Db->StartTransaction();
  Repo->Save(user);
  Db->Rollback();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM uzytkownik_rola"), 0);
}

TEST_F(UserRepositoryTest, HashChangeOrDeactivationRevokesTokensInTheSameTransaction) {
  NewUser("admin", true);
  TUser user = NewUser("jan");
  QString selector, secret;
  // Makes two tokens and keeps only the last pair of values, since this test looks at their number
  // and never logs in with them.
  const auto remember = [&] {
    Repo->CreateRememberToken(user.Id, "PC", selector, secret);
    Repo->CreateRememberToken(user.Id, "Laptop", selector, secret);
  };
  remember();
  user.Notes = QStringLiteral("bez zmian hasła");
  Repo->Save(user);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 2);

  ExecSql(*Db, QStringLiteral("CREATE TRIGGER psuj BEFORE DELETE ON uzytkownik_zapamietanie "
                              "BEGIN SELECT RAISE(ABORT, 'wstrzyknięty błąd'); END"));
  // A copy, so that user keeps the old hash for the comparison below. As the tokens cannot be
  // deleted, the new hash must not be stored either; otherwise old remembered logins would survive
  // a password change.
  TUser changed = user;
  SetUserPassword(changed, QStringLiteral("nowe"));
  EXPECT_THROW(Repo->Save(changed), EDbError);
  EXPECT_EQ(SqlValue(*Db, "SELECT skrot_hasla FROM uzytkownik WHERE login = 'jan'").AsText(),
            user.PasswordHash);
  ExecSql(*Db, QStringLiteral("DROP TRIGGER psuj"));

  Repo->Save(changed);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 0);
  // The password change removed the tokens, so new ones are needed to show that deactivation alone
  // removes them as well.
  remember();
  changed.IsActive = false;
  Repo->Save(changed);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 0);
}

TEST_F(UserRepositoryTest, MarkingMustChangeRevokesTokensOnlyWhenItIsSwitchedOn) {
  NewUser("admin", true);
  TUser user = NewUser("ewa");
  QString selector, secret;
  Repo->CreateRememberToken(user.Id, "PC", selector, secret);
  // Someone told to change the password should not get in with a remembered login, so switching
  // the flag on revokes the tokens.
  user.MustChangePassword = true;
  Repo->Save(user);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 0);
  TUser found;
  EXPECT_EQ(Repo->AuthenticateToken(selector, secret, "PC", found), lrRememberExpired);

  // Already marked: a later save keeps a token made meanwhile.
  Repo->CreateRememberToken(user.Id, "PC", selector, secret);
  user.Notes = QStringLiteral("dalej musi zmienić hasło");
  Repo->Save(user);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 1);
  // Switching the flag off is no reason to revoke; only the step from off to on counts.
  user.MustChangePassword = false;
  Repo->Save(user);
  EXPECT_EQ(Repo->RememberTokenCount(user.Id), 1);
}

TEST_F(UserRepositoryTest, DeleteChecksUsesAndTakesSessions) {
  NewUser("admin", true);
  TUser user = NewUser("jan");
  // The checks belong to the class, not to one repository. Each returns a text naming the use, or
  // an empty one when there is none; jan has id 2 because the administrator was created first.
  TUserRepository::RegisterUsageCheck(
      "Karty", [](TDbConnection&, qint32 id) { return id == 2 ? QStringLiteral("karty (3)") : QString(); });
  TUserRepository::RegisterUsageCheck("Puste", [](TDbConnection&, qint32) { return QString(); });
  TUserRepository::RegisterUsageCheck("Raporty",
                                      [](TDbConnection&, qint32) { return QStringLiteral("raporty"); });
  EXPECT_EQ(RaisedMessage([&] { Repo->Delete(user.Id); }),
            "Nie można usunąć użytkownika jan: karty (3); raporty. Oznacz konto jako nieaktywne.");
  // Without this the checks would stay registered and block deletions in later tests. The name is
  // matched without regard to case, and removing an unknown one does nothing.
  TUserRepository::UnregisterUsageCheck("KARTY");
  TUserRepository::UnregisterUsageCheck("Raporty");
  TUserRepository::UnregisterUsageCheck("Puste");
  TUserRepository::UnregisterUsageCheck("Brak");

  // A session row of the user goes with the user.
  ExecSql(*Db, QStringLiteral("CREATE TABLE uzytkownik_sesja (produkt VARCHAR(50) NOT NULL, "
                              "id_uzytkownik INTEGER NOT NULL, komputer VARCHAR(128), "
                              "data_startu TIMESTAMP, CONSTRAINT pk_uzytkownik_sesja PRIMARY KEY "
                              "(produkt, id_uzytkownik))"));
  // The table is created by the test because the user migrations do not make it. Deletions in the
  // other tests run without it, so the repository must cope with both situations.
  ExecSql(*Db, QStringLiteral("INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik) VALUES "
                              "('VYX_WASTRIX', 1), ('VYX_WASTRIX', 2)"));
  Repo->Delete(user.Id);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM uzytkownik_sesja"), 1);
  EXPECT_EQ(Count("SELECT id_uzytkownik FROM uzytkownik_sesja"), 1);
  EXPECT_EQ(NewUser("nowy").Id, 3);
}

TEST_F(UserRepositoryTest, WindowScale) {
  const TUser user = NewUser("jan");
  Repo->SetWindowScale(user.Id, 150);
  EXPECT_EQ(Count("SELECT skala_okien FROM uzytkownik"), 150);
  // 130 is not an accepted scale and is stored as 0. The 150 written before shows that the old
  // value is replaced and not just kept.
  Repo->SetWindowScale(user.Id, 130);
  EXPECT_EQ(Count("SELECT skala_okien FROM uzytkownik"), 0);
  EXPECT_EQ(RaisedMessage([&] { Repo->SetWindowScale(9, 100); }),
            "Użytkownik o identyfikatorze 9 nie istnieje.");
}

// ---------------------------------------------------------------------------
// Logins and remembered logins

TEST(UserLogin, ResultMessages) {
  EXPECT_EQ(LoginResultMessage(lrSuccess), u"Zalogowano.");
  EXPECT_EQ(LoginResultMessage(lrUnknownUser), u"Nieprawidłowy login lub hasło.");
  // Both failures read the same, so the message does not tell whether a login exists.
  EXPECT_EQ(LoginResultMessage(lrWrongPassword), LoginResultMessage(lrUnknownUser));
  EXPECT_EQ(LoginResultMessage(lrInactive),
            u"Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
  EXPECT_EQ(LoginResultMessage(lrRememberExpired),
            u"Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
  // A value outside the enumeration gives an empty text instead of raising.
  EXPECT_EQ(LoginResultMessage(TLoginResult(9)), QString());
}

TEST_F(UserRepositoryTest, LoginFindsTheUserWithoutRegardToCase) {
  const TUser admin = NewUser("Admin", true);
  TUser user;
  for (const char* login : {"admin", " ADMIN "}) {
    ASSERT_EQ(Repo->Authenticate(login, "haslo-Admin", user), lrSuccess) << login;
    EXPECT_EQ(user.Id, admin.Id);
    EXPECT_TRUE(user.LastLoginAt.isValid());
  }
  // Case is ignored in the login only. The failed attempt must also clear the user filled in by
  // the successes above.
  EXPECT_EQ(Repo->Authenticate("admin", "haslo-admin", user), lrWrongPassword);
  EXPECT_EQ(user, TUser());
}

TEST_F(UserRepositoryTest, InactiveUserLoginChangesNothing) {
  NewUser("admin", true);
  TUser idle = NewUser("jan");
  idle.IsActive = false;
  Repo->Save(idle);
  // An old hash would otherwise be renewed on the way.
  ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET skrot_hasla = '%1' WHERE id = %2")
                   .arg(LegacyPasswordHash("stare"))
                   .arg(idle.Id));
  // Joins the hash and the last login time into one text, so one comparison covers both. COALESCE
  // is needed because joining with a null would make the whole result null.
  const auto row = [&] {
    return SqlValue(*Db, QStringLiteral("SELECT skrot_hasla || '|' || "
                                        "COALESCE(data_ostatniego_logowania, '-') FROM uzytkownik "
                                        "WHERE id = %1")
                             .arg(idle.Id))
        .AsText();
  };
  const QString before = row();
  TUser user;
  // The password is judged before the account state: only someone who knows it learns that the
  // account is inactive.
  EXPECT_EQ(Repo->Authenticate("jan", "zle", user), lrWrongPassword);
  EXPECT_EQ(Repo->Authenticate("jan", "stare", user), lrInactive);
  EXPECT_EQ(user, TUser());
  EXPECT_EQ(row(), before);
}

TEST_F(UserRepositoryTest, LegacyHashIsRenewedAndKeepsWorking) {
  const TUser jan = NewUser("jan");
  // Stored in upper case with blanks around it, to show that the login accepts this form of the
  // old hash as well.
  ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET skrot_hasla = ' %1 ' WHERE id = %2")
                   .arg(LegacyPasswordHash("stare").toUpper())
                   .arg(jan.Id));
  TUser user;
  ASSERT_EQ(Repo->Authenticate("jan", "stare", user), lrSuccess);
  const QString stored = SqlValue(*Db, "SELECT skrot_hasla FROM uzytkownik").AsText();
  TPasswordHashParts parts;
  ASSERT_TRUE(ParsePasswordHash(stored, parts)) << stored.toStdString();
  EXPECT_EQ(parts.Iterations, PasswordIterations());
  // The returned user must carry the renewed hash. With the old one, a later Save of this object
  // would put it back.
  EXPECT_EQ(user.PasswordHash, stored);
  EXPECT_EQ(Repo->Authenticate("jan", "stare", user), lrSuccess);
  // The second login leaves the text alone. Another renewal would draw a new salt and change it.
  EXPECT_EQ(SqlValue(*Db, "SELECT skrot_hasla FROM uzytkownik").AsText(), stored);
}

// A reset or a deactivation made while the login checks the old password
// stays, and the login is judged against the user as stored afterwards.
TEST_F(UserRepositoryTest, LoginDoesNotUndoAChangeMadeMeanwhile) {
  struct TCase {
    const char* Name;
    std::function<void(TUserRepository&, qint32)> Change;
    TLoginResult Result;
    const char* Password;
  };
  // The same password under a new hash. In the deactivation case the password remains correct, so
  // the result can only come from the account state.
  const QString sameAgain = HashPassword("stare");
  const TCase cases[] = {
      {"reset", [](TUserRepository& admin, qint32 id) { admin.ChangePassword(id, "nowe"); }, lrWrongPassword,
       "nowe"},
      {"deactivation",
       [&](TUserRepository& admin, qint32) {
         ExecSql(admin.Connection(),
                 QStringLiteral("UPDATE uzytkownik SET aktywny = 0, skrot_hasla = '%1'").arg(sameAgain));
       },
       lrInactive, "stare"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the user of the previous round directly, so that the login jan is free again.
    ExecSql(*Db, QStringLiteral("DELETE FROM uzytkownik"));
    const TUser jan = NewUser("jan");
    ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET skrot_hasla = '%1'").arg(LegacyPasswordHash("stare")));
    // The change comes through a second connection. It can be written only because the login holds
    // no write lock while it checks the password.
    auto adminDb = Open();
    TUserRepository admin(adminDb.get());
    int checks = 0;
    Repo->PasswordCheck = [&](const TUser& u, const QString& password) {
      const bool ok = CheckUserPassword(u, password);
      // Acts on the first check only, after the old hash has been accepted. The repository checks
      // again against the changed row, and that second pass must not trigger another change.
      if (++checks == 1)
        c.Change(admin, jan.Id);
      return ok;
    };
    TUser user;
    // Filled beforehand to show that a refused login clears the result instead of leaving the
    // earlier content.
    user.Login = QStringLiteral("stary");
    EXPECT_EQ(Repo->Authenticate("jan", "stare", user), c.Result);
    EXPECT_EQ(user.Id, 0);
    EXPECT_EQ(user.Login, QString());
    TUser stored;
    ASSERT_TRUE(Repo->FindById(jan.Id, stored));
    EXPECT_TRUE(CheckUserPassword(stored, c.Password));
    // The old hash was due for renewal, and writing a renewal based on it would have overwritten
    // the administrator's change.
    EXPECT_NE(stored.PasswordHash, LegacyPasswordHash("stare"));
  }
}

TEST_F(UserRepositoryTest, UnknownLoginCostsOneDerivation) {
  NewUser("jan");
  // An unknown login still runs one password check, against a made-up hash with the current
  // iteration count. It therefore takes about as long as a wrong password, and timing does not
  // show which logins exist.
  QStringList tested;
  Repo->PasswordCheck = [&](const TUser& u, const QString& password) {
    tested.append(u.PasswordHash);
    return CheckUserPassword(u, password);
  };
  TUser user;
  EXPECT_EQ(Repo->Authenticate("nikt", "haslo-jan", user), lrUnknownUser);
  ASSERT_EQ(tested.size(), 1);
  TPasswordHashParts parts;
  ASSERT_TRUE(ParsePasswordHash(tested[0], parts));
  EXPECT_EQ(parts.Iterations, PasswordIterations());
}

TEST_F(UserRepositoryTest, ChangePassword) {
  const TUser jan = NewUser("jan");
  ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET wymagana_zmiana_hasla = 1"));
  QString selector, secret;
  Repo->CreateRememberToken(jan.Id, "PC", selector, secret);
  // The empty password is refused before anything is written, so the token is still there.
  EXPECT_EQ(RaisedMessage([&] { Repo->ChangePassword(jan.Id, ""); }), "Hasło nie może być puste.");
  EXPECT_EQ(Repo->RememberTokenCount(jan.Id), 1);
  Repo->ChangePassword(jan.Id, "nowe");
  EXPECT_EQ(Repo->RememberTokenCount(jan.Id), 0);
  TUser user;
  EXPECT_EQ(Repo->Authenticate("jan", "nowe", user), lrSuccess);
  // The flag was set in the table above; choosing a new password has to clear it.
  EXPECT_FALSE(user.MustChangePassword);
  EXPECT_EQ(RaisedMessage([&] { Repo->ChangePassword(8, "x"); }),
            "Użytkownik o identyfikatorze 8 nie istnieje.");
}

TEST_F(UserRepositoryTest, RememberedLoginTokens) {
  const QDateTime start(QDate(2026, 3, 2), QTime(10, 0));
  // Set before the token is made, because the expiry is counted from the clock at that moment.
  TFakeClock clock(start);
  const TUser jan = NewUser("jan");
  QString selector, secret;
  Repo->CreateRememberToken(jan.Id, "  Komputer-1  ", selector, secret);
  const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
  const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
  EXPECT_TRUE(hex32.match(selector).hasMatch()) << selector.toStdString();
  EXPECT_TRUE(hex64.match(secret).hasMatch()) << secret.toStdString();
  // Only a hash of the secret is stored; the caller receives the secret itself and the table
  // cannot give it back.
  EXPECT_EQ(SqlValue(*Db, "SELECT skrot_klucza FROM uzytkownik_zapamietanie").AsText(),
            RememberSecretHash(secret));
  EXPECT_EQ(SqlValue(*Db, "SELECT stanowisko FROM uzytkownik_zapamietanie").AsText(), u"Komputer-1");
  EXPECT_EQ(SqlValue(*Db, "SELECT wazny_do FROM uzytkownik_zapamietanie").AsDateTime(), start.addDays(30));

  // Valid to the second; each use slides the expiry.
  TUser user;
  // Made on 2 March at 10:00, the token runs to 1 April 10:00. Used one second earlier, it is
  // extended to 1 May 09:59:59.
  clock.Set(start.addDays(30).addSecs(-1));
  ASSERT_EQ(Repo->AuthenticateToken(selector, secret, "KOMPUTER-1", user), lrSuccess);
  EXPECT_EQ(user.Id, jan.Id);
  EXPECT_EQ(user.LastLoginAt, clock.Now());
  const QDateTime validTo = clock.Now().addDays(30);
  EXPECT_EQ(SqlValue(*Db, "SELECT wazny_do FROM uzytkownik_zapamietanie").AsDateTime(), validTo);
  // The last second still counts. This use moves the limit to 31 May 09:59:59, and the attempt at
  // 10:00:00 is refused and deletes the row.
  clock.Set(validTo);
  EXPECT_EQ(Repo->AuthenticateToken(selector, secret, "Komputer-1", user), lrSuccess);
  clock.Set(clock.Now().addDays(30).addSecs(1));
  EXPECT_EQ(Repo->AuthenticateToken(selector, secret, "Komputer-1", user), lrRememberExpired);
  EXPECT_EQ(user, TUser());
  EXPECT_EQ(Repo->RememberTokenCount(jan.Id), 0);

  // A foreign station or a wrong secret deletes the token.
  for (const char* station : {"Komputer-2", "Komputer-1"}) {
    Repo->CreateRememberToken(jan.Id, "Komputer-1", selector, secret);
    QString wrong = secret;
    // Changes the first digit to another hex digit, so the secret keeps its form and differs for
    // certain.
    wrong[0] = secret[0] == u'a' ? u'b' : u'a';
    EXPECT_EQ(Repo->AuthenticateToken(selector, std::string(station) == "Komputer-2" ? secret : wrong,
                                      station, user),
              lrRememberExpired);
    // Everything is right in this attempt, yet it fails, because the one before it deleted the
    // token.
    EXPECT_EQ(Repo->AuthenticateToken(selector, secret, "Komputer-1", user), lrRememberExpired);
  }

  // An inactive user keeps the token; a blank selector or secret reads nothing.
  Repo->CreateRememberToken(jan.Id, "PC", selector, secret);
  ExecSql(*Db, QStringLiteral("UPDATE uzytkownik SET aktywny = 0"));
  EXPECT_EQ(Repo->AuthenticateToken(selector, secret, "PC", user), lrInactive);
  EXPECT_EQ(Repo->RememberTokenCount(jan.Id), 1);
  Repo->DeleteRememberToken(selector);
  EXPECT_EQ(Repo->RememberTokenCount(jan.Id), 0);
  // With the table gone any query on it would raise, so the plain refusals below show that blank
  // values are turned away before the database is read.
  ExecSql(*Db, QStringLiteral("DROP TABLE uzytkownik_zapamietanie"));
  EXPECT_EQ(Repo->AuthenticateToken(" ", secret, "PC", user), lrRememberExpired);
  EXPECT_EQ(Repo->AuthenticateToken(selector, "\t", "PC", user), lrRememberExpired);
}

// Pins the hash kept for remembered logins. If it came out differently, the rows already stored
// would no longer match and their owners would have to log in with a password again.
TEST(UserLogin, StoredTokenHashKnownAnswer) {
  EXPECT_EQ(
      RememberSecretHash(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff")),
      u"2a8abfa8cb9906290437854193ca6bca41d4d4e26d1d454bd66a35158095e737");
}

} // namespace WASTRIX_TEST_UNIT
