// The start's ways to the connection editor (the first-run "Inna baza...",
// the settings after a failed connection) with the real editor, and the offer
// to create a missing SQL Server database on a scripted server.

#include "AppTestKit.h"
#include "uDatabase.h"
#include "uDbConnectionForm.h"
#include "uDbMaintenance.h"
#include "uDbQuery.h"
#include "uDbRecording.h"
#include "uModalKit.h"
#include "uScopedHook.h"

#include <QComboBox>
#include <QScopeGuard>

namespace WASTRIX_TEST_UNIT {

using TestKit::TModalScript;

namespace {

// Fixture that hooks the program's own connection dialog into the start, so a test passes through
// the form's widgets instead of a stub that only returns true or false.
class AppStartupConnectionEditor : public TAppTest {
protected:
  // The base fixture is set up first and the hook installed last. The hook sits in an optional
  // member because it can be made only here, yet must stay in force through the whole test body.
  void SetUp() override {
    TAppTest::SetUp();
    FEditor.emplace(DbConnectionEditorHook, [](const QString& AFileName) {
      return TfrmDbConnection::Execute(AFileName, TAdministratorCheck::BeforeLogin());
    });
  }
  std::optional<TScopedHook> FEditor;

  // The editor's step: the selected connection gets the database, then
  // "Zapisz".
  static TModalScript::TStep SaveWithDatabase(const QString& ADatabase, const QString& AProvider) {
    // Both texts are captured by value: the step runs later, inside the modal loop, when the
    // temporaries passed by the caller are gone.
    return [ADatabase, AProvider](QWidget* AModal) {
      auto* form = qobject_cast<TfrmDbConnection*>(AModal);
      // A failed ASSERT leaves just this lambda, so on a wrong window nothing below is pressed and
      // the test body goes on to its own checks.
      ASSERT_NE(form, nullptr);
      // The editor is opened with the BeforeLogin check, and in that state it must not show the
      // backup button.
      EXPECT_FALSE(form->IsControlShown(form->BackupButton()));
      form->ProviderCombo()->setCurrentText(AProvider);
      form->DatabaseCombo()->setEditText(ADatabase);
      form->SaveButton()->click();
    };
  }

