/*
 * Tests the start and end of the program through the static methods of TAppStartup: choosing a
 * connection from the list file, reporting failures, picking a company, locking the user's
 * session, and letting go of connections. Each test writes its own list and database files in a
 * temporary folder, queues answers for the dialogs, runs one step and then checks the result, the
 * dialogs shown and the new log lines. Answers must be queued before the call that opens the
 * dialog. The hooks, the log connection and the window scale are shared by the whole process, so
 * tests hold them in scope or put them back.
 */
#include "AppTestKit.h"
#include "uScopedHook.h"

#include "uAdministratorKit.h"
#include "uAppPaths.h"
#include "uCompanyRepository.h"
#include "uCompanySelectForm.h"
#include "uDatabase.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uModalKit.h"
#include "uUserRepository.h"
#include "uUserSessionLock.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

class AppStartup : public TAppTest {};

TEST_F(AppStartup, ConnectionDescriptionNamesProviderAndTarget) {
  // The rows cover the four mixes of server and database: both are joined with " / ", one alone
  // stands by itself, and with neither the colon goes too. The provider is SQLite in each row
  // because only the building of the text is tested.
  struct TCase {
    QString Server, Database, Expected;
  } cases[] = {
      {{}, u"/dane/Wastrix.db"_qs, u"SQLite: /dane/Wastrix.db"_qs},
      {u"serwer\\SQLEXPRESS"_qs, u"Wastrix"_qs, u"SQLite: serwer\\SQLEXPRESS / Wastrix"_qs},
      {u"serwer"_qs, {}, u"SQLite: serwer"_qs},
      {{}, {}, u"SQLite"_qs},
  };
  for (const TCase& c : cases) {
    TDbConnectionParams params;
    params.Provider = u"SQLite"_qs;
    params.Server = c.Server;
    params.Database = c.Database;
    EXPECT_EQ(TAppStartup::ConnectionDescription(params), c.Expected);
  }
}

TEST_F(AppStartup, ProgramVersionIsTheRunningProgramsOnly) {
  QStringList parts = QStringLiteral(WASTRIX_VERSION).split(u'.');
  while (parts.size() < 4)
    parts.append(u"0"_qs);
  const QString expected = parts.join(u'.');
  EXPECT_EQ(TAppStartup::ProgramVersion(), expected);

  // The file holds plain text with no version in it, so the answer for this path has to come from
  // the running program.
  TestKit::WriteFile(AppPaths::ProgramFile(), "program");
  EXPECT_EQ(TAppStartup::ProgramVersion(AppPaths::ProgramFile()), expected);
  const QString other = Dir.File(u"Inny"_qs);
  TestKit::WriteFile(other, "inny program");
  // For any file but the program's own the version is unknown and comes back empty, whether the
  // file exists or not.
  EXPECT_EQ(TAppStartup::ProgramVersion(other), QString());
  EXPECT_EQ(TAppStartup::ProgramVersion(Dir.File(u"brak"_qs)), QString());
}

TEST_F(AppStartup, ShowExceptionLogsAndShowsAllButTheAbort) {
  TModalScript script;
  // Two answers for four calls: the abort and the null exception pointer must open no dialog, and
  // a third dialog would count as unexpected.
  script.Answer(dbOk);
  script.Answer(dbOk);
  TAppStartup::ShowException(std::make_exception_ptr(EAbort()));
  TAppStartup::ShowException(std::exception_ptr());
  TAppStartup::ShowException(std::make_exception_ptr(EDbConnectionConfig(u"Zły plik."_qs)));
  // A message of blanks only would leave the dialog empty, so a general text takes its place.
  TAppStartup::ShowException(std::make_exception_ptr(EInvalidOperation(u"  "_qs)));

  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Unexpected(), 0);
  const TestKit::TShownDialog& first = script.Dialogs()[0];
  EXPECT_EQ(first.Kind, dkError);
  EXPECT_EQ(first.Title, u"Wystąpił błąd"_qs);
  EXPECT_EQ(first.Message, u"Zły plik."_qs);
  // The details give the class name of the exception and say that the error is in the log.
  EXPECT_EQ(first.Details, u"Rodzaj błędu: EDbConnectionConfig\r\nBłąd zapisano w dzienniku programu."_qs);
  EXPECT_EQ(script.Dialogs()[1].Message, u"Wystąpił nieoczekiwany błąd."_qs);

  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"[BŁĄD] Nieobsłużony błąd (EDbConnectionConfig): Zły plik."_qs))
      << log.toStdString();
  EXPECT_EQ(log.count(u"Nieobsłużony błąd"_qs), 2);
  EXPECT_FALSE(log.contains(u"EAbort"_qs));
}

