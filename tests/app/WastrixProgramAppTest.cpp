/*
 * Runs the start of the Wastrix program against files on disk and SQLite databases: database
 * choice, preparation, login, company choice, release and restart. A TModalScript answers the
 * modal windows, so its steps have to be queued before the call that opens them. Each test then
 * compares the dialogs shown, the files left behind, the log and the state of Session with what
 * the start should have produced. Run is expected to return true once a user and a company are in
 * place, and false when a step is refused or cancelled. Messages are compared as literal Polish
 * text, so rewording one in the program means changing it here too.
 */
#include "AppTestKit.h"
#include "CompanyTestKit.h"
#include "LoginTestKit.h"
#include "uScopedHook.h"

#include "uAppPaths.h"
#include "uAppSettings.h"
#include "uBdoRepository.h"
#include "uCompanyRepository.h"
#include "uDatabase.h"
#include "uDbRecording.h"
#include "uDbTestKit.h"
#include "uFileEncryption.h"
#include "uFolderKit.h"
#include "uInstallationSettings.h"
#include "uLogger.h"
#include "uModalKit.h"
#include "uProgramParameters.h"
#include "uRememberedLogin.h"
#include "uUserRepository.h"
#include "uUserSessionLock.h"
#include "uWastrixProgramApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace WASTRIX_TEST_UNIT {

