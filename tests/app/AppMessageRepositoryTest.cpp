/*
 * Runs the message store against an SQLite file in a temporary folder, and against a recording
 * connection that answers from canned results. Apply takes messages with a revision, List, Find
 * and the unread queries read them back for a user, and SetRead writes the read marks. Messages
 * and the sync state are kept by product, while a mark holds only a message number and a user, so
 * products share marks. A fake clock gives the times that LastCheck and the marks are compared
 * with. The recording tests pin the SQL Server statements, their order and their bound values.
 */
#include "uAppClock.h"
#include "uAppMessageRepository.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uProgramMigrations.h"
#include "uTestKit.h"
#include "uUserRepository.h"

#include <gtest/gtest.h>

#include <memory>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// Revision is ten times the id, so message 3 has revision 30 and message 7 has 70. Later checks
// can thus tell a message's own revision from the one passed to Apply. The default content folds
// to "tresc" in the search text.
TAppMessage Message(int AId, const QString& ATitle, const QDateTime& APublished, bool AImportant = false,
                    const QString& AContent = QStringLiteral("Treść"), const QString& ACategory = {}) {
  TAppMessage m;
  m.Id = AId;
  m.Revision = AId * 10;
  m.Title = ATitle;
  m.Category = ACategory;
  m.Important = AImportant;
  m.PublishedAt = APublished;
  m.Content = AContent;
  return m;
}

// Carries no title, content or date: for a withdrawn message Apply needs just the id. An ordinary
// message with a blank title makes the whole call fail.
TAppMessage Withdrawn(int AId) {
  TAppMessage m;
  m.Id = AId;
  m.Withdrawn = true;
  return m;
}

// A default QDate is null and leaves that end of the range open, and an empty query puts no
// condition on the text.
TAppMessageFilter Filter(const QString& AQuery, const QDate& AFrom = {}, const QDate& ATo = {},
                         bool AUnread = false) {
  TAppMessageFilter filter;
  filter.Query = AQuery;
  filter.DateFrom = AFrom;
  filter.DateTo = ATo;
  filter.UnreadOnly = AUnread;
  return filter;
}

QDateTime At(int ADay, int AHour) { return QDateTime(QDate(2026, 3, ADay), QTime(AHour, 0)); }

// Keeps the order of the input, so a comparison with a list of ids checks the sorting as well as
// the selection.
QList<int> Ids(const TAppMessages& AMessages) {
  QList<int> ids;
  for (const TAppMessage& m : AMessages)
    ids.append(m.Id);
  return ids;
}

// Each test gets a new folder, database and repository. The repository is handed no clock, yet the
// times it stores are expected to equal Clock.Now().
class AppMessageRepository : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterProgramMigrations(TDbMigrator::Global());
    Db = TestKit::OpenSqlite(Dir.File(QStringLiteral("wiadomosci.db")));
    // The spaces and small letters are there to be normalised: the code is trimmed and put in
    // capitals, so Product() gives "VYX_WASTRIX".
    Repo = std::make_unique<TAppMessageRepository>(Db.get(), QStringLiteral(" vyx_wastrix "));
    Repo->CreateSchema();
  }
  // Counts the rows in the table itself, so a check of SetRead does not rest on the repository's
  // own reading. There is no product in the condition because the table has no such column.
  int Marks(int AId, int AUser) {
    return TestKit::SqlValue(*Db, QStringLiteral("SELECT COUNT(*) FROM wiadomosc_przeczytana WHERE "
                                                 "id_wiadomosci = %1 AND id_uzytkownik = %2")
                                      .arg(AId)
                                      .arg(AUser))
        .AsInt32();
  }

  // Members are destroyed in reverse order: the repository goes before the connection it uses, and
  // the connection before the folder that holds its file. Keep this order when adding members.
  TTempDir Dir;
  TFakeClock Clock{QDateTime(QDate(2026, 3, 20), QTime(12, 0))};
  std::unique_ptr<TDbConnection> Db;
  std::unique_ptr<TAppMessageRepository> Repo;
};

} // namespace