TEST_F(AppStartup, InitializeRoutesUnhandledExceptionsToTheDialog) {
  TAppStartup::Initialize(u"Program testowy"_qs);
  // Initialize alone must not write the start line; that is left to LogStart, called next.
  EXPECT_FALSE(NewLog().contains(u"Uruchomiono program"_qs));
  TAppStartup::LogStart(u"Program testowy"_qs);
  EXPECT_TRUE(NewLog().contains(u"[INFORMACJA] Uruchomiono program Program testowy."_qs));
  TModalScript script;
  script.Answer(dbOk);
  // The exception is caught by the guard and handed to the handler that Initialize put in place,
  // so it ends in a dialog and not in the test.
  RunGuarded([] { throw EInvalidOperation(u"Nie teraz."_qs); });
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Nie teraz."_qs);
}

TEST_F(AppStartup, ConnectDefaultReportsTheListAndConnectsItsDefault) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);

  // The list file does not exist yet. The error names its full path, and the result is null.
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_EQ(error, u"Nie skonfigurowano połączenia z bazą danych.\r\nPlik ustawień połączeń: "_qs + file);
  EXPECT_EQ(database, nullptr);

  // An unreadable list gets a message of its own, so the user is not told that no connection was
  // set up.
  WriteDamagedList(file);
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_TRUE(error.startsWith(u"Nie można odczytać pliku połączeń z bazą danych: "_qs))
      << error.toStdString();

  const QString first = Dir.File(u"pierwsza.db"_qs);
  const QString second = Dir.File(u"druga.db"_qs);
  WriteList(file, {SqliteConnection(u"Pierwsza"_qs, first)});
  ASSERT_TRUE((database = TAppStartup::ConnectDefault(file, connection, error))) << error.toStdString();
  // The error still held the text of the failed call above, so a successful connection has to
  // clear it.
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(connection.Name, u"Pierwsza"_qs);
  EXPECT_EQ(database->Connection().Settings().Database, first);
  EXPECT_TRUE(NewLog().contains(u"Połączono z bazą danych \"Pierwsza\" (SQLite: "_qs + first + u")."_qs));

  // The next pass connects to the list's current default.
  WriteList(file, {SqliteConnection(u"Druga"_qs, second)});
  // The new connection is opened while the old one is still held; the assignment frees the old one
  // afterwards. The changed target shows that the list is read on each call.
  ASSERT_TRUE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_EQ(database->Connection().Settings().Database, second);

  TDbConnectionParams missing = SqliteConnection(u"Brak"_qs, Dir.File(u"brak/baza.db"_qs));
  // Without options the connection does not ask for its file to be created, and the folder "brak"
  // is not there.
  missing.SpecificOptions.clear();
  WriteList(file, {missing});
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_TRUE(error.startsWith(u"Nie można połączyć się z bazą danych \"Brak\": "_qs)) << error.toStdString();
  // The null result also replaces the earlier database, so the caller is not left with a
  // connection to the previous file.
  EXPECT_EQ(database, nullptr);
}

