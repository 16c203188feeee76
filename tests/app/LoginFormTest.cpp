/*
 * Checks the login window as a state machine: from the credentials stage, through a forced or
 * requested password change where there is one, to a finished stage with an outcome. The window
 * reaches the outside through replaceable functions, and TScriptedLogin stands in for the password
 * check, handing out prepared answers and recording what it was asked. Tests attach the functions,
 * fill in the boxes, call or trigger an attempt, and then compare stage, outcome, status text and
 * log. Several also make sure that no password reaches the log. Scale, theme and log outlive a
 * single window, so the order of steps within a test matters.
 */
#include "LoginTestKit.h"

#include "uInstallationSettings.h"
#include "uLoginForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace WASTRIX_TEST_UNIT {

namespace {

class LoginForm : public TLoginTest {};

// InitUser comes first, so nothing it sets can overwrite the values assigned here.
TUser MakeUser(qint32 id, const QString& login, const QString& password) {
  TUser user;
  InitUser(user);
  user.Id = id;
  user.Login = login;
  user.FullName = QStringLiteral("Jan Nowak");
  SetUserPassword(user, password);
  return user;
}

// A window whose password check answers from a script: each call takes the
// next answer; an empty answer raises.
struct TScriptedLogin {
  struct TAnswer {
    TLoginResult Result = lrSuccess;
    bool Raise = false;
  };
  // Taken from the front, one per check. Logins and Passwords grow with every check, so their size
  // tells how often the window asked.
  QList<TAnswer> Answers;
  QStringList Logins;
  QStringList Passwords;
  // The account handed out on success. The script does not compare passwords: with a success
  // answer, whatever was typed logs in as user 7.
  TUser Found = MakeUser(7, QStringLiteral("jan"), QStringLiteral("stare-haslo"));

  void Attach(TfrmLogin& form) {
    // Holds a pointer to this object, so the script must stay in place while the window can still
    // log in; in return, Found and Answers can be changed after attaching.
    form.AuthenticateFunc = [this](const QString& login, const QString& password, TUser& user) {
      // Recorded before a possible throw, so a check that raises is counted too.
      Logins.append(login);
      Passwords.append(password);
      // With no answers left the check succeeds, so tests of a plain login need no list. An
      // exception comes only from an answer with Raise set.
      const TAnswer answer = Answers.isEmpty() ? TAnswer() : Answers.takeFirst();
      if (answer.Raise)
        throw EUserError(QStringLiteral("baza niedostępna"));
      // Any result but success hands back a blank user, so the window cannot take an account from
      // a failed check.
      user = answer.Result == lrSuccess ? Found : TUser();
      return answer.Result;
    };
  }
};

// Sets the texts directly, without key events, so nothing is submitted; the caller starts the
// attempt.
void Type(TfrmLogin& form, const QString& login, const QString& password) {
  form.LoginEdit()->setText(login);
  form.PasswordEdit()->setText(password);
}

} // namespace

// With no functions attached, the remembered row and the remember box are hidden and the outcome
// is pending.
TEST_F(LoginForm, StartsInTheCredentialsStageWithTheTitles) {
  TfrmLogin form;
  EXPECT_EQ(form.Stage(), lsCredentials);
  EXPECT_EQ(form.Outcome(), loPending);
  EXPECT_EQ(form.User().Id, 0);
  EXPECT_EQ(form.RemainingAttempts(), 3);
  EXPECT_EQ(form.SubtitleText()->text(), u"Zaloguj się do programu");
  EXPECT_EQ(form.CredentialsGroup()->Caption(), u"Logowanie");
  EXPECT_FALSE(form.PasswordGroup()->Visible());
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_FALSE(form.RememberCheckItem()->Visible());
  EXPECT_EQ(form.LoginEdit()->maxLength(), 50);
  EXPECT_EQ(form.PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.MainButton()->isDefault());
  EXPECT_EQ(form.ScaleCombo()->count(), 3);
  EXPECT_EQ(form.ScaleCombo()->currentText(), u"100%");
  EXPECT_EQ(form.ThemeCombo()->currentText(), u"Jasny");

  // A title of spaces counts as none, and the window falls back to its default name.
  form.SetProgramTitle(QStringLiteral("   "));
  EXPECT_EQ(form.ProgramTitle(), u"Vid Arividur");
  EXPECT_EQ(form.windowTitle(), u"Logowanie - Vid Arividur");
  form.SetProgramTitle(QStringLiteral("Wastrix"));
  EXPECT_EQ(form.windowTitle(), u"Logowanie - Wastrix");
}