namespace {

using TestKit::TModalScript;

// GoogleTest builds a new fixture object for each TEST_F, so its members do not carry over between
// tests. Within one test they do survive several runs, which is why tests that start the program
// more than once release the session in between.
class WastrixProgramApp : public TProgramRunTest {
protected:
  // The title is stored as zero-terminated UTF-16; as a QString it can be joined into the expected
  // log lines.
  static QString Title() { return QString::fromUtf16(TWastrixProgramApp::ProgramTitle); }
};

// The script follows the order of the windows on a first start: database choice, login with a
// forced password change, then creation of the first company.
TEST_F(WastrixProgramApp, FirstStartCreatesTheLocalDatabaseAndPreparesIt) {
  TModalScript script;
  // In the first choice dbYes takes the local database, dbOk the Tabulon database, dbNo the
  // connection editor, and dbCancel ends the program.
  script.Answer(dbYes);
  const QString newPassword = u"Nowe-haslo-admina"_qs;
  // With a third argument the step also sets a new password; the fresh administrator account has
  // to replace the initial one before the login completes.
  script.Then(LoginStep(u"Admin"_qs, InstallationSettings::InitialAdminPassword(), newPassword));
  script.Then(CompanyTestKit::FirstCompanyStep(u"Pierwsza"_qs, u"5260250274"_qs));
  ASSERT_TRUE(TWastrixProgramApp::Run(Session));
  // Both counters are needed: Unexpected catches a window no step was queued for, Pending a step
  // whose window never came. Zero in both means exactly the scripted windows appeared.
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(script.Pending(), 0);

  // The choice: three lines of ways, two buttons while there is neither a
  // sibling list nor a connection editor.
  const QString file = TWastrixProgramApp::DefaultDatabaseFile();
  // Three windows were handled but one is listed: Dialogs holds the message dialogs closed by
  // Answer, not the forms driven by Then. The ASSERT also protects the index on the next line.
  ASSERT_EQ(script.Dialogs().size(), 1);
  const TestKit::TShownDialog& choice = script.Dialogs()[0];
  EXPECT_EQ(choice.Kind, dkConfirmation);
  EXPECT_EQ(choice.Title, u"Baza danych programu"_qs);
  EXPECT_EQ(choice.Buttons, (QStringList{u"Baza lokalna"_qs, u"Zakończ program"_qs}));
  EXPECT_EQ(choice.Message,
            u"Program Wastrix nie ma jeszcze bazy danych. Wybierz, gdzie zapisywać ustawienia połączenia "
            u"z BDO, ewidencję opakowań i toreb:\r\n\r\n"
            u"- Baza lokalna - nowa baza na tym komputerze, bez serwera SQL (plik "_qs +
                file + u").\r\n\r\nBazę można później zmienić w oknie „Połączenia z bazą”."_qs);

  // The private database in the shared data folder, the default of the list.
  EXPECT_EQ(file, AppPaths::CommonDocumentsFolder() + u"/Vid Arividur/Wastrix/Wastrix.db"_qs);
  // Octal modes: 0600 lets only the owner read and write the file, 0700 lets only the owner enter
  // its folder. Other accounts are kept out although the parent folder is common.
  EXPECT_EQ(TestKit::FileMode(file), 0600);
  EXPECT_EQ(TestKit::FileMode(QFileInfo(file).absolutePath()), 0700);
  EXPECT_EQ(Session.ConfigFileName, TDbConnectionConfig::DefaultFileName());
  TDbConnectionConfig list;
  // The list is read back from disk, so the checks cover what was really saved and not just what
  // the session holds in memory.
  list.LoadFromFile(Session.ConfigFileName);
  TDbConnectionParams saved;
  ASSERT_TRUE(list.GetDefault(saved));
  EXPECT_EQ(saved.Name, u"Wastrix - baza lokalna"_qs);
  EXPECT_EQ(saved.Database, file);
  EXPECT_EQ(Session.ConnectionName, saved.Name);
  EXPECT_EQ(Session.ConnectionInfo, u"SQLite: "_qs + file);

  // Every module migrated, the repositories there, the administrator created.
  ASSERT_TRUE(TWastrixProgramApp::IsConnected(Session));
  // Session.Database is dereferenced here, which is why the connection check above is an ASSERT
  // and not an EXPECT.
  TDbConnection& connection = Session.Database->Connection();
  QStringList pending;
  TDbMigrator::Global().GetPending(connection, pending);
  EXPECT_TRUE(pending.isEmpty()) << pending.join(u", "_qs).toStdString();
  // An empty pending list says nothing about a module the migrator does not know. A version above
  // 0 for each program module shows that its migrations were really applied.
  for (const TProgramMigrationModule& module : ProgramMigrationModules())
    EXPECT_GT(TDbMigrator::Global().CurrentVersion(connection, QString::fromUtf16(module.Name)), 0);
  ASSERT_NE(Session.Users, nullptr);
  ASSERT_NE(Session.Parameters, nullptr);
  ASSERT_NE(Session.Companies, nullptr);
  ASSERT_NE(Session.Bdo, nullptr);
  TUser admin;
  ASSERT_TRUE(Session.Users->FindByLogin(u"Admin"_qs, admin));
  EXPECT_TRUE(admin.IsAdmin);
  // The flag is already cleared because the login step above replaced the initial password.
  EXPECT_FALSE(admin.MustChangePassword);
  EXPECT_TRUE(TWastrixProgramApp::HasUser(Session));
  EXPECT_EQ(Session.User.Id, admin.Id);
  ASSERT_NE(Session.UserLock, nullptr);
  EXPECT_EQ(Session.UserLock->Product(), u"VYX_WASTRIX"_qs);
  EXPECT_EQ(Session.StationDatabase, nullptr);
  // The administrator created the first company in the choice window.
  EXPECT_TRUE(TWastrixProgramApp::HasCompany(Session));
  EXPECT_EQ(Session.Company.ShortName, u"Pierwsza"_qs);
  EXPECT_EQ(Session.User.PermissionsCompanyId, Session.Company.Id);

  // The log: the file from the start, the table from the preparation on.
  const QString adminLine =
      u"Utworzono konto administratora Admin - hasło trzeba zmienić przy pierwszym logowaniu."_qs;
  const QString log = NewLog();
  // Each line is only searched for, so this loop proves that the entries exist, not the order they
  // were written in.
  for (const QString& line :
       {u"[INFORMACJA] Uruchomiono program "_qs + Title() + u"."_qs,
        u"[INFORMACJA] Wybrano bazę danych programu: Wastrix - baza lokalna (SQLite: "_qs + file + u")."_qs,
        u"[INFORMACJA] Połączono z bazą danych \"Wastrix - baza lokalna\" (SQLite: "_qs + file + u")."_qs,
        u"[OSTRZEŻENIE] "_qs + adminLine, u"[INFORMACJA] Wybrano firmę Pierwsza."_qs})
    EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
  // Compares addresses: the log writes through the session's own connection, so the release has to
  // detach it before that connection goes away.
  EXPECT_EQ(LogSettings().LogConnection, &connection);
  // Rows for the log table wait in a queue; without the flush the count below could run before
  // they are written.
  FlushLogQueue();
  // A second connection to the same file. It outlives ReleaseSession, so the table can still be
  // counted after the session's own connection is gone.
  auto reader = TestKit::OpenSqlite(file);
  EXPECT_EQ(TestKit::SqlValue(*reader,
                              u"SELECT COUNT(*) FROM dziennik WHERE poziom = 'OSTRZEŻENIE' AND tresc = '"_qs +
                                  adminLine + u"'"_qs)
                .AsInt32(),
            1);

  // The release takes the log off the database and clears the session.
  TWastrixProgramApp::ReleaseSession(Session);
  EXPECT_EQ(LogSettings().LogConnection, nullptr);
  EXPECT_FALSE(WindowScaleSaveHook);
  EXPECT_EQ(Session.Database, nullptr);
  EXPECT_EQ(Session.Users, nullptr);
  EXPECT_EQ(Session.Bdo, nullptr);
  EXPECT_EQ(Session.UserLock, nullptr);
  EXPECT_TRUE(Session.ConfigFileName.isEmpty());
  // The row count after the release is the baseline. One more message is logged and the count must
  // not move, for example 12 rows before and 12 after.
  const int rows = TestKit::SqlValue(*reader, u"SELECT COUNT(*) FROM dziennik"_qs).AsInt32();
  LogInfo(u"Po zwolnieniu sesji."_qs);
  // Without this flush the counts could match merely because the new row was still queued.
  FlushLogQueue();
  EXPECT_EQ(TestKit::SqlValue(*reader, u"SELECT COUNT(*) FROM dziennik"_qs).AsInt32(), rows);

  // The next start asks nothing, creates no second administrator and takes
  // the only company without a window.
  script.Then(LoginStep(u"Admin"_qs, newPassword));
  ASSERT_TRUE(TWastrixProgramApp::Run(Session));
  // The script is the same object as in the first run and keeps its dialogs, so 1 is still the
  // database choice from then; the second start added none.
  EXPECT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(Session.Company.ShortName, u"Pierwsza"_qs);
  EXPECT_EQ(Session.Users->UserCount(), 1);
  // The log text read here covers both starts, so a single occurrence means the second start did
  // not announce a new administrator.
  EXPECT_EQ(NewLog().count(adminLine), 1);
}

// Cancelling must leave neither a connection list nor a database file; with either in place the
// next start would no longer begin from a clean first choice.
TEST_F(WastrixProgramApp, EndingTheFirstChoiceEndsTheStart) {
  TModalScript script;
  script.Answer(dbCancel);
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  EXPECT_EQ(script.Dialogs().size(), 1);
  EXPECT_TRUE(NewLog().contains(u"[INFORMACJA] Program zamknięty - nie wybrano bazy danych."_qs));
  EXPECT_FALSE(QFileInfo::exists(TDbConnectionConfig::DefaultFileName()));
  EXPECT_FALSE(QFileInfo::exists(TWastrixProgramApp::DefaultDatabaseFile()));
}

TEST_F(WastrixProgramApp, TheStartRemovesWhatCrashedWritesLeftBesideItsFiles) {
  const QFileInfo list(TDbConnectionConfig::DefaultFileName());
  const QFileInfo settings(InstallationSettings::FileName());
  // The names follow the pattern of a temporary file beside its target: a leading dot, the
  // target's name, optionally ".bak", and a six-character suffix. Both the connection list and the
  // installation settings are covered.
  const QStringList left = {list.absolutePath() + u"/."_qs + list.fileName() + u".Ab12Cd"_qs,
                            list.absolutePath() + u"/."_qs + list.fileName() + u".bak.Ef34Gh"_qs,
                            settings.absolutePath() + u"/."_qs + settings.fileName() + u".Ij56Kl"_qs};
  const QString fresh = list.absolutePath() + u"/."_qs + list.fileName() + u".Mn78Op"_qs;
  for (const QString& file : left + QStringList{fresh}) {
    TestKit::WriteFile(file, QByteArray(1000, 'x'));
    // The leftovers are dated 3600 seconds back and the fresh file now. Names alone do not tell
    // them apart, so the start has to decide by age; the exact limit between the two is not fixed
    // by this test.
    const int age = file == fresh ? 0 : 3600;
    // utimensat takes the access time first and the modification time second, so both are set to
    // the same moment.
    const timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
  }
  TModalScript script;
  // Cancelling the very first window is enough, which shows that the cleaning does not depend on a
  // database being chosen.
  script.Answer(dbCancel);
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  for (const QString& file : left)
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  EXPECT_TRUE(QFileInfo::exists(fresh)); // its writer may still be at work
  QFile::remove(fresh);
}

TEST_F(WastrixProgramApp, AnUnreadableListSkipsTheChoiceAndIsReported) {
  WriteDamagedList(TDbConnectionConfig::DefaultFileName());
  // A list that exists but cannot be read counts as having a default. Otherwise the start would
  // treat it as a first run and offer the choice of a new database instead of reporting the
  // damage.
  EXPECT_TRUE(TWastrixProgramApp::HasDefaultConnection(TDbConnectionConfig::DefaultFileName()));
  TModalScript script;
  script.Answer(dbOk);
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Brak połączenia z bazą danych"_qs);
  EXPECT_TRUE(
      script.Dialogs()[0].Message.startsWith(u"Nie można odczytać pliku połączeń z bazą danych: "_qs));
  EXPECT_EQ(script.Unexpected(), 0);
}

// The installation's check reads the settings as the start does and names
// where they lie, for no list, a list with a default and a damaged list,
// and shows no window.
TEST_F(WastrixProgramApp, TheSettingsCheckNamesTheFilesAndTheDefaultConnection) {
  const QString file = TDbConnectionConfig::DefaultFileName();
  // The three values go into one arg call, which replaces all markers in a single pass; a percent
  // sign inside a path is therefore not taken for a marker.
  const QString files = u"Ustawienia instalacji: %1\nPołączenia z bazą danych: %2\nDziennik: %3\n"_qs.arg(
      InstallationSettings::FileName(), file, LogFileName());
  // Prepare puts the files into the state under test and Read is the expected result of the check.
  // Last is the end of the report when reading succeeds, but only the beginning of the part after
  // the file lines when it fails.
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
    bool Read;
    QString Last;
  } cases[] = {
      {"no list", [] {}, true, u"Połączenie domyślne: brak\n"_qs},
      {"a list with a default",
       [&] {
         // The entry is renamed so that the report must take the name from the list. Its database
         // path need not exist, because the check opens no connection.
         TDbConnectionConfig list;
         TDbConnectionParams params = TWastrixProgramApp::LocalConnectionParams(u"/dane/biuro.db"_qs);
         params.Name = u"Biuro"_qs;
         list.AddOrUpdate(params);
         list.SetDefaultName(params.Name);
         list.SaveToFile(file);
       },
       true, u"Połączenie domyślne: Biuro\n"_qs},
      {"a damaged list", [&] { WriteDamagedList(file); }, false,
       u"Nie można odczytać pliku połączeń z bazą danych: "_qs},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts without program files; a list left by the previous case would otherwise
    // change the result of the next.
    RemoveProgramFiles();
    c.Prepare();
    TModalScript script;
    TWastrixProgramSession session;
    QString report;
    EXPECT_EQ(TWastrixProgramApp::CheckSettings(session, report), c.Read);
    EXPECT_TRUE(report.startsWith(files)) << report.toStdString();
    // On failure the three file lines are cut off and only a prefix is compared, since the reason
    // that follows depends on the error.
    EXPECT_TRUE(c.Read ? report.endsWith(c.Last) : report.mid(files.size()).startsWith(c.Last))
        << report.toStdString();
    EXPECT_TRUE(script.Dialogs().isEmpty());
    EXPECT_EQ(session.Database, nullptr);
    TWastrixProgramApp::ReleaseSession(session);
  }
  // A check of the settings is no start of the program.
  EXPECT_FALSE(NewLog().contains(u"Uruchomiono program"_qs));
}