TEST_F(AppStartup, AnEmptiedDatabaseFileIsReportedNotTakenForANewDatabase) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  WriteList(file, {SqliteConnection(u"Baza lokalna"_qs, db)});
  QFile emptied(db);
  // SQLite opens a file of zero bytes as a new, empty database, so without a check of its own the
  // start would take lost data for a fresh beginning.
  ASSERT_TRUE(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
  emptied.close();
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_EQ(error, u"Nie można połączyć się z bazą danych \"Baza lokalna\": Plik bazy danych "_qs + db +
                       u" jest pusty (0 bajtów) - jest uszkodzony albo nie zawiera bazy danych programu."_qs);
  // The file is still empty, so nothing, not even a database header, was written into it on the
  // way to the error.
  EXPECT_EQ(QFileInfo(db).size(), 0);
  EXPECT_EQ(database, nullptr);
}

TEST_F(AppStartup, AMovedDatabaseFileIsReportedNotCreatedAnew) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  // The connection of the first-run choice creates missing files when opened.
  WriteList(file, {SqliteConnection(u"Baza lokalna"_qs, db)});
  // The removal must succeed, which also proves that a file was there before; the start then meets
  // a path that used to work.
  ASSERT_TRUE(QFile::remove(db)); // moved away since
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_EQ(error, u"Nie można połączyć się z bazą danych \"Baza lokalna\": Nie znaleziono pliku bazy "
                   "danych "_qs +
                       db + u"."_qs);
  EXPECT_FALSE(QFileInfo::exists(db));
  EXPECT_EQ(database, nullptr);

  // What a failed connection offers: the settings or the end.
  const TScopedHook editor(DbConnectionEditorHook, [](const QString&) { return false; });
  // Two buttons are offered because an editor is hooked in; with no hook the same dialog has a
  // single one. The answer dbNo stands for ending the program, so the stub editor is not needed.
  TModalScript script;
  script.Answer(dbNo);
  EXPECT_FALSE((database = TAppStartup::ConnectInteractive(file, connection)));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_TRUE(script.Dialogs()[0].Message.startsWith(error)) << script.Dialogs()[0].Message.toStdString();
  EXPECT_EQ(script.Dialogs()[0].Buttons, (QStringList{u"Ustawienia połączenia"_qs, u"Zakończ program"_qs}));
  // Checked again because the interactive way makes its own attempt to connect and must not create
  // the file either.
  EXPECT_FALSE(QFileInfo::exists(db));
}

TEST_F(AppStartup, ADatabaseLeftAsideByAStoppedRestoreIsPutBackAndLogged) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  WriteList(file, {SqliteConnection(u"Baza lokalna"_qs, db)});
  {
    // The inner block closes this connection before the file is renamed; an open database could
    // keep the file from being moved.
    auto own = TestKit::OpenSqlite(db);
    TestKit::ExecSql(*own, u"CREATE TABLE dane (tekst TEXT)"_qs);
    TestKit::ExecSql(*own, u"INSERT INTO dane VALUES ('stare dane')"_qs);
  }
  // A restore killed between moving the file aside and putting the new one in.
  ASSERT_TRUE(QFile::rename(db, db + u".poprzednia"_qs));
  // Two files aside and none under the proper name are the sign of a swap that was stopped
  // halfway. The unfinished file must not be used, only the previous one.
  TestKit::WriteFile(db + u".odtwarzana"_qs, "nowa, niedokończona");
  ASSERT_TRUE((database = TAppStartup::ConnectDefault(file, connection, error))) << error.toStdString();
  // Reading the old row proves that the data came back, not just a file with the right name.
  EXPECT_EQ(TestKit::SqlValue(database->Connection(), u"SELECT tekst FROM dane"_qs).AsText(),
            u"stare dane"_qs);
  // Both side files must be gone, or the next start would find the traces of a stopped restore
  // again.
  EXPECT_FALSE(QFileInfo::exists(db + u".poprzednia"_qs));
  EXPECT_FALSE(QFileInfo::exists(db + u".odtwarzana"_qs));
  // One arg() call fills both places, since it replaces each occurrence of %1.
  EXPECT_TRUE(NewLog().contains(u"Odtworzenie bazy danych %1 zostało przerwane w trakcie podmiany pliku - "
                                "przywrócono poprzednią bazę z pliku %1.poprzednia."_qs.arg(db)));
}