TEST_F(LoginForm, TheLoginIsTrimmedAndThePasswordIsNot) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  Type(form, QStringLiteral("   "), QStringLiteral("x"));
  EXPECT_FALSE(form.TryLogin());
  EXPECT_EQ(form.StatusText(), u"Podaj login.");
  // A login of spaces is refused before the password check is asked.
  EXPECT_TRUE(script.Logins.isEmpty());

  // The spaces and the tab around the login are dropped, giving "jan", while the spaces around the
  // password are part of it and must arrive unchanged.
  Type(form, QStringLiteral("  jan \t"), QStringLiteral(" tajne hasło "));
  EXPECT_TRUE(form.TryLogin());
  EXPECT_EQ(script.Logins, QStringList{QStringLiteral("jan")});
  EXPECT_EQ(script.Passwords, QStringList{QStringLiteral(" tajne hasło ")});
  EXPECT_EQ(form.Outcome(), loSuccess);
  EXPECT_EQ(form.Stage(), lsFinished);
  EXPECT_EQ(form.User().Id, 7);
  EXPECT_EQ(form.result(), mrOk);
  const QString log = LogSinceStart();
  EXPECT_TRUE(log.contains(QStringLiteral("Zalogowano użytkownika jan."))) << log.toStdString();
  // Searches for a part of the password, so even a trimmed or cut copy in the log would be found.
  EXPECT_FALSE(log.contains(QStringLiteral("tajne")));
}

// Five attempts, three of them failures. A check that raises and an account refused by
// CheckUserFunc leave the count at 0; wrong password, inactive account and unknown login take it
// to 1, 2 and 3, and the third locks the window.
TEST_F(LoginForm, OnlyRealFailuresCountAndTheThirdLocks) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  bool refuse = true;
  // Reached only when the password was accepted, so here it runs for the second step alone. It
  // refuses through its return value and gives the reason in message.
  form.CheckUserFunc = [&](const TUser& user, QString& message) {
    EXPECT_EQ(user.Id, 7);
    message = QStringLiteral("Użytkownik jest zalogowany na innym komputerze.");
    return !refuse;
  };
  // Each row holds the scripted answer, the failure count expected afterwards and the whole status
  // text. The rows build on each other in one window, so their order matters.
  const struct {
    TScriptedLogin::TAnswer Answer;
    int Failures;
    const char16_t* Status;
  } steps[] = {
      {{lrSuccess, true}, 0, u"Nie można sprawdzić hasła: baza niedostępna"},
      {{lrSuccess, false}, 0, u"Użytkownik jest zalogowany na innym komputerze."},
      {{lrWrongPassword, false}, 1, u"Nieprawidłowy login lub hasło. Pozostało prób: 2."},
      {{lrInactive, false},
       2,
       u"Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem. Pozostało prób: 1."},
      {{lrUnknownUser, false},
       3,
       u"Przekroczono dopuszczalną liczbę prób logowania (3). Program zostanie zamknięty za 5 s."},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(QString::fromUtf16(step.Status).toStdString());
    // Replaces the list, so each attempt has exactly one answer and nothing is left over for the
    // next.
    script.Answers = {step.Answer};
    Type(form, QStringLiteral("jan"), QStringLiteral("sekret-123"));
    EXPECT_FALSE(form.TryLogin());
    EXPECT_EQ(form.FailedAttempts(), step.Failures);
    EXPECT_EQ(form.StatusText(), QString::fromUtf16(step.Status));
    EXPECT_TRUE(form.StatusIsError());
    // When the check itself failed, the typed password stays for another try; after a refusal the
    // box is emptied, also when CheckUserFunc refused.
    if (step.Answer.Raise)
      EXPECT_EQ(form.PasswordEdit()->text(), u"sekret-123");
    else
      EXPECT_TRUE(form.PasswordEdit()->text().isEmpty());
  }
  EXPECT_EQ(form.RemainingAttempts(), 0);
  EXPECT_EQ(form.Outcome(), loLocked);
  EXPECT_EQ(form.Stage(), lsFinished);
  for (QWidget* input :
       std::initializer_list<QWidget*>{form.LoginEdit(), form.PasswordEdit(), form.MainButton(),
                                       form.RememberedButton(), form.ForgetButton(), form.RememberCheck()})
    EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
  // The button is left usable as the way out, under a new caption, while the inputs are disabled.
  EXPECT_EQ(form.CancelButton()->text(), u"Zamknij");
  EXPECT_TRUE(form.CloseTimer()->isActive());
  EXPECT_EQ(form.CloseTimer()->interval(), 1000);
  // Now nothing but the lock stands in the way: the list is empty, so the script would answer with
  // success, and CheckUserFunc would agree. The size staying at 5 shows that the script was not
  // even asked.
  refuse = false;
  EXPECT_FALSE(form.TryLogin());
  EXPECT_EQ(script.Logins.size(), 5);

  // "Zamknij" closes before the countdown; the outcome stays.
  form.CancelButton()->click();
  // A locked window ends with mrAbort, not with the mrCancel of an ordinary cancel.
  EXPECT_EQ(form.result(), mrAbort);
  EXPECT_FALSE(form.CloseTimer()->isActive());
  EXPECT_EQ(form.Outcome(), loLocked);
  // Closing again must not turn the locked outcome into a cancelled one.
  form.close();
  EXPECT_EQ(form.Outcome(), loLocked);

  const QString log = LogSinceStart();
  EXPECT_TRUE(log.contains(QStringLiteral("Nieudane logowanie (login: jan, błędne hasło) - próba 1 z 3.")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("Nieudane logowanie (login: jan, konto nieaktywne) - próba 2 z 3.")));
  // For the attempt that raised, the log line says "nieznany login" in place of the typed one.
  EXPECT_TRUE(
      log.contains(QStringLiteral("Błąd podczas logowania użytkownika (nieznany login): baza niedostępna")));
  EXPECT_TRUE(log.contains(
      QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3) - program zostanie zamknięty.")));
  EXPECT_FALSE(log.contains(QStringLiteral("sekret-123")));
}