TEST_F(WastrixProgramApp, AProviderOtherThanSqlServerAndSqliteIsRefused) {
  // Records the statements sent to the Oracle provider. The list must still be empty at the end:
  // the refusal has to come before any SQL runs on a foreign database.
  TestKit::TRecordingDb oracle(u"Oracle"_qs);
  TDbConnectionParams params;
  params.Name = u"Inna"_qs;
  params.Provider = u"Oracle"_qs;
  params.Server = u"serwer"_qs;
  WriteList(TDbConnectionConfig::DefaultFileName(), {params});
  TModalScript script;
  script.Answer(dbOk);
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  const QString message = u"Program Wastrix działa na bazach SQL Server i SQLite (wybrana baza: Oracle). "
                          u"Wybierz inne połączenie w ustawieniach połączenia z bazą danych."_qs;
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Kind, dkError);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Nie można przygotować bazy danych"_qs);
  EXPECT_EQ(script.Dialogs()[0].Message, message);
  EXPECT_TRUE(NewLog().contains(u"[BŁĄD] "_qs + message));
  EXPECT_EQ(Session.Users, nullptr);
  EXPECT_TRUE(oracle.Statements().isEmpty());
}

TEST_F(WastrixProgramApp, PrepareDatabaseNeedsAConnection) {
  // Starts as true on purpose, so the check below proves that a failed call resets the output and
  // does not just leave it alone.
  bool adminCreated = true;
  QString error;
  EXPECT_FALSE(TWastrixProgramApp::PrepareDatabase(Session, adminCreated, error));
  EXPECT_FALSE(adminCreated);
  EXPECT_EQ(error, u"Brak połączenia z bazą danych."_qs);
}