// Before the first Apply the revision is 0 and the last check is an invalid date, not an error. A
// Find that fails leaves the id of the passed message at 0.
TEST_F(AppMessageRepository, AnEmptyStoreHasNothing) {
  EXPECT_EQ(Repo->Product(), u"VYX_WASTRIX");
  EXPECT_EQ(Repo->Revision(), 0);
  EXPECT_FALSE(Repo->LastCheck().isValid());
  EXPECT_EQ(Repo->Count(), 0);
  EXPECT_TRUE(Repo->List({}, 1).isEmpty());
  TAppMessage found;
  EXPECT_FALSE(Repo->Find(1, 1, found));
  EXPECT_EQ(found.Id, 0);
}

TEST_F(AppMessageRepository, ListsSearchesAndFilters) {
  // Messages 2 and 3 share one publication time, which brings the second sort key into play. The
  // words searched for below lie in different fields: in message 1 in the title and content, in
  // message 3 in the category and content.
  const TAppMessageApplyResult added = Repo->Apply(
      {Message(1, QStringLiteral("Zakład i opłata"), At(1, 8), false, QStringLiteral("Rabat 50% dla firm")),
       Message(2, QStringLiteral("Nowa wersja"), At(2, 9), true),
       Message(3, QStringLiteral("Sprawozdanie"), At(2, 9), true, QStringLiteral("50 dni"),
               QStringLiteral("Zakłady")),
       Message(4, QStringLiteral("Stary"), At(3, 23), false)},
      12);
  EXPECT_EQ(added.Added, 4);
  EXPECT_TRUE(added.HasChanges());
  // The stored revision is the 12 given to Apply, not the highest revision among the messages,
  // which is 40.
  EXPECT_EQ(Repo->Revision(), 12);
  EXPECT_EQ(Repo->LastCheck(), Clock.Now());
  EXPECT_EQ(Repo->Count(), 4);

  // Newest first, and at an equal time the higher id first: 3 comes before 2.
  EXPECT_EQ(Ids(Repo->List({}, 1)), (QList<int>{4, 3, 2, 1}));
  // The query is folded and cut into the words "zaklad" and "50", and a message must contain both,
  // in any field. A word also matches inside a longer one, so "zaklady" of message 3 counts. The
  // plain spelling on the next line gives the same result.
  EXPECT_EQ(Ids(Repo->List(Filter(QStringLiteral("Zakład  50%")), 1)), (QList<int>{3, 1}));
  EXPECT_EQ(Ids(Repo->List(Filter(QStringLiteral("zaklad 50")), 1)), (QList<int>{3, 1}));
  // An underscore separates words and is not one itself, so no word is left to search for and the
  // whole list comes back.
  EXPECT_EQ(Ids(Repo->List(Filter(QStringLiteral("_")), 1)), (QList<int>{4, 3, 2, 1}));
  // Both dates are included in full: from 2 March to 2 March still finds the two messages of 9:00
  // that day.
  EXPECT_EQ(Ids(Repo->List(Filter({}, QDate(2026, 3, 2), QDate(2026, 3, 2)), 1)), (QList<int>{3, 2}));
  EXPECT_EQ(Ids(Repo->List(Filter({}, QDate(2026, 3, 3), {}), 1)), (QList<int>{4}));
  EXPECT_EQ(Ids(Repo->List(Filter({}, {}, QDate(2026, 3, 1)), 1)), (QList<int>{1}));

  Repo->SetRead(3, 1, true);
  // The unread filter depends on the user asking. User 1 has read message 3 and no longer gets it,
  // while user 2 still sees all four.
  EXPECT_EQ(Ids(Repo->List(Filter({}, {}, {}, true), 1)), (QList<int>{4, 2, 1}));
  EXPECT_EQ(Ids(Repo->List(Filter({}, {}, {}, true), 2)), (QList<int>{4, 3, 2, 1}));
  EXPECT_EQ(Repo->UnreadCount(1), 3);
  EXPECT_EQ(Ids(Repo->UnreadImportant(1)), (QList<int>{2}));
  // At an equal publication time this query puts the lower id first, the reverse of List.
  EXPECT_EQ(Ids(Repo->UnreadImportant(2)), (QList<int>{2, 3}));

  TAppMessage found;
  ASSERT_TRUE(Repo->Find(3, 1, found));
  EXPECT_EQ(found.Title, u"Sprawozdanie");
  EXPECT_EQ(found.Category, u"Zakłady");
  EXPECT_EQ(found.Content, u"50 dni");
  EXPECT_EQ(found.Revision, 30);
  EXPECT_TRUE(found.Important);
  EXPECT_TRUE(found.Read);
  EXPECT_EQ(found.PublishedAt, At(2, 9));
  // List leaves the content out and only Find loads it, so code that needs the text must ask for
  // the message by its id.
  EXPECT_TRUE(Repo->List({}, 1).first().Content.isEmpty());
}