TEST_F(LoginForm, TheCountdownCountsDownAndCloses) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  // Shown, because the loop below ends when the window stops being visible.
  form.show();
  for (int i = 0; i < 3; ++i) {
    script.Answers = {{lrWrongPassword, false}};
    Type(form, QStringLiteral("jan"), QStringLiteral("zle"));
    form.TryLogin();
  }
  ASSERT_EQ(form.Outcome(), loLocked);
  // The countdown ticks once a second; 20 ms shortens the wait from about five seconds to about a
  // tenth of one without changing the number of ticks.
  form.CloseTimer()->setInterval(20);
  // Begins with the text set by the lock itself, 5 s, before the first tick.
  QStringList shown{form.StatusText()};
  // Read at every tick, after the window's own handler: a loaded machine may
  // run two ticks between two looks from outside.
  QObject::connect(form.CloseTimer(), &QTimer::timeout, &form, [&] {
    // Qt calls slots in the order they were connected, so the window has already updated its text
    // when this one runs. Equal texts are skipped, since the tick that closes the window brings no
    // new one.
    if (form.StatusText() != shown.last())
      shown.append(form.StatusText());
  });
  QElapsedTimer clock;
  clock.start();
  // Ten seconds is only a limit for a countdown that does not end; normally the closed window
  // stops the loop.
  while (form.isVisible() && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), mrAbort);
  EXPECT_EQ(form.CloseCountdown(), 0);
  EXPECT_EQ(form.Outcome(), loLocked);
  // The texts run from 5 s down to 1 s. There is none for 0: the window closes instead.
  QStringList expected;
  for (int s = 5; s >= 1; --s)
    expected.append(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (3). Program "
                                   "zostanie zamknięty za %1 s.")
                        .arg(s));
  EXPECT_EQ(shown, expected);
}