TEST_F(WastrixProgramApp, LocalConnectionHasItsFourOptionLines) {
  const TDbConnectionParams params = TWastrixProgramApp::LocalConnectionParams(u"/dane/Wastrix.db"_qs);
  EXPECT_EQ(params.Name, u"Wastrix - baza lokalna"_qs);
  EXPECT_EQ(params.Provider, u"SQLite"_qs);
  EXPECT_EQ(params.Database, u"/dane/Wastrix.db"_qs);
  // The options are one string with CRLF between the lines and none after the last; the comparison
  // is exact, so their order matters too.
  EXPECT_EQ(params.SpecificOptions, u"SQLite.Direct=True\r\nSQLite.ForceCreateDatabase=True\r\n"
                                    u"SQLite.UseUnicode=True\r\nSQLite.ForeignKeys=True"_qs);
  EXPECT_TRUE(params.Server.isEmpty());
  EXPECT_TRUE(params.UserName.isEmpty());
  EXPECT_EQ(params.Port, 0);
  EXPECT_FALSE(params.WindowsAuthentication);
}

// Goes through the states of the sibling file in turn: absent, empty, damaged, and with a default
// connection. Only the last one yields an offer.
TEST_F(WastrixProgramApp, TheSiblingListIsOfferedOnlyWithADefaultConnection) {
  TDbConnectionParams found;
  EXPECT_FALSE(TWastrixProgramApp::SiblingConnection(found, Dir.Path()));

  const QString list = Dir.File(u"Tabulon_Polaczenia.dat"_qs);
  WriteList(list, {});
  EXPECT_FALSE(TWastrixProgramApp::SiblingConnection(found, Dir.Path()));

  // A damaged sibling list is treated as no offer and leaves a warning in the log, unlike the
  // program's own list, whose damage stops the start.
  WriteDamagedList(list);
  EXPECT_FALSE(TWastrixProgramApp::SiblingConnection(found, Dir.Path()));
  EXPECT_TRUE(NewLog().contains(u"[OSTRZEŻENIE] Nie można odczytać połączeń Tabulonu: "_qs));

  TDbConnectionParams books = SqliteConnection(u"Księgowość"_qs, Dir.File(u"tabulon.db"_qs));
  books.Server = u"serwer"_qs;
  WriteList(list, {books});
  ASSERT_TRUE(TWastrixProgramApp::SiblingConnection(found, Dir.Path()));
  EXPECT_EQ(found.Name, u"Księgowość"_qs);
  EXPECT_EQ(found.Database, books.Database);
}