// A restore killed while it wrote its safety archive left the archive's
// working files in "Kopie": the start removes them, and only them.
TEST_F(AppStartup, TheStartRemovesTheWorkingFilesOfAKilledSafetyArchive) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  WriteList(file, {SqliteConnection(u"Baza lokalna"_qs, db)});
  TestKit::OpenSqlite(db).reset();
  const QString folder = Dir.File(u"Kopie"_qs);
  QDir().mkpath(folder);
  // The archive's name begins with the name of the database file, "baza", and that is how its
  // working files are told from those of "inna" in the same folder.
  const QString archive = folder + u"/baza_20250303_140509_przed_odtworzeniem.zip"_qs;
  // Working files come in two forms: the archive's name with ".part", and the same with a further
  // random-looking ending.
  const QStringList stale{archive + u".part"_qs, archive + u".part.Ab12Cd"_qs};
  // Another database's, and a finished archive: not the killed run's.
  const QStringList kept{folder + u"/inna_20250303_140509_przed_odtworzeniem.zip.part"_qs, archive};
  for (const QString& name : stale + kept) {
    TestKit::WriteFile(name, "PK");
    // Qt can set a file's time only while the file is open, and ReadWrite opens it without cutting
    // its content.
    QFile touched(name);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The files are dated a minute back, so they are older than the start under test, as the
    // leftovers of an earlier run would be.
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE((database = TAppStartup::ConnectDefault(file, connection, error))) << error.toStdString();
  QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
  QStringList expected;
  for (const QString& name : kept)
    expected.append(QFileInfo(name).fileName());
  // Both lists are in name order, so the comparison does not depend on the order in which the
  // files were made.
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(NewLog().contains(
      u"Usunięto pozostałe pliki robocze przerwanej kopii bazy danych w katalogu %1: "_qs.arg(folder)));
}

// A restore that finished left the old database aside, and the database
// was moved away since: the start never puts the old data under the name,
// it says the file is missing and names what is beside it.
TEST_F(AppStartup, AnOldDatabaseAsideIsNeverPutBackInSilence) {
  std::unique_ptr<TdmDatabase> database;
  TDbConnectionParams connection;
  QString error;
  QString file = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  WriteList(file, {SqliteConnection(u"Baza lokalna"_qs, db)});
  {
    // Closed at the end of the block, before the file is renamed.
    auto own = TestKit::OpenSqlite(db);
    TestKit::ExecSql(*own, u"CREATE TABLE dane (tekst TEXT)"_qs);
  }
  ASSERT_TRUE(QFile::rename(db, db + u".poprzednia"_qs));
  // Here only the ".poprzednia" file is present. In the stopped restore above a ".odtwarzana" file
  // lay beside it, and that difference decides between putting the old file back and just
  // reporting it.
  EXPECT_FALSE((database = TAppStartup::ConnectDefault(file, connection, error)));
  EXPECT_EQ(
      error,
      u"Nie można połączyć się z bazą danych \"Baza lokalna\": Nie znaleziono pliku bazy danych "_qs + db +
          u". W jego katalogu są pliki przerwanego odtworzenia bazy ("_qs + db +
          u".poprzednia) - program nie przywraca ich sam, bo nie wiadomo, czy są kompletne i aktualne."_qs);
  // Neither file was touched: the name stays free and the old database stays aside for the user to
  // decide about.
  EXPECT_FALSE(QFileInfo::exists(db));
  EXPECT_TRUE(QFileInfo::exists(db + u".poprzednia"_qs));
}