// Walks through each reason for refusing a new password, then saves one. The window must stay in
// the change stage until the save succeeds.
TEST_F(LoginForm, ANewPasswordMustDifferAndBeConfirmed) {
  // Gives the installation a known initial password, so the third refusal below has something to
  // match.
  InstallationSettings::SetValue(QString::fromLatin1(InstallationSettings::KeyInitialAdminPassword),
                                 QStringLiteral("Poczatkowe-Haslo-1"));
  TfrmLogin form;
  TScriptedLogin script;
  script.Found.MustChangePassword = true;
  script.Attach(form);
  QList<QPair<qint32, QString>> changes;
  bool failSave = true;
  form.ChangePasswordProc = [&](qint32 id, const QString& password) {
    // Throws before the list is touched, so changes holds successful saves only.
    if (failSave)
      throw EUserError(QStringLiteral("zapis nieudany"));
    changes.append({id, password});
  };
  Type(form, QStringLiteral("jan"), QStringLiteral("stare-haslo"));
  // True means that the password was accepted, not that the login is over: the stage moves to the
  // change and the outcome stays pending.
  ASSERT_TRUE(form.TryLogin());
  EXPECT_EQ(form.Stage(), lsChangePassword);
  EXPECT_EQ(form.Outcome(), loPending);
  EXPECT_FALSE(form.CredentialsGroup()->Visible());
  EXPECT_TRUE(form.PasswordGroup()->Visible());
  EXPECT_EQ(form.SubtitleText()->text(), u"Ustaw nowe hasło");
  EXPECT_EQ(form.PasswordInfo()->text(),
            u"Użytkownik Jan Nowak (jan) musi ustawić nowe hasło przed rozpoczęciem pracy.");
  EXPECT_EQ(form.MainButton()->text(), u"Zapisz");
  EXPECT_EQ(form.StatusText(), u"Wymagana zmiana hasła.");
  EXPECT_FALSE(form.StatusIsError());

  // The first three rows fail a rule of the window: repeat differs, same as the old password, same
  // as the initial one. The last passes the rules and reaches ChangePasswordProc, which throws, so
  // its message ends up in the status.
  const struct {
    const char16_t* Password;
    const char16_t* Repeat;
    const char16_t* Status;
  } refusals[] = {
      {u"nowe-haslo", u"inne-haslo", u"Powtórzone hasło różni się od hasła."},
      {u"stare-haslo", u"stare-haslo", u"Nowe hasło musi być inne niż dotychczasowe."},
      {u"Poczatkowe-Haslo-1", u"Poczatkowe-Haslo-1",
       u"Nowe hasło nie może być hasłem początkowym z pliku ustawień instalacji."},
      {u"nowe-haslo", u"nowe-haslo", u"Nie udało się zapisać hasła: zapis nieudany"},
  };
  for (const auto& r : refusals) {
    form.NewPasswordEdit()->setText(QString::fromUtf16(r.Password));
    form.RepeatPasswordEdit()->setText(QString::fromUtf16(r.Repeat));
    EXPECT_FALSE(form.TryChangePassword());
    EXPECT_EQ(form.StatusText(), QString::fromUtf16(r.Status));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.Stage(), lsChangePassword);
  }
  // No refused password got as far as being stored.
  EXPECT_TRUE(changes.isEmpty());
  failSave = false;
  EXPECT_TRUE(form.TryChangePassword());
  EXPECT_EQ(changes, (QList<QPair<qint32, QString>>{{7, QStringLiteral("nowe-haslo")}}));
  EXPECT_EQ(form.Outcome(), loSuccess);
  // The window clears the flag in its own copy of the user, while script.Found still has it set;
  // otherwise the caller would see a change still due.
  EXPECT_FALSE(form.User().MustChangePassword);
  const QString log = LogSinceStart();
  EXPECT_TRUE(log.contains(QStringLiteral("Użytkownik jan zmienił hasło przy logowaniu.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Nie udało się zmienić hasła użytkownika jan: zapis nieudany")));
  // Covers the old, the accepted and the refused passwords alike, since a refusal is also a place
  // where one could slip into the log.
  for (const char* secret : {"stare-haslo", "nowe-haslo", "inne-haslo", "Poczatkowe-Haslo-1"})
    EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}

// The login typed and ended with Enter, as a user does, and Enter pressed
// again while the password was being checked: the forced change opens with
// its own note, and the second Enter, on its empty boxes, is no attempt.
TEST_F(LoginForm, EnterOnThePasswordOpensTheForcedChangeWithItsNote) {
  // The main Enter key and the one on the numeric keypad have different key codes in Qt, so both
  // are tried.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    TfrmLogin form;
    TScriptedLogin script;
    script.Found.MustChangePassword = true;
    script.Attach(form);
    int saved = 0;
    form.ChangePasswordProc = [&](qint32, const QString&) { ++saved; };
    form.show();
    form.activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, and the key
    // presses below are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.LoginEdit(), QStringLiteral("jan"));
    form.PasswordEdit()->setFocus();
    QTest::keyClicks(form.PasswordEdit(), QStringLiteral("stare-haslo"));
    // Keypad keys arrive with their own modifier, so it is added to make the event like a real
    // one.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    // The focus is looked up afresh: the first Enter opened the change stage, so this one goes to
    // whatever has the focus now and not to the old password box.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCoreApplication::processEvents();
    // One entry means that the second Enter did not start another password check.
    EXPECT_EQ(script.Passwords, QStringList{QStringLiteral("stare-haslo")});
    EXPECT_EQ(form.Stage(), lsChangePassword);
    EXPECT_EQ(form.StatusText(), u"Wymagana zmiana hasła.");
    EXPECT_FALSE(form.StatusIsError());
    EXPECT_EQ(QApplication::focusWidget(), form.NewPasswordEdit());
    EXPECT_EQ(saved, 0);
  }
}