TEST_F(WastrixProgramApp, TheTabulonChoiceReplacesAnEarlierTabulonEntry) {
  TDbConnectionParams books = SqliteConnection(u"Księgowość"_qs, Dir.File(u"tabulon.db"_qs));
  WriteList(SiblingList(), {books});
  Session.ConfigFileName = Dir.File(u"lista/Wastrix_Polaczenia.dat"_qs);
  TDbConnectionParams old = SqliteConnection(u"Tabulon"_qs, Dir.File(u"stara.db"_qs));
  TDbConnectionParams other = SqliteConnection(u"Inna"_qs, Dir.File(u"inna.db"_qs));
  QDir().mkpath(Dir.File(u"lista"_qs));
  // The list starts with "Inna" and an older "Tabulon" pointing at stara.db. The choice adds the
  // sibling's connection under the name "Tabulon", so it replaces the old entry and the count
  // stays 2 instead of growing to 3.
  WriteList(Session.ConfigFileName, {other, old});

  TModalScript script;
  script.Answer(dbOk);
  ASSERT_TRUE(TWastrixProgramApp::ChooseFirstDatabase(Session));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Buttons,
            (QStringList{u"Baza lokalna"_qs, u"Baza Tabulonu"_qs, u"Zakończ program"_qs}));
  EXPECT_TRUE(script.Dialogs()[0].Message.contains(
      u"\r\n- Baza Tabulonu - wspólna z księgowością (SQLite: "_qs + books.Database +
      u"): ci sami użytkownicy, firmy i dane BDO.\r\n"_qs));

  TDbConnectionConfig list;
  list.LoadFromFile(Session.ConfigFileName);
  EXPECT_EQ(list.Count(), 2);
  TDbConnectionParams chosen;
  ASSERT_TRUE(list.GetDefault(chosen));
  // The sibling's entry is called "Księgowość" in its own list but is stored here as "Tabulon";
  // the fixed name is what makes the replacement work.
  EXPECT_EQ(chosen.Name, u"Tabulon"_qs);
  EXPECT_EQ(chosen.Database, books.Database);
  EXPECT_TRUE(
      NewLog().contains(u"Wybrano bazę danych programu: Tabulon (SQLite: "_qs + books.Database + u")."_qs));
}

TEST_F(WastrixProgramApp, AListThatCannotBeSavedEndsTheChoice) {
  // A folder in the way of the list file.
  Session.ConfigFileName = Dir.File(u"lista.dat"_qs);
  // A directory at the list's path makes saving fail without depending on file permissions.
  QDir().mkpath(Session.ConfigFileName);
  QString error;
  EXPECT_FALSE(TWastrixProgramApp::SaveDefaultConnection(
      Session.ConfigFileName, TWastrixProgramApp::LocalConnectionParams(Dir.File(u"a.db"_qs)), error));
  EXPECT_TRUE(error.startsWith(u"Nie można zapisać pliku połączeń z bazą danych: "_qs))
      << error.toStdString();

  TModalScript script;
  // The first answer picks the local database, the second closes the error message that follows
  // the failed save.
  script.Answer(dbYes);
  script.Answer(dbOk);
  EXPECT_FALSE(TWastrixProgramApp::ChooseFirstDatabase(Session));
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[1].Title, u"Baza danych programu"_qs);
  EXPECT_EQ(script.Dialogs()[1].Kind, dkError);
  EXPECT_TRUE(script.Dialogs()[1].Message.startsWith(u"Nie można zapisać pliku połączeń z bazą danych: "_qs));
}