TEST_F(AppStartup, ConnectLoopWithoutTheEditorShowsTheFailureAndEnds) {
  // No editor hook is set in this test, so the dialog has nothing to offer but its one button, and
  // the loop ends after it.
  TModalScript script;
  script.Answer(dbOk);
  std::unique_ptr<TdmDatabase> database;
  QString file = Dir.File(u"lista.dat"_qs);
  TDbConnectionParams connection;
  EXPECT_FALSE((database = TAppStartup::ConnectInteractive(file, connection)));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Brak połączenia z bazą danych"_qs);
  EXPECT_TRUE(script.Dialogs()[0].Message.startsWith(u"Nie skonfigurowano połączenia z bazą danych."_qs));
  EXPECT_EQ(script.Dialogs()[0].Buttons.size(), 1);
  // Two log lines are expected: the failure as an error, and the end of the program as
  // information.
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"[BŁĄD] Nie skonfigurowano połączenia z bazą danych."_qs));
  EXPECT_TRUE(log.contains(u"[INFORMACJA] Program zamknięty - brak połączenia z bazą danych."_qs));
}

TEST_F(AppStartup, ConnectLoopOpensTheEditorUntilConnectedOrEnded) {
  const QString file = Dir.File(u"lista.dat"_qs);
  const QString db = Dir.File(u"baza.db"_qs);
  int editorRuns = 0;
  // Plays the user's two visits to the settings. The first returns false with no list written, so
  // the same question comes again; the second writes a connection and returns true, and the loop
  // connects.
  const TScopedHook editor(DbConnectionEditorHook, [&](const QString& AFileName) {
    EXPECT_EQ(AFileName, file);
    // The first visit saves nothing; the second saves a connection.
    if (++editorRuns == 2)
      WriteList(AFileName, {SqliteConnection(u"Lokalna"_qs, db)});
    return editorRuns == 2;
  });
  TModalScript script;
  // One "Yes" for each question: the list is absent at the first, and still absent after the
  // fruitless first visit.
  script.Answer(dbYes);
  script.Answer(dbYes);
  std::unique_ptr<TdmDatabase> database;
  QString listFile = file;
  TDbConnectionParams connection;
  ASSERT_TRUE((database = TAppStartup::ConnectInteractive(listFile, connection)));
  EXPECT_EQ(editorRuns, 2);
  EXPECT_EQ(connection.Name, u"Lokalna"_qs);
  EXPECT_TRUE(database->IsConnected());
  // As many questions as visits to the editor: the connection that worked asked nothing more.
  ASSERT_EQ(script.Dialogs().size(), 2);
  const TestKit::TShownDialog& question = script.Dialogs()[0];
  EXPECT_EQ(question.Kind, dkError);
  EXPECT_EQ(question.Buttons, (QStringList{u"Ustawienia połączenia"_qs, u"Zakończ program"_qs}));
  EXPECT_TRUE(
      question.Message.endsWith(u"\r\n\r\nCzy chcesz otworzyć ustawienia połączenia z bazą danych?"_qs));

  // A failing connection and "Zakończ program" end the loop.
  TDbConnectionParams broken = SqliteConnection(u"Zepsuta"_qs, Dir.File(u"brak/baza.db"_qs));
  broken.SpecificOptions.clear();
  WriteList(file, {broken});
  // Added to the same script, so the count of dialogs runs on from 2 to 3 while the editor's count
  // stays at 2.
  script.Answer(dbNo);
  EXPECT_FALSE((database = TAppStartup::ConnectInteractive(listFile, connection)));
  EXPECT_EQ(editorRuns, 2);
  ASSERT_EQ(script.Dialogs().size(), 3);
  EXPECT_TRUE(
      script.Dialogs()[2].Message.startsWith(u"Nie można połączyć się z bazą danych \"Zepsuta\": "_qs));
  EXPECT_TRUE(NewLog().contains(u"Program zamknięty - brak połączenia z bazą danych."_qs));
  EXPECT_EQ(script.Unexpected(), 0);
}

// Adds a migrated database on a bare connection, for tests that need the program's tables but not
// the start's way of connecting.
class AppStartupDb : public AppStartup {
protected:
  void SetUp() override {
    AppStartup::SetUp();
    // The base comes first, as it prepares the folder used here. Tests may open the same file
    // "program.db" a second time through TdmDatabase.
    Db = TestKit::OpenSqlite(Dir.File(u"program.db"_qs));
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().Migrate(Db.get(), error)) << error.toStdString();
  }
  // A member of the derived fixture, so it is closed before the members of the base fixture are
  // destroyed.
  std::unique_ptr<TDbConnection> Db;
};