TEST_F(LoginForm, ChangePasswordModeHidesTheRememberedLogin) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  int checks = 0;
  // The comma counts the call and returns false. If the window asked in this mode, the login below
  // would be refused and the count would not stay 0.
  form.CheckUserFunc = [&](const TUser&, QString&) { return ++checks, false; };
  form.SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
  form.SetRememberUserProc([](const TUser&) { FAIL() << "nothing is remembered"; });
  form.SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa Lis (ewa)"));
  EXPECT_TRUE(form.RememberedGroup()->Visible());
  EXPECT_TRUE(form.RememberCheckItem()->Visible());
  EXPECT_EQ(form.RememberedButton()->text(), u"Zaloguj jako ewa");
  EXPECT_EQ(form.RememberedButton()->toolTip(), u"Logowanie bez hasła: Ewa Lis (ewa)");
  // Remembering a login also fills it in as the initial one.
  EXPECT_EQ(form.InitialLogin(), u"ewa");

  // The account is set before the mode is switched on, since the mode locks the login box.
  form.SetInitialLogin(QStringLiteral("jan"));
  form.SetChangePasswordMode(true);
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_FALSE(form.RememberCheckItem()->Visible());
  EXPECT_FALSE(form.LoginEdit()->isEnabled());
  EXPECT_EQ(form.CredentialsGroup()->Caption(), u"Obecne hasło");
  EXPECT_EQ(form.MainButton()->text(), u"Dalej");
  EXPECT_EQ(form.SubtitleText()->text(), u"Zmiana hasła - podaj obecne hasło");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zmiana hasła - ") + form.ProgramTitle());
  // The remembered function would answer with success; the mode alone has to refuse.
  EXPECT_FALSE(form.TryRememberedLogin());

  // Ticked although the box is hidden: if the window still acted on it, the function above would
  // fail the test.
  form.RememberCheck()->setChecked(true);
  form.ChangePasswordProc = [](qint32, const QString&) {};
  form.PasswordEdit()->setText(QStringLiteral("stare-haslo"));
  ASSERT_TRUE(form.TryLogin());
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(form.Stage(), lsChangePassword);
  EXPECT_EQ(form.PasswordInfo()->text(), u"Podaj nowe hasło użytkownika Jan Nowak (jan).");
  form.NewPasswordEdit()->setText(QStringLiteral("nowe"));
  form.RepeatPasswordEdit()->setText(QStringLiteral("nowe"));
  EXPECT_TRUE(form.TryChangePassword());
  EXPECT_EQ(form.Outcome(), loSuccess);
  const QString log = LogSinceStart();
  // A password change by the user is logged as a change and not as a login.
  EXPECT_FALSE(log.contains(QStringLiteral("Zalogowano użytkownika")));
  EXPECT_TRUE(log.contains(QStringLiteral("Użytkownik jan zmienił hasło.")));
}

TEST_F(LoginForm, TheRememberedLoginAndItsRejection) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  // Read by reference in the function below, so the test can turn the rejection into a success
  // later without setting a new function.
  TLoginResult answer = lrRememberExpired;
  int forgotten = 0, remembered = 0;
  form.SetRememberedAuthenticateFunc([&](TUser& user) {
    user = answer == lrSuccess ? script.Found : TUser();
    return answer;
  });
  form.SetRememberUserProc([&](const TUser&) { ++remembered; });
  form.ForgetUserProc = [&] { ++forgotten; };
  // With no display name given, the login itself still serves as the remembered name.
  form.SetRemembered(QStringLiteral("jan"), QString());
  EXPECT_EQ(form.RememberedName(), u"jan");
  // Not shown yet: the button takes no focus, the filled login leads to the password.
  EXPECT_EQ(form.InitialFocusControl(), form.PasswordEdit());

  // A rejected remembered login is forgotten at once, but it costs no attempt, because the user
  // typed nothing wrong. The login stays filled in, so only the password is needed.
  EXPECT_FALSE(form.TryRememberedLogin());
  EXPECT_EQ(forgotten, 1);
  EXPECT_EQ(form.FailedAttempts(), 0);
  EXPECT_TRUE(form.RememberedName().isEmpty());
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_EQ(form.StatusText(),
            u"Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
  EXPECT_EQ(form.InitialLogin(), u"jan");
  // With nothing remembered any more, the call returns false and does not forget a second time.
  EXPECT_FALSE(form.TryRememberedLogin());
  EXPECT_EQ(forgotten, 1);

  answer = lrSuccess;
  form.SetRemembered(QStringLiteral("jan"), QStringLiteral("Jan Nowak (jan)"));
  form.RememberCheck()->setChecked(true);
  EXPECT_TRUE(form.TryRememberedLogin());
  EXPECT_TRUE(form.UsedRemembered());
  EXPECT_EQ(form.Outcome(), loSuccess);
  // The box was ticked, yet a login that came from the remembered one does not remember the user
  // again.
  EXPECT_EQ(remembered, 0);
  EXPECT_TRUE(LogSinceStart().contains(
      QStringLiteral("Zapamiętane logowanie użytkownika jan odrzucone (wygasło albo cofnięte).")));
}