// A user who read an important message is deleted: his marks go with him,
// and the next new user gets an id of his own, for whom the message is
// unread (the start's notice of unread important messages names it).
TEST_F(AppMessageRepository, ADeletedUsersReadMarksGoWithHimAndNoNewUserTakesHisId) {
  // The users' tables are added to the same database as the messages, since deleting a user has to
  // reach the marks table too.
  TUserRepository users(Db.get());
  users.CreateSchema();
  // Save writes the new id into the user it is given, and the helper returns that user so the test
  // can use the id.
  const auto newUser = [&](const QString& ALogin) {
    TUser user;
    InitUser(user);
    user.Login = ALogin;
    user.PasswordHash = LegacyPasswordHash(QStringLiteral("x"));
    users.Save(user);
    return user;
  };
  newUser(QStringLiteral("ola"));
  // Ewa is the newest user when she is deleted. An SQLite key without AUTOINCREMENT takes the
  // highest id left plus one, which would give Jan her number again.
  const TUser ewa = newUser(QStringLiteral("ewa"));
  Repo->Apply({Message(1, QStringLiteral("Zmiana przepisów"), At(1, 8), true)}, 1);
  Repo->SetRead(1, ewa.Id, true);
  EXPECT_TRUE(Repo->UnreadImportant(ewa.Id).isEmpty());
  users.Delete(ewa.Id);
  EXPECT_EQ(Marks(1, ewa.Id), 0);

  const TUser jan = newUser(QStringLiteral("jan"));
  EXPECT_GT(jan.Id, ewa.Id);
  EXPECT_EQ(Ids(Repo->UnreadImportant(jan.Id)), QList<int>{1});
  // A role's id is not given twice either.
  TUserRole role;
  InitRole(role);
  role.Name = QStringLiteral("Biuro");
  users.SaveRole(role);
  const qint32 first = role.Id;
  users.DeleteRole(first);
  TUserRole next;
  InitRole(next);
  next.Name = QStringLiteral("Magazyn");
  users.SaveRole(next);
  EXPECT_GT(next.Id, first);
}

// A stored database with marks of users deleted before the marks went with
// them: the marks go at the migration.
TEST(AppMessageStoredDatabase, TheMarksOfDeletedUsersGoAtTheMigration) {
  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("stara.db")));
  // A migrator of its own holds only the two modules needed here, apart from the global one that
  // the fixture fills.
  TDbMigrator migrator;
  RegisterUserMigrations(migrator);
  RegisterMessageMigrations(migrator);
  QString error;
  // The users' module runs first because the rows below go into its uzytkownik table and into the
  // version table wersja_bazy.
  ASSERT_TRUE(migrator.MigrateModule(db.get(), QStringLiteral("Uzytkownicy"), error)) << error.toStdString();
  // The message tables are created straight from the schema and then recorded as version 1. The
  // migrator therefore takes the module as installed and runs only its later steps.
  for (const QString& sql : MessageSchemaSql(TSqlDialect(*db)))
    TestKit::ExecSql(*db, sql);
  TestKit::ExecSql(*db, QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania) "
                                       "VALUES ('Wiadomosci', 1, '', '2026-01-01 00:00:00')"));
  TestKit::ExecSql(*db,
                   QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x')"));
  // Only user 1 exists, so the marks of users 2 and 3 have no owner. No messages are stored at
  // all, which shows that the migration judges a mark by its user and not by its message.
  TestKit::ExecSql(*db, QStringLiteral("INSERT INTO wiadomosc_przeczytana (id_wiadomosci, id_uzytkownik, "
                                       "przeczytano) VALUES (1, 1, '2026-01-01 00:00:00'), (1, 2, "
                                       "'2026-01-01 00:00:00'), (2, 3, '2026-01-01 00:00:00')"));
  ASSERT_TRUE(migrator.Migrate(db.get(), error)) << error.toStdString();
  // group_concat joins the users of all remaining marks, so "1" means exactly one row is left,
  // that of user 1.
  EXPECT_EQ(TestKit::SqlValue(*db, QStringLiteral("SELECT group_concat(id_uzytkownik) FROM "
                                                  "wiadomosc_przeczytana"))
                .AsText(),
            u"1");
}