TEST_F(AppStartupDb, WindowScaleIsStoredForTheBoundUserUntilDetached) {
  TUserRepository users(Db.get());
  // The scale is written into a user's row, so that row has to exist before the binding.
  users.EnsureDefaultAdmin();
  TUser admin;
  ASSERT_TRUE(users.FindByLogin(u"Admin"_qs, admin));

  TAppStartup::BindWindowScale(&users, admin);
  // The new scale reaches the table only through the hook set by the binding; the test calls no
  // save of its own.
  SetWindowScale(125, true);
  EXPECT_EQ(TestKit::SqlValue(*Db, u"SELECT skala_okien FROM uzytkownik WHERE login = 'Admin'"_qs).AsInt32(),
            125);
  EXPECT_TRUE(NewLog().contains(u"Użytkownik Admin zmienił wielkość okien na 125%."_qs));

  // A user that was never saved has no row to write to, so binding one clears the hook instead of
  // leaving the former user's in place.
  TAppStartup::BindWindowScale(&users, TUser());
  EXPECT_FALSE(WindowScaleSaveHook);
  // Bound again so that Detach has a hook to remove; otherwise the last check would pass on the
  // state left by the step before.
  TAppStartup::BindWindowScale(&users, admin);
  TAppStartup::Detach(nullptr);
  EXPECT_FALSE(WindowScaleSaveHook);
  // Puts the shared scale back to 100 for the tests that follow, now that no hook is left to save
  // it.
  SetWindowScale(100, false);
}

TEST_F(AppStartupDb, OneAllowedCompanyIsChosenWithoutAWindow) {
  TCompanyRepository companies(Db.get());
  SaveCompany(companies, ckRevenueRecords, u"Beta"_qs, u"beta@example.com"_qs);
  SaveCompany(companies, ckRevenueRecords, u"Alfa"_qs, u"alfa@example.com"_qs);
  // Lets one of the two companies through, which is the case where no window is needed.
  const TCompanyFilterFunc onlyAlfa = [](const TCompany& c) { return c.ShortName == u"Alfa"_qs; };

  TCompany chosen;
  // Without a repository there is nothing to choose from, and the answer is false.
  EXPECT_FALSE(
      TAppStartup::SelectCompany(nullptr, chosen, false, {}, {}, true, TestKit::StandingAdministrator()));
  ASSERT_TRUE(TAppStartup::SelectCompany(&companies, chosen, false, {}, onlyAlfa, true,
                                         TestKit::StandingAdministrator()));
  EXPECT_EQ(chosen.ShortName, u"Alfa"_qs);
  EXPECT_TRUE(NewLog().contains(u"[INFORMACJA] Wybrano firmę Alfa."_qs));

  // Several candidates, or a question asked always, are for the choice window:
  // left without a choice, then the one offered company chosen there.
  TModalScript script;
  // The first window comes from the call without a filter: both companies are listed, and Cancel
  // makes the call return false.
  script.Then([](QWidget* AModal) {
    auto* window = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Companies().size(), 2);
    window->btnCancel->click();
  });
  // The second window opens for a single company because that call passes true for asking each
  // time.
  script.Then([](QWidget* AModal) {
    auto* window = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Companies().size(), 1);
    EXPECT_FALSE(FindLayoutItem(window->btnNew)->Visible());
    window->btnSelect->click();
  });
  // A copy of a real choice, so that any change made by the cancelled call would show in the
  // comparison.
  TCompany untouched = chosen;
  EXPECT_FALSE(TAppStartup::SelectCompany(&companies, untouched, false, {}, {}, true,
                                          TestKit::StandingAdministrator()));
  EXPECT_EQ(untouched, chosen);
  TCompany asked;
  ASSERT_TRUE(TAppStartup::SelectCompany(&companies, asked, true, {}, onlyAlfa, false,
                                         TestKit::StandingAdministrator()));
  EXPECT_EQ(asked, chosen);
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(script.Unexpected(), 0);

  // A name that ends a sentence itself gets no second full stop.
  SaveCompany(companies, ckRevenueRecords, u"Gamma sp. z o.o."_qs, u"gamma@example.com"_qs);
  // The line break in the expected log text makes the check strict: with a second full stop,
  // "o.o.." would come before it and the text would not be found.
  const TCompanyFilterFunc onlyGamma = [](const TCompany& c) { return c.ShortName.startsWith(u"Gamma"_qs); };
  ASSERT_TRUE(TAppStartup::SelectCompany(&companies, chosen, false, {}, onlyGamma, true,
                                         TestKit::StandingAdministrator()));
  const QString log = NewLog();
  EXPECT_TRUE(log.contains(u"[INFORMACJA] Wybrano firmę Gamma sp. z o.o.\r\n"_qs)) << log.toStdString();
}