TEST_F(LoginForm, TheForgetButtonAndFailuresOfRemembering) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  form.SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
  // Both storing functions throw, to show that a failure there is logged but does not stop the
  // user: the row still goes away and the login still succeeds.
  form.ForgetUserProc = [] { throw EUserError(QStringLiteral("klucz zablokowany")); };
  form.SetRememberUserProc([](const TUser&) { throw EUserError(QStringLiteral("rejestr zajęty")); });
  form.SetRemembered(QStringLiteral("ewa"), QStringLiteral("Ewa"));
  form.ForgetButton()->click();
  EXPECT_FALSE(form.RememberedGroup()->Visible());
  EXPECT_EQ(form.StatusText(), u"Usunięto zapamiętane logowanie z tego komputera.");
  EXPECT_FALSE(form.StatusIsError());

  form.RememberCheck()->setChecked(true);
  form.PasswordEdit()->setText(QStringLiteral("haslo"));
  // Two names are in play: SetRemembered filled in "ewa", while the script answers with its user
  // jan. So the failed removal is logged for ewa and the failed remembering for jan.
  EXPECT_TRUE(form.TryLogin());
  EXPECT_EQ(form.Outcome(), loSuccess);
  const QString log = LogSinceStart();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Nie udało się usunąć zapamiętanego logowania ewa: klucz zablokowany")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("Nie udało się zapamiętać logowania użytkownika jan: rejestr zajęty")));
}

TEST_F(LoginForm, TheChosenScaleIsSavedForTheUser) {
  // Shared by both windows below, so the last check can show that the second one saved nothing.
  QList<QPair<qint32, int>> saved;
  {
    TfrmLogin form;
    TScriptedLogin script;
    script.Attach(form);
    form.SaveScaleProc = [&](qint32 id, int scale) { saved.append({id, scale}); };
    // Index 1 is 125%. The scale applies as soon as it is picked, before anyone is logged in,
    // while saving has to wait until the user is known.
    form.ScaleCombo()->setCurrentIndex(1);
    EXPECT_TRUE(form.ScaleChosen());
    EXPECT_EQ(WindowScale(), 125);
    EXPECT_EQ(FormWindowScale(&form), 125);
    Type(form, QStringLiteral("jan"), QStringLiteral("x"));
    ASSERT_TRUE(form.TryLogin());
    // The choice made in the window wins over the scale stored with the user and is copied into
    // the user handed back.
    EXPECT_EQ(form.User().WindowScale, 125);
  }
  EXPECT_EQ(saved, (QList<QPair<qint32, int>>{{7, 125}}));

  // Without a choice the user's own scale comes back.
  TfrmLogin form;
  TScriptedLogin script;
  script.Found.WindowScale = 150;
  script.Attach(form);
  form.SaveScaleProc = [&](qint32 id, int scale) { saved.append({id, scale}); };
  // The scale belongs to the program and not to the window, so the second window opens with the
  // 125% left by the first.
  EXPECT_EQ(form.ScaleCombo()->currentText(), u"125%");
  Type(form, QStringLiteral("jan"), QStringLiteral("x"));
  ASSERT_TRUE(form.TryLogin());
  EXPECT_EQ(WindowScale(), 150);
  // Still the one entry from the first window: applying the user's own 150% is no choice and is
  // not written back.
  EXPECT_EQ(saved.size(), 1);
}

