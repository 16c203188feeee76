/*
 * Tests the login step of the program's start against an SQLite file that has gone through the
 * program's migrations. The setup functions of TAppStartup return callbacks that are applied to a
 * login form; the tests then press its buttons or call its login methods and look at the form, the
 * log and the tables. Two session locks on separate connections to the same file play two
 * computers that want the same user. Users are saved before the form is used, and a lock held in
 * one step must be released before the next step can take the session.
 */
#include "LoginTestKit.h"

#include "uAppStartup.h"
#include "uAppSystem.h"
#include "uDatabase.h"
#include "uDbMigrations.h"
#include "uInstallationSettings.h"
#include "uLoginForm.h"
#include "uModalKit.h"
#include "uProgramMigrations.h"
#include "uRememberedLogin.h"
#include "uUserSessionLock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace WASTRIX_TEST_UNIT {

namespace {

// Fixture with one database file, one open connection and a user repository on it; the tests add
// the users they need.
class AppStartupLogin : public TLoginTest {
protected:
  void SetUp() override {
    TLoginTest::SetUp();
    // The key lives in the application settings, outside the test's temporary folder, so a login
    // remembered by an earlier test would otherwise show up here.
    AppSettings::DeleteKey(QString::fromLatin1(RememberedLoginKey));
    TDbConnectionParams params;
    params.Name = QStringLiteral("Test");
    params.Provider = QStringLiteral("SQLite");
    params.Database = Dir.File(QStringLiteral("baza.db"));
    // The file does not exist yet, so the connection has to be allowed to create it.
    params.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True\r\n");
    // The order is fixed: connect, register the migrations, migrate, then make the repository,
    // which works on the tables the migration creates.
    ASSERT_TRUE(Database.Connect(params)) << Database.LastError().toStdString();
    // The session lock migrates its own module through the program's migrator.
    RegisterProgramMigrations(TDbMigrator::Global());
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().Migrate(&Database.Connection(), error)) << error.toStdString();
    Users = std::make_unique<TUserRepository>(&Database.Connection());
  }

  // Returns the same object that went through Save, because the tests compare its Id with the
  // logged-in user and put it into SQL.
  TUser NewUser(const QString& login, const QString& password) {
    TUser user;
    InitUser(user);
    user.Login = login;
    SetUserPassword(user, password);
    Users->Save(user);
    return user;
  }

  // The store the start-up uses for this database.
  TRememberedLoginStore Store() {
    // The store is found by the program name, the scope of this database and the settings key. A
    // test that changed one of them would look into a different store than the start-up does.
    return TRememberedLoginStore::Make(QStringLiteral("Wastrix"),
                                       TRememberedLoginStore::ScopeOf(&Database.Connection()),
                                       QString::fromLatin1(RememberedLoginKey));
  }

  // The shown labels of the window whose text holds AText.
  static QList<QLabel*> LabelsSaying(const QWidget& AForm, const QString& AText) {
    // Qt reports a label as visible only while its window is shown, so the form needs show()
    // before this search can find anything.
    QList<QLabel*> found;
    for (QLabel* label : AForm.findChildren<QLabel*>())
      if (label->isVisible() && label->text().contains(AText))
        found.append(label);
    return found;
  }

  // Members go away in reverse order: first the repository, then the connection it uses, and the
  // folder last, when the database file is no longer open.
  TTempDir Dir;
  TdmDatabase Database;
  std::unique_ptr<TUserRepository> Users;
};

} // namespace