// A local database whose header cannot be written (a full disk) ends the
// choice with the reason and leaves no file for the next start to refuse.
TEST_F(WastrixProgramApp, ALocalDatabaseThatCannotBeMadeEndsTheChoiceAndLeavesNothing) {
  Session.ConfigFileName = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  const QString file = TWastrixProgramApp::DefaultDatabaseFile();
  // A database already at the default path would hide the failure, since the test is about
  // creating the file.
  QFile::remove(file);
  TModalScript script;
  script.Answer(dbYes);
  script.Answer(dbOk);
  {
    // Caps file size at 1024 bytes for this scope only. SQLite writes whole pages, 4096 bytes by
    // default, so creating the database fails; once the scope ends the retry below can succeed.
    const TFileSizeLimit full(1024);
    EXPECT_FALSE(TWastrixProgramApp::ChooseFirstDatabase(Session));
  }
  ASSERT_EQ(script.Dialogs().size(), 2);
  EXPECT_EQ(script.Dialogs()[1].Kind, dkError);
  EXPECT_TRUE(
      script.Dialogs()[1].Message.startsWith(u"Nie można utworzyć pliku bazy danych "_qs + file + u": "_qs))
      << script.Dialogs()[1].Message.toStdString();
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(QFileInfo::exists(Session.ConfigFileName));
  // The next start makes it.
  script.Answer(dbYes);
  EXPECT_TRUE(TWastrixProgramApp::ChooseFirstDatabase(Session));
  // The first 16 bytes of a SQLite file are this text with its terminating zero. The length is
  // given explicitly because QByteArray would otherwise stop before the zero.
  EXPECT_EQ(TestKit::ReadFile(file).left(16), QByteArray("SQLite format 3\0", 16));
}

TEST_F(WastrixProgramApp, AnotherDatabaseGoesThroughTheConnectionEditor) {
  Session.ConfigFileName = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  QStringList edited;
  // With a hook installed the choice offers the "Inna baza..." button; the scoped object takes the
  // hook away again when the test ends.
  const TScopedHook editor(DbConnectionEditorHook, [&](const QString& AFileName) {
    edited.append(AFileName);
    return false;
  });
  TModalScript script;
  script.Answer(dbNo);
  // The choice succeeds although the editor returned false and no list was written, so a true
  // result here does not mean that a default connection exists.
  EXPECT_TRUE(TWastrixProgramApp::ChooseFirstDatabase(Session));
  EXPECT_EQ(edited, QStringList{Session.ConfigFileName});
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Buttons,
            (QStringList{u"Baza lokalna"_qs, u"Inna baza..."_qs, u"Zakończ program"_qs}));
  // "Inna baza..." opens the connection list: the database icon, not the cross of a refusal.
  EXPECT_EQ(script.Dialogs()[0].Icons, (QList<TAppIcon>{aiOk, aiDatabase, aiCancel}));
  EXPECT_TRUE(script.Dialogs()[0].Message.contains(
      u"\r\n- Inna baza - okno połączeń (np. SQL Server w sieci).\r\n"_qs));
  EXPECT_FALSE(QFileInfo::exists(Session.ConfigFileName));
}

// Calls RestartIfRequested before the request, after it, and once more. Only the middle call
// starts the program, and it clears the request, so the count stays at 1.
TEST_F(WastrixProgramApp, TheRestartRunsOnlyWhenAsked) {
  TWastrixProgramApp::RestartIfRequested();
  EXPECT_TRUE(Started.isEmpty());
  TWastrixProgramApp::RequestRestart();
  EXPECT_TRUE(TWastrixProgramApp::RestartRequested());
  TWastrixProgramApp::RestartIfRequested();
  EXPECT_EQ(Started.size(), 1);
  EXPECT_FALSE(TWastrixProgramApp::RestartRequested());
  TWastrixProgramApp::RestartIfRequested();
  EXPECT_EQ(Started.size(), 1);
  EXPECT_TRUE(NewLog().contains(u"Ponowne uruchomienie programu "_qs + Title() + u"."_qs));
}

// A cold start reads the connection list in more than one step before the
// login window; the list's key is derived once.
TEST_F(WastrixProgramApp, TheStartDerivesTheKeyOfTheConnectionListOnceBeforeTheLogin) {
  Session.ConfigFileName = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  WriteList(Session.ConfigFileName, {SqliteConnection(u"Testowa"_qs, Dir.File(u"baza.db"_qs))});
  // Writing the list above already needed its key, so the remembered keys are dropped to imitate a
  // cold start.
  TFileEncryption::ForgetKeys();
  // The counter keeps running for the whole process, so the test works with the difference from
  // this value.
  const std::uint64_t before = TFileEncryption::Derivations();
  std::uint64_t atLogin = 0;
  TModalScript script;
  script.Then([&](QWidget* AModal) {
    auto* form = qobject_cast<TfrmLogin*>(AModal);
    ASSERT_NE(form, nullptr);
    // Measured while the login window is open, so derivations made later in the start cannot blur
    // the result.
    atLogin = TFileEncryption::Derivations() - before;
    form->CancelButton()->click();
  });
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(atLogin, 1u);
}