TEST_F(AppStartup, ReleaseConnectionsDisconnects) {
  TdmDatabase database;
  TdmDatabase station;
  ASSERT_TRUE(database.Connect(SqliteConnection(u"A"_qs, Dir.File(u"a.db"_qs))));
  ASSERT_TRUE(station.Connect(SqliteConnection(u"B"_qs, Dir.File(u"b.db"_qs))));
  // The log points at a connection that is about to close, so the release has to take it away from
  // the log as well.
  SetLogConnection(&database.Connection());
  // A hook is set here to show the difference from Detach: releasing the connections leaves the
  // saving of the window scale bound.
  const TScopedHook save(WindowScaleSaveHook, [](int) {});

  TAppStartup::ReleaseConnections(&database, &station, nullptr);
  EXPECT_FALSE(database.IsConnected());
  EXPECT_FALSE(station.IsConnected());
  EXPECT_EQ(LogSettings().LogConnection, nullptr);
  EXPECT_TRUE(WindowScaleSaveHook);
  EXPECT_TRUE(NewLog().contains(u"Zamknięto połączenia z bazą danych (odtworzenie bazy z kopii)."_qs));
}

TEST_F(AppStartupDb, TheLockOfAFileDatabaseUsesTheProgramsConnection) {
  TdmDatabase database;
  const TDbConnectionParams params = SqliteConnection(u"Plik"_qs, Dir.File(u"program.db"_qs));
  // Not connected yet, so there is no connection to build a lock on and none is returned.
  EXPECT_EQ(TAppStartup::OpenUserLock(&database, params, u"VYX_TEST"_qs).Lock, nullptr);

  ASSERT_TRUE(database.Connect(params));
  TAppUserLock made = TAppStartup::OpenUserLock(&database, params, u"VYX_TEST"_qs);
  TUserSessionLock* lock = made.Lock.get();
  ASSERT_NE(lock, nullptr);
  // A file database needs no second connection: the lock works on the program's own, and this
  // field stays null.
  EXPECT_EQ(made.StationDatabase, nullptr);
  EXPECT_FALSE(lock->SqlServer());
  EXPECT_EQ(lock->Product(), u"VYX_TEST"_qs);

  // The takeover question and the wait.
  TModalScript script;
  script.Answer(dbYes);
  // The callback is called directly, as the lock would call it, to check the wording and that
  // "Yes" comes back as true.
  EXPECT_TRUE(lock->ConfirmTakeoverFunc(u"Przejąć sesję?"_qs));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Użytkownik jest już zalogowany"_qs);
  EXPECT_EQ(script.Dialogs()[0].Message, u"Przejąć sesję?"_qs);
  EXPECT_EQ(script.Dialogs()[0].Buttons.first(), u"Wyloguj tamtą sesję"_qs);
  // Called twice because a login may wait more than once. Qt keeps override cursors on a stack,
  // and the single reset below must still leave none.
  lock->WaitProc();
  lock->WaitProc();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  TAppStartup::ResetScreenCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // A release that fails is logged and the connections still close.
  TUserRepository users(&database.Connection());
  users.EnsureDefaultAdmin();
  TUserSessionInfo holder;
  // The lock must hold a session first; with nothing to give up, the release would have no reason
  // to touch the table dropped next.
  ASSERT_TRUE(lock->Acquire(1, holder));
  TestKit::ExecSql(database.Connection(), u"DROP TABLE uzytkownik_sesja"_qs);
  TAppStartup::ReleaseConnections(&database, nullptr, lock);
  // The failed release is only logged. The connection has to close all the same, or a restore
  // could not replace the database file.
  EXPECT_FALSE(database.IsConnected());
  EXPECT_TRUE(NewLog().contains(u"[BŁĄD] Nie udało się zwolnić blokady zalogowanego użytkownika: "_qs));
}