TEST_F(LoginForm, TheAppearanceChoiceTakesEffectAtOnce) {
  TfrmLogin form;
  // The list is in the order of the theme values, so the value serves as the index.
  form.ThemeCombo()->setCurrentIndex(int(tmDark));
  EXPECT_EQ(ThemeMode(), tmDark);
  // ThemeMode() is the mode in force and ReadThemeMode() the one kept in the settings; the choice
  // must reach both.
  EXPECT_EQ(ReadThemeMode(), tmDark);
  EXPECT_TRUE(LogSinceStart().contains(
      QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: Ciemny).")));
  form.ShowStatus(QStringLiteral("Komunikat"), false);
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText),
            QApplication::palette().color(QPalette::WindowText));
  SetThemeMode(tmLight, false);
  // The theme was changed outside the window, and the list has to follow.
  EXPECT_EQ(form.ThemeCombo()->currentIndex(), int(tmLight));
  // The application palette is read again after the switch, so the label passes only if its plain
  // colour was renewed as well.
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText),
            QApplication::palette().color(QPalette::WindowText));
  form.ShowStatus(QStringLiteral("Błąd"), true);
  EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), ErrorTextColor());
}

// Where the focus goes depends on what is filled in: a known login leads to the password, an empty
// one to the login box, and a remembered login in a shown window to its button.
TEST_F(LoginForm, FocusAtShowing) {
  TfrmLogin form;
  form.SetInitialLogin(QStringLiteral("Admin"));
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.InitialFocusControl(), form.PasswordEdit());
  form.SetInitialLogin(QString());
  EXPECT_EQ(form.InitialFocusControl(), form.LoginEdit());
  form.SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
  form.SetRemembered(QStringLiteral("ewa"), QString());
  EXPECT_EQ(form.InitialFocusControl(), form.RememberedButton());
}

TEST_F(LoginForm, EnterRunsTheFocusedButtonAndAnEmptyPasswordIsNoAttempt) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  int remembered = 0;
  form.SetRememberedAuthenticateFunc([&](TUser&) {
    ++remembered;
    return lrRememberExpired;
  });
  form.SetRemembered(QStringLiteral("ewa"), QString());
  // The remembered button is a focus target only in a shown window.
  form.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(form.InitialFocusControl(), form.RememberedButton());
  form.RememberedButton()->setFocus();
  // The key goes to the remembered button, and that button must run although the main one is the
  // default; the empty Logins list shows that the main one did not.
  QTest::keyClick(form.RememberedButton(), Qt::Key_Return);
  EXPECT_EQ(remembered, 1);
  EXPECT_TRUE(script.Logins.isEmpty());
  EXPECT_EQ(form.FailedAttempts(), 0);

  // The login field keeps "ewa"; Enter in the empty password box, three times.
  ASSERT_EQ(form.LoginEdit()->text(), u"ewa");
  // Three is the number of failures that locks the window, so if an empty password counted, the
  // stage would no longer be the credentials stage.
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(form.PasswordEdit(), Qt::Key_Return);
  EXPECT_TRUE(script.Logins.isEmpty());
  EXPECT_EQ(form.FailedAttempts(), 0);
  EXPECT_EQ(form.Stage(), lsCredentials);
  EXPECT_EQ(form.StatusText(), u"Podaj hasło.");
  EXPECT_TRUE(form.StatusIsError());

  // With a password Enter in the box logs in through the main button.
  form.PasswordEdit()->setText(QStringLiteral("sekret-123"));
  QTest::keyClick(form.PasswordEdit(), Qt::Key_Return);
  EXPECT_EQ(script.Logins, QStringList{QStringLiteral("ewa")});
  EXPECT_EQ(form.Outcome(), loSuccess);
}

// The boxes hold a complete login, so an Enter passed on to the default button would log in and
// show up in the script.
TEST_F(LoginForm, EnterOnCancelCancels) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  Type(form, QStringLiteral("jan"), QStringLiteral("sekret-123"));
  form.show();
  QCoreApplication::processEvents();
  form.CancelButton()->setFocus();
  QTest::keyClick(form.CancelButton(), Qt::Key_Return);
  EXPECT_TRUE(script.Logins.isEmpty());
  EXPECT_EQ(form.result(), mrCancel);
}

TEST_F(LoginForm, ExecuteNeedsItsFunctions) {
  // No function is attached, so the password check is missing.
  TfrmLogin form;
  EXPECT_EQ(TestKit::RaisedMessage([&] { form.UseRepository(nullptr); }),
            "Okno logowania wymaga repozytorium użytkowników.");
  form.LoginEdit()->setText(QStringLiteral("jan"));
  // A missing check is an error in the calling code and is raised to the caller, whereas an
  // exception from the check itself becomes a status text.
  EXPECT_EQ(TestKit::RaisedMessage([&] { form.TryLogin(); }),
            "Okno logowania nie ma ustawionego sprawdzania hasła (UseRepository).");

  // Starts with id 3, so the 0 at the end shows that Execute cleared the caller's record on
  // cancel.
  TUser user = MakeUser(3, QStringLiteral("x"), QStringLiteral("y"));
  const TLoginOutcome cancelled =
      TfrmLogin::Execute(nullptr, user, QStringLiteral("Wastrix"), [](TfrmLogin& f) {
        EXPECT_EQ(f.ProgramTitle(), u"Wastrix");
        // The setup function runs before the window is modal, so the click is queued for its event
        // loop. Naming the form as context drops the timer if the form is gone by then.
        QTimer::singleShot(0, &f, [&f] { f.CancelButton()->click(); });
      });
  EXPECT_EQ(cancelled, loCancelled);
  EXPECT_EQ(user.Id, 0);
}