TEST_F(AppStartupLogin, FirstRunFillsInAdminAndOffersNoRememberedLogin) {
  // A login is remembered before the first-run form is built; otherwise the hidden remembered
  // group would prove nothing.
  const TUser jan = NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  {
    TfrmLogin form;
    // The setup returns a function, called at once on the form, and that call gives the form the
    // RememberUserProc used on the next line.
    TAppStartup::RememberedLoginSetup(Users.get(), &Database, QStringLiteral("Wastrix"))(form);
    form.RememberUserProc()(jan);
  }
  ASSERT_TRUE(Store().Value.Exists());

  TfrmLogin first;
  // The null is the session lock and the closing true marks the first run. That is why both
  // RememberUserProc and CheckUserFunc are expected to be empty below.
  TAppStartup::LoginSetup(Users.get(), &Database, QStringLiteral("Wastrix"), nullptr, true)(first);
  EXPECT_EQ(first.InitialLogin(), u"Admin");
  const QString note = FirstRunLoginStatus(QStringLiteral("Admin"));
  first.show();
  ASSERT_EQ(LabelsSaying(first, note).size(), 1);
  // The note must name the settings file, as it tells the user where to find the password.
  EXPECT_TRUE(note.contains(InstallationSettings::FileName()));
  EXPECT_FALSE(note.contains(QStringLiteral("dokumentacji")));
  EXPECT_FALSE(first.StatusIsError());
  EXPECT_FALSE(first.RememberedGroup()->Visible());
  EXPECT_FALSE(first.RememberUserProc());
  EXPECT_FALSE(first.CheckUserFunc);
  // The note stays beside the slips and refusals of the login, for it says
  // where the password is: on its own, in the plain text colour, under the
  // error in the error colour.
  first.UseRepository(Users.get());
  const QColor plain = QApplication::palette().color(QPalette::WindowText);
  // Called after each refused try: the error belongs in the status label in the error colour,
  // while exactly one other visible label still shows the whole note in the window's text colour.
  const auto expectNoteBeside = [&](const QString& AError) {
    EXPECT_EQ(first.StatusText(), AError);
    EXPECT_TRUE(first.StatusIsError());
    EXPECT_EQ(first.StatusLabel()->palette().color(QPalette::WindowText), ErrorTextColor());
    const QList<QLabel*> notes = LabelsSaying(first, note);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->text(), note);
    EXPECT_EQ(notes[0]->palette().color(QPalette::WindowText), plain);
  };
  // The login is filled in but the password is empty, so this press is refused before any password
  // is compared.
  QTest::mouseClick(first.MainButton(), Qt::LeftButton);
  expectNoteBeside(QStringLiteral("Podaj hasło."));
  QTest::keyClicks(first.PasswordEdit(), QStringLiteral("zle-haslo"));
  // The message says 2 tries are left out of 3, so the press with the empty password was not
  // counted as an attempt.
  QTest::mouseClick(first.MainButton(), Qt::LeftButton);
  expectNoteBeside(QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 2."));

  TfrmLogin later;
  // The same call with false for the first run: the login remembered above was only held back, not
  // deleted, and is offered again.
  TAppStartup::LoginSetup(Users.get(), &Database, QStringLiteral("Wastrix"), nullptr, false)(later);
  EXPECT_TRUE(later.RememberedGroup()->Visible());
  EXPECT_EQ(later.InitialLogin(), u"jan");
  ASSERT_TRUE(later.TryRememberedLogin());
  EXPECT_EQ(later.User().Id, jan.Id);
  // The remembered login is stored with the name of the computer it was made on.
  EXPECT_EQ(TestKit::SqlValue(Database.Connection(),
                              QStringLiteral("SELECT stanowisko FROM uzytkownik_zapamietanie"))
                .AsText(),
            AppSystem::ComputerName());

  // Without a repository or a database there is nothing to remember a login in, so an empty
  // function comes back instead of one that would fail when called.
  EXPECT_FALSE(TAppStartup::RememberedLoginSetup(nullptr, &Database, QStringLiteral("Wastrix")));
  EXPECT_FALSE(TAppStartup::RememberedLoginSetup(Users.get(), nullptr, QStringLiteral("Wastrix")));
}