  // Server, database and connection name differ on purpose: the creation offer must name SRV and
  // Firma, the connection error must name "Serwer", so a mixed-up field shows in the texts.
  static TDbConnectionParams SqlServerConnection() {
    TDbConnectionParams p;
    p.Name = QStringLiteral("Serwer");
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("SRV");
    p.Database = QStringLiteral("Firma");
    p.UserName = QStringLiteral("sa");
    p.Password = QStringLiteral("tajne");
    return p;
  }
};

TEST_F(AppStartupConnectionEditor, TheStartHandsTheProgramTitleToDatabaseAdministration) {
  // The title is static state that outlives the test, so it is kept here and put back in the last
  // line.
  const QString saved = TDbMaintenance::ProgramTitle();
  TAppStartup::Initialize(QStringLiteral("Wastrix - ewidencja odpadów"));
  EXPECT_EQ(TDbMaintenance::ProgramTitle(), u"Wastrix - ewidencja odpadów");
  // The default name is built from the title: spaces and the hyphen drop out and Polish letters
  // lose their marks, so "ewidencja odpadów" ends up as "ewidencjaodpadow".
  EXPECT_EQ(TDbMaintenance::DefaultDatabaseName(), u"Wastrixewidencjaodpadow");
  TDbMaintenance::SetProgramTitle(saved);
}

TEST_F(AppStartupConnectionEditor, AFailedConnectionOpensTheEditorAndReconnectsWithTheEditedOne) {
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  const QString db = Dir.File(QStringLiteral("baza.db"));
  // The target file is made before the editor runs, so the edited connection finds a database
  // there and needs no permission to create one.
  ASSERT_EQ(CreatePrivateSqliteFile(db), 0);
  TDbConnectionParams broken =
      SqliteConnection(QStringLiteral("Lokalna"), Dir.File(QStringLiteral("brak/baza.db")));
  // With no options left the connection carries no request to create its file, and the folder
  // "brak" does not exist, so the first attempt has to fail.
  broken.SpecificOptions.clear();
  WriteList(file, {broken});

  TModalScript script;
  // The script follows the order of the windows: the question about the failed connection is
  // answered first, then the step gets the editor itself.
  script.Answer(dbYes);
  script.Then(SaveWithDatabase(db, QStringLiteral("SQLite")));
  std::unique_ptr<TdmDatabase> database;
  QString listFile = file;
  TDbConnectionParams connection;
  // The assignment yields the unique_ptr, so the check fails on null and the opened database stays
  // at hand for the lines below.
  ASSERT_TRUE((database = TAppStartup::ConnectInteractive(listFile, connection)));
  EXPECT_EQ(script.Pending(), 0);
  // Name kept and database changed show that the listed connection was edited, not a second one
  // added and used.
  EXPECT_EQ(connection.Name, u"Lokalna");
  EXPECT_EQ(connection.Database, db);
  EXPECT_TRUE(database->IsConnected());
  // Two windows were handled but one is counted: Dialogs() holds the message dialogs, not the
  // editor form.
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_EQ(script.Dialogs()[0].Title, u"Brak połączenia z bazą danych");
}

TEST_F(AppStartupConnectionEditor, OtherDatabaseAtTheFirstRunSavesThroughTheEditor) {
  TWastrixProgramSession session;
  session.ConfigFileName = Dir.File(QStringLiteral("lista.dat"));
  const QString db = Dir.File(QStringLiteral("inna.db"));
  TestKit::WriteFile(db, {});
  TModalScript script;
  // Here dbNo is the answer that leads to the editor; the check of the buttons below ties it to
  // "Inna baza...".
  script.Answer(dbNo);
  script.Then(SaveWithDatabase(db, QStringLiteral("SQLite")));
  ASSERT_TRUE(TWastrixProgramApp::ChooseFirstDatabase(session));
  ASSERT_EQ(script.Dialogs().size(), 1);
  EXPECT_TRUE(script.Dialogs()[0].Buttons.contains(u"Inna baza..."));
  // The list is read again from disk into a fresh object, so the checks prove what was saved and
  // not what the session remembers.
  TDbConnectionConfig config;
  config.LoadFromFile(session.ConfigFileName);
  TDbConnectionParams chosen;
  ASSERT_TRUE(config.GetDefault(chosen));
  EXPECT_EQ(chosen.Provider, u"SQLite");
  EXPECT_EQ(chosen.Database, db);
}

TEST_F(AppStartupConnectionEditor, AMissingSqlServerDatabaseIsOfferedForCreation) {
  TestKit::TRecordingDb server;
  // This list is the whole state of the scripted server. Both callbacks hold it by reference, so a
  // CREATE DATABASE seen by one changes what the other lets in.
  QStringList databases{QStringLiteral("master")};
  // An empty text lets the connection through. At first "master" is accepted and "Firma" refused,
  // which leaves a way to ask the server whether the database exists.
  server.ConnectRefusal = [&databases](const TDbConnectSettings& ASettings) {
    return databases.contains(ASettings.Database)
               ? QString()
               : QStringLiteral("Cannot open database \"%1\"").arg(ASettings.Database);
  };
  server.Answer = [&databases](const TestKit::TRecordedStatement& s) -> TestKit::TRecordedAnswer {
    // The count follows the list: 0 for "Firma" before the creation, 1 after it.
    if (s.Sql.startsWith(u"SELECT COUNT(*) FROM sys.databases"))
      return {{QString()}, {{databases.contains(s.Value(u"baza").AsText()) ? 1 : 0}}, 0};
    if (s.Sql.startsWith(u"CREATE DATABASE [Firma]"))
      databases.append(QStringLiteral("Firma"));
    // Statements the script does not know get an empty answer, so the rest of the start's SQL does
    // not have to be listed.
    return {};
  };
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  WriteList(file, {SqlServerConnection()});

  std::unique_ptr<TdmDatabase> database;
  QString listFile = file;
  TDbConnectionParams connection;
  {
    // "No" goes on to the connection question with the connection's error.
    TModalScript declined;
    declined.Answer(dbNo);
    declined.Answer(dbNo);
    EXPECT_FALSE((database = TAppStartup::ConnectInteractive(listFile, connection)));
    ASSERT_EQ(declined.Dialogs().size(), 2);
    const TestKit::TShownDialog& offer = declined.Dialogs()[0];
    EXPECT_EQ(offer.Title, u"Brak bazy danych");
    EXPECT_EQ(offer.Kind, dkConfirmation);
    EXPECT_EQ(offer.Message, u"Baza danych Firma nie istnieje na serwerze "
                             u"SRV.\r\n\r\nCzy utworzyć nową, "
                             u"pustą bazę danych programu?");
    EXPECT_EQ(offer.Buttons.first(), u"Utwórz bazę");
    EXPECT_TRUE(declined.Dialogs()[1].Message.startsWith(u"Nie można połączyć się z bazą danych \"Serwer\""));
    EXPECT_FALSE(databases.contains(u"Firma"));
  }

  // The second pass in full: "Firma" is refused, the count says 0, "Yes" sends CREATE DATABASE,
  // the list grows, and the next connection is accepted. That is why one dialog is enough.
  TModalScript accepted;
  accepted.Answer(dbYes);
  ASSERT_TRUE((database = TAppStartup::ConnectInteractive(listFile, connection)));
  EXPECT_EQ(accepted.Dialogs().size(), 1);
  EXPECT_TRUE(databases.contains(u"Firma"));
  EXPECT_EQ(connection.Database, u"Firma");
  EXPECT_TRUE(NewLog().contains(u"Utworzono bazę danych Firma na serwerze SRV."));
}

TEST_F(AppStartupConnectionEditor, OnlyAnAnsweredSqlServerCountsAsAMissingDatabase) {
  TestKit::TRecordingDb server;
  // Each statement is answered with 0, so the database counts as absent whenever the server can be
  // asked at all.
  server.Answer = [](const TestKit::TRecordedStatement&) -> TestKit::TRecordedAnswer {
    return {{QString()}, {{0}}, 0};
  };
  const QString file = Dir.File(QStringLiteral("lista.dat"));
  TDbConnectionParams missing;
  WriteList(file, {SqlServerConnection()});
  EXPECT_TRUE(TAppStartup::IsDatabaseMissing(file, missing));
  EXPECT_EQ(missing.Database, u"Firma");
  // A server that refuses the connection has said nothing about the database, so the result must
  // turn to false although the scripted count is still 0.
  server.ConnectError = QStringLiteral("Login failed");
  EXPECT_FALSE(TAppStartup::IsDatabaseMissing(file, missing));
  // Cleared first, so that the SQLite connection below is turned down for its provider and not for
  // the error left from the step above.
  server.ConnectError.clear();
  WriteList(file, {SqliteConnection(QStringLiteral("Lokalna"), Dir.File(QStringLiteral("x.db")))});
  EXPECT_FALSE(TAppStartup::IsDatabaseMissing(file, missing));
  // A list that cannot be read gives no connection to ask about; the answer is a plain false, not
  // an exception.
  WriteDamagedList(file);
  EXPECT_FALSE(TAppStartup::IsDatabaseMissing(file, missing));
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
