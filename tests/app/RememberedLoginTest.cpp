/*
 * Exercises the remembered login, which has two halves: a protected JSON record in the application
 * settings and a token in the user database. The store names its value by program and database
 * scope, so each database has its own record. TRememberedLoginSetup::Configure joins the store,
 * the repository and the login window, and has to run before the window's procedures for
 * remembering, logging in or forgetting are used. Both halves must agree for a login without a
 * password; when the record is unreadable or the token is no longer accepted, the record is
 * deleted and the user logs in with a password.
 */
#include "LoginTestKit.h"

#include "uAppSettings.h"
#include "uCrypto.h"
#include "uInstallationSettings.h"
#include "uLoginForm.h"
#include "uRememberedLogin.h"

#include <QTimer>

namespace WASTRIX_TEST_UNIT {

namespace {

class RememberedLogin : public TLoginTest {
protected:
  void SetUp() override {
    TLoginTest::SetUp();
    // The stores of this fixture share one key, so records left by an earlier test are removed
    // first.
    AppSettings::DeleteKey(QString::fromLatin1(RememberedLoginKey));
  }

  // The scope comes from the database itself, so two TUserDb objects with separate files get
  // separate values under the same key.
  TRememberedLoginStore StoreOf(const TUserDb& db) const {
    return TRememberedLoginStore::Make(QStringLiteral("Wastrix"), TRememberedLoginStore::ScopeOf(db.Db.get()),
                                       QString::fromLatin1(RememberedLoginKey));
  }
};

// The quotes and the letters outside ASCII are there to exercise the JSON escaping. The id belongs
// to no created user; saving and loading a record does not need one.
TRememberedLogin Sample() {
  TRememberedLogin r;
  r.Selector = QStringLiteral("0123456789abcdef0123456789abcdef");
  r.Secret = QString(64, QLatin1Char('a'));
  r.UserId = 4;
  r.Login = QStringLiteral("łucja");
  r.DisplayName = QStringLiteral("Łucja \"Zięba\" (łucja)");
  return r;
}

} // namespace

TEST_F(RememberedLogin, TheStoreIsNamedByProgramAndScope) {
  TUserDb db;
  const QString scope = TRememberedLoginStore::ScopeOf(db.Db.get());
  // The scope joins the provider, an empty part and the file path with bars, all in lower case.
  EXPECT_EQ(scope, QStringLiteral("sqlite||") + db.Dir.File(QStringLiteral("baza.db")).toLower());
  EXPECT_TRUE(TRememberedLoginStore::ScopeOf(nullptr).isEmpty());

  // Make trims its arguments and lowers the case of the scope: " SQLite||/Dane/Baza.db " becomes
  // sqlite||/dane/baza.db. The program name keeps its case, and the backslash that ends the key is
  // not doubled.
  const TRememberedLoginStore store =
      TRememberedLoginStore::Make(QStringLiteral(" Wastrix "), QStringLiteral(" SQLite||/Dane/Baza.db "),
                                  QStringLiteral("Software\\Vid Arividur\\ZapamietaneLogowanie\\"));
  EXPECT_EQ(store.Value.FKey, u"Software\\Vid Arividur\\ZapamietaneLogowanie\\Wastrix");
  // The value name is the first 32 of the 64 hex digits of the scope's SHA-256, so the path cannot
  // be read from it.
  const QByteArray digest = Crypto::Sha256(QByteArray("sqlite||/dane/baza.db")).toHex();
  EXPECT_EQ(store.Value.FValueName, QString::fromLatin1(digest.left(32)));
  // The entropy contains the key in lower case and the scope. Any change to this text makes the
  // records already stored unreadable.
  EXPECT_EQ(store.Value.FEntropy,
            QByteArray("VidArividur|ZapamietaneLogowanie|1|software\\vid "
                       "arividur\\zapamietanelogowanie\\wastrix|sqlite||/dane/baza.db"));
}

TEST_F(RememberedLogin, ARecordRoundTripsAsCompactJson) {
  TUserDb db;
  const TRememberedLoginStore store = StoreOf(db);
  TRememberedLogin loaded;
  EXPECT_FALSE(store.Load(loaded));
  // A record without its key data is refused with an exception, so an unusable value never gets
  // stored.
  EXPECT_EQ(TestKit::RaisedMessage([&] { store.Save(TRememberedLogin()); }),
            "Brak klucza zapamiętanego logowania.");

  const TRememberedLogin sample = Sample();
  EXPECT_EQ(RememberedLoginText(sample),
            QStringLiteral("{\"v\":1,\"selector\":\"0123456789abcdef0123456789abcdef\",\"secret\":\"") +
                QString(64, QLatin1Char('a')) +
                QStringLiteral(
                    "\",\"userId\":4,\"login\":\"\\u0142ucja\",\"name\":\"\\u0141ucja \\\"Zi\\u0119ba\\\" "
                    "(\\u0142ucja)\"}"));
  store.Save(sample);
  EXPECT_TRUE(store.Value.Exists());
  AppSettings::Reset();
  ASSERT_TRUE(store.Load(loaded));
  EXPECT_EQ(loaded.Selector, sample.Selector);
  EXPECT_EQ(loaded.Secret, sample.Secret);
  EXPECT_EQ(loaded.UserId, 4);
  EXPECT_EQ(loaded.Login, sample.Login);
  EXPECT_EQ(loaded.DisplayName, sample.DisplayName);
  // The stored bytes must not show the JSON: not even a field name can be found in them.
  EXPECT_FALSE(AppSettings::ReadBinary(store.Value.FKey, store.Value.FValueName).contains("selector"));
  store.Clear();
  EXPECT_FALSE(store.Value.Exists());
}

TEST_F(RememberedLogin, AValueThatIsNoRecordIsDeleted) {
  TUserDb db;
  const TRememberedLoginStore store = StoreOf(db);
  const QString secret = QString(64, QLatin1Char('b'));
  const QString kept =
      QStringLiteral("{\"v\":1,\"selector\":\"s\",\"secret\":\"%1\",\"userId\":\"9\"}").arg(secret);
  // In turn: another version, an empty secret, a null user, no version, an array instead of an
  // object, and text that is not JSON.
  const char* bad[] = {
      "{\"v\":2,\"selector\":\"s\",\"secret\":\"x\",\"userId\":9}",
      "{\"v\":1,\"selector\":\"s\",\"secret\":\"\",\"userId\":9}",
      "{\"v\":1,\"selector\":\"s\",\"secret\":\"x\",\"userId\":null}",
      "{\"selector\":\"s\",\"secret\":\"x\",\"userId\":9}",
      "[1]",
      "nie json",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // SaveText applies the same protection as a real record, so Load can open the value and gets
    // as far as judging its content.
    store.Value.SaveText(QString::fromUtf8(text));
    // Filled beforehand, so the check for emptiness proves that a failed Load clears the record it
    // was given.
    TRememberedLogin loaded = Sample();
    EXPECT_FALSE(store.Load(loaded));
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_FALSE(store.Value.Exists());
  }
  // Other types that convert are read.
  store.Value.SaveText(kept);
  TRememberedLogin loaded;
  ASSERT_TRUE(store.Load(loaded));
  // The text "9" is converted to the number 9, and the missing login is read as empty instead of
  // spoiling the record.
  EXPECT_EQ(loaded.UserId, 9);
  EXPECT_TRUE(loaded.Login.isEmpty());
}

TEST_F(RememberedLogin, TwoDatabasesKeepTwoValues) {
  TUserDb first, second;
  const TRememberedLoginStore a = StoreOf(first);
  const TRememberedLoginStore b = StoreOf(second);
  EXPECT_EQ(a.Value.FKey, b.Value.FKey);
  EXPECT_NE(a.Value.FValueName, b.Value.FValueName);
  TRememberedLogin one = Sample(), two = Sample();
  // Different ids tell the two records apart after loading.
  two.UserId = 5;
  a.Save(one);
  b.Save(two);
  EXPECT_EQ(AppSettings::ValueNames(a.Value.FKey).size(), 2);
  TRememberedLogin loaded;
  ASSERT_TRUE(a.Load(loaded));
  EXPECT_EQ(loaded.UserId, 4);
  ASSERT_TRUE(b.Load(loaded));
  EXPECT_EQ(loaded.UserId, 5);
  // The entropy binds the value to its scope: copied under the other name it is unreadable.
  AppSettings::WriteBinary(b.Value.FKey, b.Value.FValueName,
                           AppSettings::ReadBinary(a.Value.FKey, a.Value.FValueName));
  EXPECT_FALSE(b.Load(loaded));
  // A value that cannot be opened is deleted just like one with wrong content.
  EXPECT_FALSE(b.Value.Exists());
}

TEST_F(RememberedLogin, RememberingAgainReplacesTheOldToken) {
  TUserDb db;
  const TUser jan = db.NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  const TUser ewa = db.NewUser(QStringLiteral("ewa"), QStringLiteral("haslo-ewy"));
  const TRememberedLoginStore store = StoreOf(db);
  TfrmLogin form;
  // The station name is passed with outer spaces, which must be gone in the table read below.
  // Nothing is stored yet, so the window offers the check box but no remembered login.
  TRememberedLoginSetup::Configure(&form, db.Repo.get(), store, QStringLiteral("  Stanowisko-1 "));
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_TRUE(form.RememberCheckItem()->Visible());

  // The procedure is called directly, in place of a finished login. Each call drops the token of
  // the record stored before: jan has 1, still 1 after the second call, and 0 once ewa takes over
  // the single record.
  form.RememberUserProc()(jan);
  EXPECT_EQ(db.Repo->RememberTokenCount(jan.Id), 1);
  form.RememberUserProc()(jan);
  EXPECT_EQ(db.Repo->RememberTokenCount(jan.Id), 1);
  form.RememberUserProc()(ewa);
  EXPECT_EQ(db.Repo->RememberTokenCount(jan.Id), 0);
  EXPECT_EQ(db.Repo->RememberTokenCount(ewa.Id), 1);
  TRememberedLogin stored;
  ASSERT_TRUE(store.Load(stored));
  EXPECT_EQ(stored.UserId, ewa.Id);
  EXPECT_EQ(stored.Login, u"ewa");
  EXPECT_EQ(stored.DisplayName, u"ewa Kowalski (ewa)");
  EXPECT_EQ(
      TestKit::SqlValue(*db.Db, QStringLiteral("SELECT stanowisko FROM uzytkownik_zapamietanie")).AsText(),
      u"Stanowisko-1");

  // The next window offers it and logs in without a password.
  TfrmLogin next;
  // The station name differs from the saved one only in case, and the token is still accepted.
  TRememberedLoginSetup::Configure(&next, db.Repo.get(), store, QStringLiteral("stanowisko-1"));
  EXPECT_TRUE(next.RememberedGroup()->Visible());
  EXPECT_EQ(next.RememberedButton()->text(), u"Zaloguj jako ewa");
  EXPECT_EQ(next.InitialLogin(), u"ewa");
  ASSERT_TRUE(next.TryRememberedLogin());
  EXPECT_EQ(next.User().Id, ewa.Id);

  // "Zapomnij" takes the value and the token.
  TfrmLogin third;
  TRememberedLoginSetup::Configure(&third, db.Repo.get(), store, QStringLiteral("Stanowisko-1"));
  third.ForgetButton()->click();
  EXPECT_FALSE(store.Value.Exists());
  EXPECT_EQ(db.Repo->RememberTokenCount(ewa.Id), 0);
}

TEST_F(RememberedLogin, APasswordChangeRevokes) {
  TUserDb db;
  const TUser jan = db.NewUser(QStringLiteral("jan"), QStringLiteral("haslo-jana"));
  const TRememberedLoginStore store = StoreOf(db);
  {
    TfrmLogin form;
    TRememberedLoginSetup::Configure(&form, db.Repo.get(), store, QStringLiteral("PC"));
    form.RememberUserProc()(jan);
  }
  // This touches only the database; the record in the settings stays as it was.
  db.Repo->ChangePassword(jan.Id, QStringLiteral("nowe-haslo"));
  TfrmLogin form;
  TRememberedLoginSetup::Configure(&form, db.Repo.get(), store, QStringLiteral("PC"));
  // Configure offers whatever record it can read, so the login is still shown. The token is
  // checked only when it is tried, and the refusal then hides the offer and deletes the record.
  ASSERT_TRUE(form.RememberedGroup()->Visible());
  EXPECT_FALSE(form.TryRememberedLogin());
  EXPECT_EQ(form.StatusText(),
            u"Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_FALSE(store.Value.Exists());
  // The login name is kept after the refusal, so the user has only the password to type.
  EXPECT_EQ(form.InitialLogin(), u"jan");
}

TEST_F(RememberedLogin, AStoreThatCannotBeReadLeavesTheWindowWithoutIt) {
  TUserDb db;
  const TRememberedLoginStore store = StoreOf(db);
  store.Save(Sample());
  // The copy points at the same key and value name, but its changed entropy cannot open what the
  // first store saved.
  TRememberedLoginStore other = store;
  other.Value.FEntropy += "x";
  TfrmLogin form;
  TRememberedLoginSetup::Configure(&form, db.Repo.get(), other, QStringLiteral("PC"));
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  // The value is gone for both stores, because Configure's attempt to read it through the copy
  // deleted it.
  EXPECT_FALSE(store.Value.Exists());

  TfrmLogin without;
  // Without a repository no token could be made, so the window does not offer to remember anyone.
  TRememberedLoginSetup::Configure(&without, nullptr, store, QStringLiteral("PC"));
  EXPECT_FALSE(without.RememberCheckItem()->Visible());
  // A null form has to be accepted without a crash.
  TRememberedLoginSetup::Configure(nullptr, db.Repo.get(), store, QStringLiteral("PC"));
}

// The whole path of a first start: "Admin" with the initial password must set
// a new one, asks to be remembered, and is offered the remembered login next.
TEST_F(RememberedLogin, FirstStartThenTheRememberedLogin) {
  TUserDb db;
  ASSERT_TRUE(db.Repo->EnsureDefaultAdmin());
  const QString initial = InstallationSettings::InitialAdminPassword();
  const TRememberedLoginStore store = StoreOf(db);
  TUser user;
  const TLoginOutcome first =
      TfrmLogin::Execute(db.Repo.get(), user, QStringLiteral("Wastrix"), [&](TfrmLogin& form) {
        TRememberedLoginSetup::Configure(&form, db.Repo.get(), store, QStringLiteral("PC"));
        form.SetInitialLogin(QStringLiteral("Admin"));
        // Execute returns only when the window closes, so the steps are queued with a zero timer
        // and run once its event loop works. The form is the timer's context, so they cannot run
        // after it is destroyed.
        QTimer::singleShot(0, &form, [&form, initial] {
          form.PasswordEdit()->setText(initial);
          form.RememberCheck()->setChecked(true);
          form.MainButton()->click();
          // The right initial password does not end the login but moves the window to the next
          // stage, where the same main button confirms the new password.
          EXPECT_EQ(form.Stage(), lsChangePassword);
          form.NewPasswordEdit()->setText(QStringLiteral("Moje-nowe-haslo"));
          form.RepeatPasswordEdit()->setText(QStringLiteral("Moje-nowe-haslo"));
          form.MainButton()->click();
        });
      });
  ASSERT_EQ(first, loSuccess);
  EXPECT_EQ(user.Login, u"Admin");
  EXPECT_FALSE(user.MustChangePassword);
  // The box ticked in the first stage still counts after the password change, and the token is
  // made for the user who finally logged in.
  EXPECT_EQ(db.Repo->RememberTokenCount(user.Id), 1);

  TUser again;
  const TLoginOutcome second =
      TfrmLogin::Execute(db.Repo.get(), again, QStringLiteral("Wastrix"), [&](TfrmLogin& form) {
        TRememberedLoginSetup::Configure(&form, db.Repo.get(), store, QStringLiteral("PC"));
        QTimer::singleShot(0, &form, [&form] {
          EXPECT_EQ(form.focusWidget(), form.RememberedButton());
          // No password is typed this time; the button alone has to complete the login.
          form.RememberedButton()->click();
        });
      });
  EXPECT_EQ(second, loSuccess);
  EXPECT_EQ(again.Id, user.Id);
  // The initial password was typed and used in this run, but it must not turn up in the log.
  EXPECT_FALSE(LogSinceStart().contains(initial));
}

} // namespace WASTRIX_TEST_UNIT