TEST_F(AppMessageRepository, ApplyReplacesRemovesAndKeepsTheStateTogether) {
  Repo->Apply({Message(1, QStringLiteral("A"), At(1, 8)), Message(2, QStringLiteral("B"), At(1, 9))}, 3);
  Clock.AdvanceSeconds(60);
  TAppMessage changed = Message(1, QStringLiteral("A2"), At(1, 8));
  changed.Revision = 2; // an older revision still replaces the row
  // Message 9 was never stored, so its withdrawal is passed over and Removed counts only message
  // 2.
  const TAppMessageApplyResult result = Repo->Apply({changed, Withdrawn(2), Withdrawn(9)}, 5);
  EXPECT_EQ(result.Added, 0);
  EXPECT_EQ(result.Updated, 1);
  EXPECT_EQ(result.Removed, 1);
  TAppMessage found;
  ASSERT_TRUE(Repo->Find(1, 1, found));
  EXPECT_EQ(found.Title, u"A2");
  EXPECT_EQ(found.Revision, 2);
  EXPECT_FALSE(Repo->Find(2, 1, found));

  EXPECT_FALSE(Repo->Apply({Withdrawn(9)}, 5).HasChanges());
  Clock.AdvanceSeconds(60);
  // An empty list is still a successful check: it counts as no change, but the revision moves from
  // 5 to 7 and the check time moves on.
  EXPECT_FALSE(Repo->Apply({}, 7).HasChanges());
  EXPECT_EQ(Repo->Revision(), 7);
  EXPECT_EQ(Repo->LastCheck(), Clock.Now());

  // A blank title fails the whole call: nothing changes, not even the state.
  const QDateTime checked = Repo->LastCheck();
  // Moves the clock so that a state written by the failing call would differ from the remembered
  // time.
  Clock.AdvanceSeconds(60);
  // Message 5 is valid and stands before the faulty one. The count staying at 1 proves that it was
  // not kept either.
  EXPECT_EQ(RaisedMessage([&] {
              Repo->Apply(
                  {Message(5, QStringLiteral("Nowa"), At(4, 1)), Message(6, QStringLiteral(" "), At(4, 2))},
                  9);
            }),
            "Wiadomość 6 z serwera nie ma tytułu.");
  EXPECT_EQ(Repo->Count(), 1);
  EXPECT_EQ(Repo->Revision(), 7);
  EXPECT_EQ(Repo->LastCheck(), checked);
  EXPECT_FALSE(Db->InTransaction());

  Clock.AdvanceSeconds(60);
  // MarkChecked moves only the time and leaves the revision at 7.
  Repo->MarkChecked();
  EXPECT_EQ(Repo->Revision(), 7);
  EXPECT_EQ(Repo->LastCheck(), Clock.Now());
}