TEST_F(WastrixProgramApp, SessionOperationsFollowTheUserAndTheCompany) {
  Session.ConfigFileName = Dir.File(u"Wastrix_Polaczenia.dat"_qs);
  WriteList(Session.ConfigFileName, {SqliteConnection(u"Testowa"_qs, Dir.File(u"baza.db"_qs))});
  TModalScript script;
  // No answer for the database choice is queued: the list written above already has a default
  // connection.
  script.Then(LoginStep(u"Admin"_qs, InstallationSettings::InitialAdminPassword(), u"Nowe-haslo"_qs));
  // Leaving the company choice without a company ends the start; the
  // session stays prepared for the operations below.
  script.Then([](QWidget* AModal) {
    auto* window = qobject_cast<TfrmCompanySelect*>(AModal);
    ASSERT_NE(window, nullptr);
    window->btnCancel->click();
  });
  EXPECT_FALSE(TWastrixProgramApp::Run(Session));
  EXPECT_EQ(script.Unexpected(), 0);
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_TRUE(NewLog().contains(u"[INFORMACJA] Program zamknięty - nie wybrano firmy."_qs));
  EXPECT_TRUE(TWastrixProgramApp::HasUser(Session));
  EXPECT_TRUE(TWastrixProgramApp::UserCompanies(Session).isEmpty());

  // Saved as Zeta, then Alfa, yet expected as Alfa, then Zeta, so the list is ordered by name and
  // not by creation. The identity depends on the kind of company: 5260250274 is shown as NIP
  // 526-025-02-74, the revenue records company by its e-mail address.
  const TCompany business = SaveCompany(*Session.Companies, ckBusiness, u"Zeta"_qs, u"5260250274"_qs);
  SaveCompany(*Session.Companies, ckRevenueRecords, u"Alfa"_qs, u"alfa@example.com"_qs);

  const TUserCompanyInfos infos = TWastrixProgramApp::UserCompanies(Session);
  ASSERT_EQ(infos.size(), 2);
  EXPECT_EQ(infos[0].Name, u"Alfa"_qs);
  EXPECT_EQ(infos[0].Identity, u"alfa@example.com"_qs);
  EXPECT_EQ(infos[1].Name, u"Zeta"_qs);
  EXPECT_EQ(infos[1].Identity, u"NIP 526-025-02-74"_qs);

  // A user allowed in one of the two gets it without a window.
  TUser user;
  InitUser(user);
  user.Login = u"jan"_qs;
  user.PasswordHash = HashPassword(u"tajne hasło"_qs);
  user.CompanyIds = {business.Id};
  SetFunctionPermissions(user.Permissions, u"BDO"_qs, {upView, upReceive});
  // The user is stored before being put into the session, so the window scale saved further down
  // has a row to update.
  Session.Users->Save(user);
  Session.User = user;
  ASSERT_TRUE(TWastrixProgramApp::HasUser(Session));
  EXPECT_FALSE(TWastrixProgramApp::HasCompany(Session));
  // Without a company the context can still be built and simply carries an empty one; it is a
  // missing repository that raises, as the end of the test shows.
  EXPECT_TRUE(TWastrixProgramApp::BdoContext(Session).Company.ShortName.isEmpty());

  ASSERT_TRUE(TWastrixProgramApp::SelectCompany(Session, false, TWastrixProgramApp::StartCheck(Session)));
  EXPECT_EQ(Session.Company.Id, business.Id);
  EXPECT_EQ(Session.User.PermissionsCompanyId, business.Id);
  EXPECT_TRUE(TWastrixProgramApp::HasCompany(Session));
  const TBdoContext context = TWastrixProgramApp::BdoContext(Session);
  EXPECT_EQ(context.Repository, Session.Bdo.get());
  EXPECT_EQ(context.Company.Id, business.Id);
  EXPECT_EQ(context.UserName, u"jan"_qs);
  // The access rights come from the permissions set for BDO above: view and receive were granted,
  // edit was not.
  EXPECT_TRUE(context.Access.CanReceive());
  EXPECT_FALSE(context.Access.CanEdit());
  EXPECT_EQ(context.Transport, nullptr);

  // Binding connects scale changes to the session's user. Setting 150 with saving on must reach
  // the user's row, which is read back from the database; afterwards the scale is put back to 100.
  TWastrixProgramApp::BindWindowScale(Session);
  SetWindowScale(150, true);
  TUser stored;
  ASSERT_TRUE(Session.Users->FindById(user.Id, stored));
  EXPECT_EQ(stored.WindowScale, 150);
  SetWindowScale(100, false);

  // Unlike ReleaseSession, this drops the connection but keeps the repository objects, so Users
  // stays non-null while HasUser and IsConnected turn false.
  TWastrixProgramApp::ReleaseConnections(Session);
  EXPECT_FALSE(TWastrixProgramApp::IsConnected(Session));
  EXPECT_FALSE(TWastrixProgramApp::HasUser(Session));
  EXPECT_NE(Session.Users, nullptr);

  TWastrixProgramSession empty;
  EXPECT_EQ(TestKit::RaisedMessage([&] { TWastrixProgramApp::BdoContext(empty); }),
            "Okna BDO wymagają repozytorium BDO.");
}