TEST_F(AppStartupLogin, TheUserCheckGoesThroughTheSessionLock) {
  // No lock means no check: the result is an empty function, which the form can test for.
  EXPECT_FALSE(TAppStartup::UserCheck(nullptr));
  const TUser jan = NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  // Another program on the same database.
  const auto other = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
  // Both locks use the same product key and differ in the computer name; the session would not be
  // contested if the keys differed.
  TUserSessionLock elsewhere(other.get(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("KOMPUTER-A"));
  TUserSessionLock here(&Database.Connection(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("KOMPUTER-B"));
  QStringList questions;
  // Stands in for the takeover dialog: it records the question and answers no, so the session
  // stays with the other computer.
  here.ConfirmTakeoverFunc = [&](const QString& question) {
    questions.append(question);
    return false;
  };
  QString message;
  // The other computer takes the session before the form logs in; this order makes the conflict.
  ASSERT_TRUE(elsewhere.CheckLogin(jan, message)) << message.toStdString();

  TfrmLogin form;
  form.UseRepository(Users.get());
  TAppStartup::LoginSetup(Users.get(), &Database, QStringLiteral("Wastrix"), &here, false)(form);
  ASSERT_TRUE(form.CheckUserFunc);
  form.LoginEdit()->setText(QStringLiteral("jan"));
  form.PasswordEdit()->setText(QStringLiteral("haslo-jana"));
  // A wait cursor is set beforehand to show that the login clears it; overrideCursor() gives null
  // only when no override is left.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  EXPECT_FALSE(form.TryLogin());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(questions.size(), 1);
  // The password was right and only the lock said no, so the refusal must not use up one of the
  // allowed attempts.
  EXPECT_EQ(form.FailedAttempts(), 0);
  EXPECT_FALSE(form.StatusText().isEmpty());
  EXPECT_TRUE(form.StatusIsError());
  // A user id of 0 means that this lock holds no session after the refusal.
  EXPECT_EQ(here.UserId(), 0);

  elsewhere.Release();
  // The password is set again so that the second try does not depend on what the refused one left
  // in the field.
  form.PasswordEdit()->setText(QStringLiteral("haslo-jana"));
  EXPECT_TRUE(form.TryLogin());
  EXPECT_EQ(here.UserId(), jan.Id);
}

TEST_F(AppStartupLogin, ACancelAndALockOutEndTheProgramWithTheirLines) {
  NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  TUser user;
  {
    TestKit::TModalScript script;
    script.Then([](QWidget* modal) {
      auto* form = qobject_cast<TfrmLogin*>(modal);
      ASSERT_NE(form, nullptr);
      // The window title comes from the program title argument; the shorter name in the next
      // argument does not appear in it.
      EXPECT_EQ(form->windowTitle(), u"Logowanie - Wastrix - ewidencja odpadów");
      form->CancelButton()->click();
    });
    EXPECT_FALSE(TAppStartup::Login(Users.get(), &Database, QStringLiteral("Wastrix - ewidencja odpadów"),
                                    QStringLiteral("Wastrix"), nullptr, false, user));
    EXPECT_EQ(script.Pending(), 0);
  }
  EXPECT_TRUE(LogSinceStart().contains(QStringLiteral("Program zamknięty - logowanie anulowane.")));
  {
    TestKit::TModalScript script;
    script.Then([](QWidget* modal) {
      auto* form = qobject_cast<TfrmLogin*>(modal);
      ASSERT_NE(form, nullptr);
      // Three wrong passwords use up the limit of three.
      for (int i = 0; i < 3; ++i) {
        form->LoginEdit()->setText(QStringLiteral("jan"));
        form->PasswordEdit()->setText(QStringLiteral("zle"));
        form->MainButton()->click();
      }
      // Cancel is pressed after the third failure, and the log must still give the exceeded
      // attempts as the reason for the end.
      form->CancelButton()->click();
    });
    EXPECT_FALSE(TAppStartup::Login(Users.get(), &Database, QStringLiteral("Wastrix"),
                                    QStringLiteral("Wastrix"), nullptr, false, user));
  }
  EXPECT_TRUE(LogSinceStart().contains(
      QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania.")));

  // After both refusals a correct login passes and fills in the user, so neither the cancel nor
  // the used-up attempts carry over to a new window.
  TestKit::TModalScript script;
  script.Then(LoginStep(QStringLiteral("jan"), QStringLiteral("haslo-jana")));
  EXPECT_TRUE(TAppStartup::Login(Users.get(), &Database, QStringLiteral("Wastrix"), QStringLiteral("Wastrix"),
                                 nullptr, false, user));
  EXPECT_EQ(user.Login, u"jan");
}

TEST_F(AppStartupLogin, AFailedLoginNamesOnlyTheLoginsOfUsers) {
  NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  // The log table has to exist before the log is pointed at the database, or the counts at the end
  // would have nothing to read.
  ASSERT_TRUE(TableExists(Database.Connection(), QStringLiteral("dziennik")));
  SetLogConnection(&Database.Connection());
  TfrmLogin form;
  form.UseRepository(Users.get());
  // A password typed into the login field, then a wrong password of a user.
  const QString typed = QStringLiteral("Tajne-Haslo-Jana-77");
  // The typed text matches no login. It may be a password put in the wrong field, so the log may
  // say only that the login is unknown.
  form.LoginEdit()->setText(typed);
  form.PasswordEdit()->setText(QStringLiteral("x"));
  EXPECT_FALSE(form.TryLogin());
  form.LoginEdit()->setText(QStringLiteral("jan"));
  form.PasswordEdit()->setText(QStringLiteral("zle"));
  EXPECT_FALSE(form.TryLogin());
  // Log lines wait in a queue. They are written out while the connection is still set, and the
  // connection is taken away from the log before the tables are checked.
  FlushLogQueue();
  SetLogConnection(nullptr);

  const QString log = LogSinceStart();
  EXPECT_FALSE(log.contains(typed)) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Nieudane logowanie (nieznany login) - próba 1 z 3.")))
      << log.toStdString();
  // The login is named here because it belongs to a user, and the number 2 shows that the unknown
  // login counted as the first attempt.
  EXPECT_TRUE(log.contains(QStringLiteral("Nieudane logowanie (login: jan, błędne hasło) - próba 2 z 3.")));
  EXPECT_EQ(TestKit::SqlValue(Database.Connection(),
                              QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc LIKE '%Tajne%'"))
                .AsInt32(),
            0);
  // The counterpart of the zero above: one matching row proves that the log did reach the table,
  // so the zero does not come from an empty table.
  EXPECT_EQ(TestKit::SqlValue(Database.Connection(),
                              QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc LIKE "
                                             "'%(nieznany login)%'"))
                .AsInt32(),
            1);
}

// The lock's question answered "Nie" refuses the login: the user's last login
// stays as it was, by password and by the remembered login alike; the login
// that goes through stamps it.
TEST_F(AppStartupLogin, ALoginRefusedAtTheLockQuestionLeavesTheLastLogin) {
  const TUser jan = NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  // Reads the stamp straight from the user's row, not from a user object that might hold an older
  // value.
  const QString lastLogin =
      QStringLiteral("SELECT data_ostatniego_logowania FROM uzytkownik WHERE id = %1").arg(jan.Id);
  const auto other = TestKit::OpenSqlite(Dir.File(QStringLiteral("baza.db")));
  TUserSessionLock elsewhere(other.get(), QStringLiteral("VYX_WASTRIX"), QStringLiteral("KOMPUTER-A"));
  TAppUserLock here =
      TAppStartup::OpenUserLock(&Database, TDbConnectionParams(), QStringLiteral("VYX_WASTRIX"));
  ASSERT_NE(here.Lock, nullptr);
  // Four logins in all: by password and by the remembered login, each first refused and then let
  // through.
  for (const bool remembered : {false, true}) {
    SCOPED_TRACE(remembered ? "remembered" : "password");
    // Emptied on each pass, so that a value found later can come only from the login under test.
    TestKit::ExecSql(Database.Connection(),
                     QStringLiteral("UPDATE uzytkownik SET data_ostatniego_logowania = NULL"));
    if (remembered) {
      TfrmLogin form;
      TAppStartup::RememberedLoginSetup(Users.get(), &Database, QStringLiteral("Wastrix"))(form);
      form.RememberUserProc()(jan);
    }
    QString message;
    // The other computer can take the session on both passes because the accepted login at the end
    // of the first one releases this program's lock.
    ASSERT_TRUE(elsewhere.CheckLogin(jan, message)) << message.toStdString();
    // Held on the other computer and refused there; then let go of.
    for (const bool held : {true, false}) {
      SCOPED_TRACE(held ? "refused" : "through");
      TUser user;
      TestKit::TModalScript script;
      script.Then([&](QWidget* AModal) {
        auto* form = qobject_cast<TfrmLogin*>(AModal);
        ASSERT_NE(form, nullptr);
        // The answer is queued only for the refused case; in the other no question comes, and the
        // answer would stay pending and fail the check below.
        if (held)
          script.Answer(dbNo);
        // Pressed after this step, so that the script answers the question.
        QTimer::singleShot(0, form, [&, form] {
          if (remembered) {
            ASSERT_TRUE(form->RememberedButton()->isVisible());
            QTest::mouseClick(form->RememberedButton(), Qt::LeftButton);
          } else {
            QTest::keyClicks(form->LoginEdit(), QStringLiteral("jan"));
            QTest::keyClicks(form->PasswordEdit(), QStringLiteral("haslo-jana"));
            QTest::mouseClick(form->MainButton(), Qt::LeftButton);
          }
          // A refusal leaves the window open with an error, so Cancel has to end the dialog. An
          // accepted login closes it by itself.
          if (held) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->StatusIsError());
            form->CancelButton()->click();
          }
        });
      });
      const TLoginOutcome outcome =
          TAppStartup::LoginDialog(Users.get(), &Database, QStringLiteral("Wastrix"),
                                   QStringLiteral("Wastrix"), here.Lock.get(), false, user);
      EXPECT_EQ(script.Pending(), 0);
      EXPECT_EQ(script.Unexpected(), 0);
      // Read after the dialog has ended, when any stamp the login makes is already in the table.
      const TDbValue stamped = TestKit::SqlValue(Database.Connection(), lastLogin);
      if (held) {
        ASSERT_EQ(script.Dialogs().size(), 1);
        EXPECT_EQ(script.Dialogs()[0].Title, u"Użytkownik jest już zalogowany");
        EXPECT_EQ(outcome, loCancelled);
        EXPECT_TRUE(stamped.IsNull()) << stamped.AsText().toStdString();
        // Releasing here is what turns the next pass of the inner loop into a login without a
        // conflict.
        elsewhere.Release();
      } else {
        EXPECT_TRUE(script.Dialogs().isEmpty());
        ASSERT_EQ(outcome, loSuccess);
        EXPECT_FALSE(stamped.IsNull());
        // The time has to reach the returned user as well as the row.
        EXPECT_TRUE(user.LastLoginAt.isValid());
        here.Lock->Release();
      }
    }
  }
}

} // namespace WASTRIX_TEST_UNIT