TEST_F(AppMessageRepository, ReadMarks) {
  Repo->Apply({Message(5, QStringLiteral("A"), At(1, 8))}, 1);
  Repo->SetRead(5, 1, true);
  Clock.AdvanceSeconds(30);
  // Marking again replaces the mark: there is still one row, now with the later time.
  Repo->SetRead(5, 1, true);
  EXPECT_EQ(Marks(5, 1), 1);
  EXPECT_EQ(
      TestKit::SqlValue(*Db, QStringLiteral("SELECT przeczytano FROM wiadomosc_przeczytana")).AsDateTime(),
      Clock.Now());
  // Taking away a mark that was never set does nothing and raises no error.
  Repo->SetRead(5, 2, false);
  EXPECT_EQ(Marks(5, 2), 0);
  Repo->SetRead(5, 1, false);
  EXPECT_EQ(Marks(5, 1), 0);

  // The marks of a number go with the last product that has it.
  TAppMessageRepository other(Db.get(), QStringLiteral("VYX_INNY"));
  other.Apply({Message(5, QStringLiteral("B"), At(1, 8))}, 1);
  // Both products now hold a message 5, and one mark serves both. Withdrawing it from the first
  // product keeps the mark because the other still has that number. The second withdrawal removes
  // it.
  Repo->SetRead(5, 1, true);
  Repo->Apply({Withdrawn(5)}, 2);
  EXPECT_EQ(Marks(5, 1), 1);
  other.Apply({Withdrawn(5)}, 2);
  EXPECT_EQ(Marks(5, 1), 0);
}

TEST_F(AppMessageRepository, AFailedReadMarkKeepsTheOldOneAndJoinsAnOpenTransaction) {
  Repo->Apply({Message(5, QStringLiteral("A"), At(1, 8))}, 1);
  Repo->SetRead(5, 1, true);
  // SetRead deletes the old mark and then inserts the new one. The trigger stops only the insert,
  // so the old mark survives only if the delete is rolled back.
  TestKit::ExecSql(*Db, QStringLiteral("CREATE TRIGGER no_marks BEFORE INSERT ON wiadomosc_przeczytana "
                                       "BEGIN SELECT RAISE(ABORT, 'no marks'); END"));
  EXPECT_NE(RaisedMessage([&] { Repo->SetRead(5, 1, true); }), "<no error>");
  EXPECT_EQ(Marks(5, 1), 1);
  EXPECT_FALSE(Db->InTransaction());
  TestKit::ExecSql(*Db, QStringLiteral("DROP TRIGGER no_marks"));

  // With a transaction already open SetRead neither commits nor closes it. The caller's rollback
  // therefore brings the mark back.
  Db->StartTransaction();
  Repo->SetRead(5, 1, false);
  EXPECT_TRUE(Db->InTransaction());
  Db->Rollback();
  EXPECT_EQ(Marks(5, 1), 1);
}

// The constructor refuses a missing connection, an unsupported database and a blank program code,
// each with its own message.
TEST(AppMessageRepositoryChecks, RefusesWhatItCannotWorkWith) {
  EXPECT_EQ(RaisedMessage([] { TAppMessageRepository(nullptr, QStringLiteral("X")); }),
            "Wiadomości wymagają połączenia z bazą danych.");
  TestKit::TRecordingDb other(QStringLiteral("Oracle"));
  const auto oracle = other.Open();
  EXPECT_EQ(RaisedMessage([&] { TAppMessageRepository(oracle.get(), QStringLiteral("X")); }),
            "Wiadomości są obsługiwane w bazach SQL Server i SQLite (wybrano: Oracle).");
  TestKit::TRecordingDb server;
  const auto connection = server.Open();
  EXPECT_EQ(RaisedMessage([&] { TAppMessageRepository(connection.get(), QStringLiteral("  ")); }),
            "Wiadomości wymagają kodu programu.");
  // Provider names are compared without regard to letter case: the message above spells it
  // "SQLite".
  EXPECT_TRUE(TAppMessageRepository::IsSupportedProvider(QStringLiteral("sqlite")));

  TDbMigrator migrator;
  RegisterMessageMigrations(migrator);
  QString error;
  // The migration refuses the same database, but reports it through its result and the error text
  // instead of raising.
  EXPECT_FALSE(migrator.MigrateModule(oracle.get(), QStringLiteral("Wiadomosci"), error));
  EXPECT_TRUE(error.endsWith(u"(wybrano: Oracle).")) << error.toStdString();
}