TEST_F(AppStartup, TheLockOnSqlServerTakesASecondConnection) {
  // Takes the place of the server, so both connections below open without one.
  TestKit::TRecordingDb server;
  TDbConnectionParams params;
  params.Name = u"Serwer"_qs;
  params.Provider = u"SQL Server"_qs;
  params.Server = u"serwer"_qs;
  params.Database = u"Wastrix"_qs;
  TdmDatabase database;
  ASSERT_TRUE(database.Connect(params)) << database.LastError().toStdString();
  {
    const TAppUserLock made = TAppStartup::OpenUserLock(&database, params, u"VYX_TEST"_qs);
    ASSERT_NE(made.Lock, nullptr);
    // On SQL Server the lock gets a connection of its own beside the program's, and both are
    // returned together.
    ASSERT_NE(made.StationDatabase, nullptr);
    EXPECT_TRUE(made.StationDatabase->IsConnected());
    EXPECT_TRUE(made.Lock->SqlServer());
  }

  // Without the second connection the program goes on without a lock.
  TDbConnectionParams unreachable = params;
  // Only the second connection is made to fail: the program's own stays open, and the unknown
  // provider is met when the lock opens its own.
  unreachable.Provider = u"Brak dostawcy"_qs;
  EXPECT_EQ(TAppStartup::OpenUserLock(&database, unreachable, u"VYX_TEST"_qs).Lock, nullptr);
  EXPECT_TRUE(NewLog().contains(u"[BŁĄD] Nie udało się przygotować blokady zalogowanego użytkownika (praca "
                                u"bez niej): brak drugiego połączenia z bazą danych"_qs));
}

TEST_F(AppStartup, DetachLeavesAnotherConnectionOfTheLog) {
  TdmDatabase database;
  auto other = TestKit::OpenSqlite(Dir.File(u"inna.db"_qs));
  // The log writes to a connection other than the one being detached, and that one must stay in
  // use.
  SetLogConnection(other.get());
  TAppStartup::Detach(&database);
  EXPECT_EQ(LogSettings().LogConnection, other.get());
  // Now the log uses the very connection being detached, so it has to be cleared before that
  // database goes away.
  SetLogConnection(&database.Connection());
  TAppStartup::Detach(&database);
  EXPECT_EQ(LogSettings().LogConnection, nullptr);
}

TEST_F(AppStartup, RestartStartsTheProgramFileAndLogsAFailure) {
  // The recorded start holds the program file and, after the bar, its folder as the working
  // directory.
  EXPECT_TRUE(TAppStartup::Restart(u"Program"_qs));
  EXPECT_EQ(Started, QStringList{AppPaths::ProgramFile() + u" | "_qs + AppPaths::ProgramFolder()});
  StartSucceeds = false;
  EXPECT_FALSE(TAppStartup::Restart(u"Program"_qs));
  const QString log = NewLog();
  // The restart line is written on each try, before the outcome is known, so it is counted twice
  // while only the second try adds an error.
  EXPECT_EQ(log.count(u"[INFORMACJA] Ponowne uruchomienie programu Program."_qs), 2);
  EXPECT_TRUE(log.contains(u"[BŁĄD] Nie udało się ponownie uruchomić programu "_qs + AppPaths::ProgramFile() +
                           u"."_qs));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