// Runs the change against a real user repository, so it covers the functions that the scripted
// tests replace.
TEST_F(LoginForm, ExecuteChangePasswordStoresTheNewPassword) {
  TUserDb db;
  db.NewUser(QStringLiteral("admin"), QStringLiteral("haslo-admina"), true);
  const TUser jan = db.NewUser(QStringLiteral("jan"), QStringLiteral("stare-haslo"));
  QString selector, secret;
  // Gives jan a remembered login beforehand, which the password change is expected to withdraw.
  db.Repo->CreateRememberToken(jan.Id, QStringLiteral("PC"), selector, secret);
  TestKit::TModalScript script;
  // Prepared before the blocking call below, since nothing in this function runs again until the
  // window closes.
  script.Then([](QWidget* modal) {
    auto* form = qobject_cast<TfrmLogin*>(modal);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ChangePasswordMode());
    EXPECT_EQ(form->InitialLogin(), u"jan");
    EXPECT_EQ(form->windowTitle(), u"Zmiana hasła - Wastrix");
    LoginStep(QStringLiteral("jan"), QStringLiteral("stare-haslo"), QStringLiteral("nowe-haslo"))(modal);
  });
  EXPECT_EQ(TfrmLogin::ExecuteChangePassword(db.Repo.get(), jan, QStringLiteral("Wastrix")), loSuccess);
  TUser found;
  // Logging in with the new password shows that it was stored and not just accepted by the window.
  EXPECT_EQ(db.Repo->Authenticate(QStringLiteral("jan"), QStringLiteral("nowe-haslo"), found), lrSuccess);
  // The earlier remembered login is gone, so it cannot be used to get in after the change.
  EXPECT_EQ(db.Repo->RememberTokenCount(jan.Id), 0);
}

// The remember box tells whether the login now in the box will be kept, so it follows the typing
// until the user clicks it.
TEST_F(LoginForm, TheRememberCheckShowsWhatTheWindowKeeps) {
  TfrmLogin form;
  TScriptedLogin script;
  script.Attach(form);
  QList<qint32> remembered;
  int forgotten = 0;
  form.SetRememberedAuthenticateFunc([](TUser&) { return lrSuccess; });
  form.SetRememberUserProc([&](const TUser& AUser) { remembered.append(AUser.Id); });
  form.ForgetUserProc = [&] { ++forgotten; };
  EXPECT_FALSE(form.RememberCheck()->isChecked()) << "nothing remembered yet";

  // The remembered login is typed in: it stays remembered, so the box is ticked.
  form.SetRemembered(QStringLiteral("jan"), QStringLiteral("Jan Nowak (jan)"));
  EXPECT_EQ(form.LoginEdit()->text(), u"jan");
  EXPECT_TRUE(form.RememberCheck()->isChecked());
  // Another login is not remembered by logging in.
  form.LoginEdit()->clear();
  // Typed key by key, as a user would, and the tick goes away once the text is no longer the
  // remembered login.
  QTest::keyClicks(form.LoginEdit(), QStringLiteral("ewa"));
  EXPECT_FALSE(form.RememberCheck()->isChecked());
  form.LoginEdit()->clear();
  // Upper and lower case make no difference: "JAN" is the remembered "jan", so the tick comes
  // back.
  QTest::keyClicks(form.LoginEdit(), QStringLiteral("JAN"));
  EXPECT_TRUE(form.RememberCheck()->isChecked());

  // Unticked by the user over the remembered login: it is not kept.
  form.RememberCheck()->click();
  form.PasswordEdit()->setText(QStringLiteral("stare-haslo"));
  ASSERT_TRUE(form.TryLogin());
  EXPECT_EQ(form.Outcome(), loSuccess);
  EXPECT_TRUE(remembered.isEmpty());
  // Logging in with the box cleared removes the remembered login once and stores no new one.
  EXPECT_EQ(forgotten, 1);
}

} // namespace WASTRIX_TEST_UNIT