TEST(AppMessageRepositorySqlServer, StatementsArePinned) {
  const QString server = QStringLiteral(
      "CREATE TABLE wiadomosc (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt NVARCHAR(50) NOT NULL, "
      "id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, tytul NVARCHAR(200) NOT NULL, kategoria "
      "NVARCHAR(50) NOT NULL, wazna SMALLINT NOT NULL, opublikowano DATETIME2 NOT NULL, tresc NVARCHAR(MAX) "
      "NOT NULL, szukaj NVARCHAR(MAX) NOT NULL, pobrano DATETIME2 NOT NULL, CONSTRAINT uq_wiadomosc_produkt "
      "UNIQUE (produkt, id_wiadomosci), CONSTRAINT ck_wiadomosc_wazna CHECK (wazna BETWEEN 0 AND 1))");
  const QStringList schema = MessageSchemaSql(TSqlDialect(TDbDialect::SqlServer));
  // Must stop the test on failure, because the lines below index the list up to 3.
  ASSERT_EQ(schema.size(), 4);
  EXPECT_EQ(schema[0], server);
  EXPECT_EQ(schema[1], u"CREATE INDEX ix_wiadomosc_opublikowano ON wiadomosc (produkt, opublikowano)");
  EXPECT_EQ(schema[2],
            u"CREATE TABLE wiadomosc_przeczytana (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
            "id_wiadomosci INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, przeczytano DATETIME2 "
            "NOT NULL, CONSTRAINT uq_wiadomosc_przeczytana UNIQUE (id_wiadomosci, id_uzytkownik))");
  EXPECT_EQ(schema[3], u"CREATE TABLE wiadomosc_stan (produkt NVARCHAR(50) NOT NULL PRIMARY KEY, rewizja "
                       "BIGINT NOT NULL, sprawdzono DATETIME2)");
  // The compact dialect gets NTEXT and DATETIME where the full server has NVARCHAR(MAX) and
  // DATETIME2.
  const QStringList compact = MessageSchemaSql(TSqlDialect(TDbDialect::SqlCompact));
  EXPECT_TRUE(compact[0].contains(u"tresc NTEXT NOT NULL, szukaj NTEXT NOT NULL, pobrano DATETIME NOT NULL"));
  const QStringList sqlite = MessageSchemaSql(TSqlDialect(TDbDialect::Sqlite));
  EXPECT_TRUE(sqlite[0].startsWith(u"CREATE TABLE wiadomosc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                   "produkt VARCHAR(50) NOT NULL"));
  EXPECT_TRUE(sqlite[0].contains(u"tresc TEXT NOT NULL"));

  TestKit::TRecordingDb db;
  // A count of 0 tells Apply that neither the message nor the state row exists, so it takes the
  // INSERT path for both. The list query is not caught, although it contains a COUNT(*), because
  // it starts with "SELECT w.".
  db.Answer = [](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
    if (run.Sql.startsWith(u"SELECT COUNT(*)"))
      return {{QStringLiteral("n")}, {{0}}, 0};
    return {};
  };
  const auto connection = db.Open();
  TAppMessageRepository repo(connection.get(), QStringLiteral("vyx_wastrix"));
  repo.SetRead(7, 3, true);
  repo.List(Filter(QStringLiteral("Opłata"), QDate(2026, 1, 1), QDate(2026, 1, 31), true), 3);
  repo.Apply({Message(7, QStringLiteral("A"), At(1, 8))}, 4);
  // SetRead and Apply each run inside their own transaction, while List runs between them without
  // one. Any change to a statement's wording or place fails here.
  EXPECT_EQ(
      db.Statements(),
      (QStringList{
          QStringLiteral("BEGIN"),
          QStringLiteral("DELETE FROM wiadomosc_przeczytana WHERE id_wiadomosci = :id AND id_uzytkownik = "
                         ":uzytkownik"),
          QStringLiteral("INSERT INTO wiadomosc_przeczytana (id_wiadomosci, id_uzytkownik, przeczytano) "
                         "VALUES (:id, :uzytkownik, :przeczytano)"),
          QStringLiteral("COMMIT"),
          QStringLiteral(
              "SELECT w.id_wiadomosci, w.rewizja, w.tytul, w.kategoria, w.wazna, w.opublikowano, (SELECT "
              "COUNT(*) FROM wiadomosc_przeczytana p WHERE p.id_wiadomosci = w.id_wiadomosci AND "
              "p.id_uzytkownik = :uzytkownik) AS przeczytana FROM wiadomosc w WHERE w.produkt = :produkt "
              "AND 1 = 1 AND w.szukaj LIKE :s0 AND w.opublikowano >= :od AND w.opublikowano < :do AND NOT "
              "EXISTS (SELECT 1 FROM wiadomosc_przeczytana r WHERE r.id_wiadomosci = w.id_wiadomosci AND "
              "r.id_uzytkownik = :czytelnik) ORDER BY w.opublikowano DESC, w.id_wiadomosci DESC"),
          QStringLiteral("BEGIN"),
          QStringLiteral("SELECT COUNT(*) FROM wiadomosc WHERE produkt = :produkt AND id_wiadomosci = :id"),
          QStringLiteral("INSERT INTO wiadomosc (produkt, id_wiadomosci, rewizja, tytul, kategoria, wazna, "
                         "opublikowano, tresc, szukaj, pobrano) VALUES (:produkt, :id, :rewizja, :tytul, "
                         ":kategoria, :wazna, :opublikowano, :tresc, :szukaj, :pobrano)"),
          QStringLiteral("SELECT COUNT(*) FROM wiadomosc_stan WHERE produkt = :produkt"),
          QStringLiteral("INSERT INTO wiadomosc_stan (produkt, rewizja, sprawdzono) VALUES (:produkt, "
                         ":rewizja, :sprawdzono)"),
          QStringLiteral("COMMIT"),
      }));
  // Gives the first recorded statement with this beginning, or an empty one when there is none.
  const auto run = [&](const char16_t* AStart) {
    for (const TestKit::TRecordedStatement& r : db.Runs())
      if (r.Sql.startsWith(QStringView(AStart)))
        return r;
    return TestKit::TRecordedStatement();
  };
  const TestKit::TRecordedStatement list = run(u"SELECT w.");
  EXPECT_EQ(list.Value(u"s0").AsText(), u"%oplata%");
  EXPECT_EQ(list.Value(u"produkt").AsText(), u"VYX_WASTRIX");
  EXPECT_EQ(list.Value(u"od").AsDateTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  // The end date becomes an exclusive bound at the next midnight: 31 January turns into "before 1
  // February 0:00", so the whole last day is included.
  EXPECT_EQ(list.Value(u"do").AsDateTime(), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
  EXPECT_EQ(list.Value(u"czytelnik").AsInt32(), 3);
  const TestKit::TRecordedStatement insert = run(u"INSERT INTO wiadomosc (");
  // Title, category and content are joined with single spaces. The category is empty here, which
  // leaves two spaces between "a" and "tresc".
  EXPECT_EQ(insert.Value(u"szukaj").AsText(), u"a  tresc");
  EXPECT_EQ(insert.Value(u"wazna").AsInt32(), 0);
  EXPECT_EQ(insert.Value(u"rewizja").AsInt64(), 70);
}

TEST(AppMessageRepositorySqlServer, AFailedReadMarkOnABrokenConnectionSaysWhyItFailed) {
  TestKit::TRecordingDb db;
  // The rollback fails as well, as on a lost connection. Its error must not replace that of the
  // INSERT, which tells why the mark was not saved.
  db.RollbackError = QStringLiteral("Połączenie z serwerem zostało zerwane.");
  db.Answer = [](const TestKit::TRecordedStatement& run) -> TestKit::TRecordedAnswer {
    if (run.Sql.startsWith(u"INSERT"))
      throw EDbError(QStringLiteral("Naruszono ograniczenie UNIQUE."));
    return {};
  };
  const auto connection = db.Open();
  TAppMessageRepository repo(connection.get(), QStringLiteral("vyx_wastrix"));
  EXPECT_EQ(RaisedMessage([&] { repo.SetRead(7, 3, true); }), "Naruszono ograniczenie UNIQUE.");
  // The rollback is still attempted, and LastError keeps the first error after it has failed.
  EXPECT_EQ(db.Statements().constLast(), u"ROLLBACK");
  EXPECT_EQ(connection->LastError(), u"Naruszono ograniczenie UNIQUE.");
}

} // namespace WASTRIX_TEST_UNIT