// Three starts of the program: the first logs "Admin" in with the initial
// password and forces a new one, the second remembers the login on request,
// the third offers it and logs in without a password.
TEST_F(WastrixProgramApp, FirstStartThenRememberedOnRequestThenOffered) {
  // A login remembered by an earlier run would show the group of remembered logins in the first
  // window, which is expected to be hidden.
  AppSettings::DeleteKey(QString::fromLatin1(RememberedLoginKey));
  const QString password = QStringLiteral("Nowe-haslo-admina");
  {
    TModalScript first;
    first.Answer(dbYes);
    first.Then([password](QWidget* modal) {
      auto* form = qobject_cast<TfrmLogin*>(modal);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->InitialLogin(), u"Admin");
      EXPECT_EQ(form->FirstRunNote()->text(), FirstRunLoginStatus(QStringLiteral("Admin")));
      EXPECT_TRUE(form->StatusText().isEmpty());
      EXPECT_FALSE(form->RememberCheckItem()->Visible());
      EXPECT_FALSE(form->RememberedGroup()->Visible());
      // LoginStep returns a callable; it is invoked at once on the same window, after the
      // untouched form has been checked.
      LoginStep(QStringLiteral("Admin"), InstallationSettings::InitialAdminPassword(), password)(modal);
    });
    first.Then(CompanyTestKit::FirstCompanyStep(QStringLiteral("Pierwsza"), QStringLiteral("5260250274")));
    ASSERT_TRUE(TWastrixProgramApp::Run(Session));
    EXPECT_EQ(first.Unexpected(), 0);
    EXPECT_EQ(Session.User.Login, u"Admin");
    EXPECT_FALSE(Session.User.MustChangePassword);
  }
  // Ends the first run as closing the program would. What is remembered must survive outside the
  // session: the settings on this computer and the token kept for the user.
  TWastrixProgramApp::ReleaseSession(Session);

  // One script at a time: a script left alive closes the windows it did not
  // expect.
  {
    TModalScript second;
    second.Then([password](QWidget* modal) {
      auto* form = qobject_cast<TfrmLogin*>(modal);
      ASSERT_NE(form, nullptr);
      EXPECT_FALSE(form->RememberedGroup()->Visible());
      ASSERT_TRUE(form->RememberCheckItem()->Visible());
      // The box has to be ticked before the login step completes the window.
      form->RememberCheck()->setChecked(true);
      // Typed in lower case, the login still finds the account "Admin", and the log below uses the
      // stored spelling.
      LoginStep(QStringLiteral("admin"), password)(modal);
    });
    ASSERT_TRUE(TWastrixProgramApp::Run(Session));
    EXPECT_EQ(second.Unexpected(), 0);
    EXPECT_EQ(Session.Users->RememberTokenCount(Session.User.Id), 1);
  }
  TWastrixProgramApp::ReleaseSession(Session);

  TModalScript third;
  // No password is entered in this step: the button alone has to complete the login with what the
  // second run stored.
  third.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmLogin*>(modal);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->RememberedGroup()->Visible());
    EXPECT_EQ(form->RememberedButton()->text(), u"Zaloguj jako Admin");
    EXPECT_EQ(form->focusWidget(), form->RememberedButton());
    form->RememberedButton()->click();
  });
  ASSERT_TRUE(TWastrixProgramApp::Run(Session));
  EXPECT_EQ(third.Unexpected(), 0);
  EXPECT_EQ(Session.User.Login, u"Admin");
  EXPECT_EQ(Session.Company.ShortName, u"Pierwsza");

  const QString log = NewLog();
  for (const char* line : {"Zalogowano użytkownika Admin.", "Użytkownik Admin zmienił hasło przy logowaniu.",
                           "Zapamiętano logowanie użytkownika Admin na tym komputerze.",
                           "Zalogowano użytkownika Admin (zapamiętane logowanie na tym "
                           "komputerze)."})
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
  // The log covers all three starts, including the password change, and must contain neither the
  // initial password nor the new one.
  EXPECT_FALSE(log.contains(InstallationSettings::InitialAdminPassword()));
  EXPECT_FALSE(log.contains(password));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
