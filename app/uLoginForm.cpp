/*
 * Runs the login window as a small state machine: the credentials page, then, where needed, the
 * new password page, then finished. TryLogin and TryRememberedLogin both fill FUser, stamp the
 * login time and go on either to EnterPasswordStage or to Finish. Finish applies the window scale,
 * stores the remembered login and closes the dialog. Work outside the window goes through
 * replaceable function hooks, which UseRepository binds to a repository and which must be set
 * before the step that needs them. FStage decides which step may run, and FOutcome holds the
 * result that Execute hands to the caller.
 */
#include "uLoginForm.h"

#include "uAppFormFit.h"
#include "uAppFormHeader.h"
#include "uAppScale.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uInstallationSettings.h"
#include "uLogger.h"

#include <QApplication>
#include <QDir>
#include <QShowEvent>
#include <QSignalBlocker>

#include <memory>

namespace {

// Header title used whenever SetProgramTitle is given a blank text, so the header never stands
// empty.
const QString MakerTitle = QStringLiteral("Vid Arividur");
const QString LoginSubtitle = QStringLiteral("Zaloguj się do programu");
const QString ChangeSubtitle = QStringLiteral("Zmiana hasła - podaj obecne hasło");

// The sizes of the 100 % design.
constexpr int LoginClientWidth = 540;
constexpr int LoginClientHeight = 300;
constexpr int ScaleComboWidth = 80;
constexpr int ThemeComboWidth = 130;

// Logged in place of a login that names no user.
const QString UnknownLogin = QStringLiteral("(nieznany login)");

// Reason text for the log alone; the user is shown LoginResultMessage instead.
QString FailureReason(TLoginResult result) {
  switch (result) {
  case lrUnknownUser: return QStringLiteral("nieznany login");
  case lrWrongPassword: return QStringLiteral("błędne hasło");
  case lrInactive: return QStringLiteral("konto nieaktywne");
  default: return {};
  }
}

// The installation's initial administrator password; empty when there is
// none or the settings cannot be read (the check is then left out).
QString InitialAdminPassword() {
  try {
    return InstallationSettings::RawValue(QString::fromLatin1(InstallationSettings::KeyInitialAdminPassword));
  } catch (const EAppError&) {
    return {};
  }
}

// The note the password page opens with.
const QString PasswordStageNote = QStringLiteral("Wymagana zmiana hasła.");

} // namespace

// Names the settings file instead of quoting the password, so the password itself does not appear
// in the window. Both values go into one arg call: Qt then replaces the markers in a single pass,
// and a login containing "%2" is not taken for a marker.
QString FirstRunLoginStatus(const QString& ALogin) {
  return QStringLiteral("Pierwsze uruchomienie: utworzono konto administratora %1 (hasło "
                        "początkowe jest w pliku ustawień instalacji %2). Po zalogowaniu trzeba "
                        "ustawić nowe hasło.")
      .arg(ALogin, QDir::toNativeSeparators(InstallationSettings::FileName()));
}

// Builds the whole window before any hook exists. The remembered login parts therefore start
// hidden, and the later setters bring them up through RefreshRemembered.
TfrmLogin::TfrmLogin(QWidget* owner) : TAppCodeForm(owner, MakerTitle, LoginSubtitle) {
  setObjectName(QStringLiteral("frmLogin"));
  // A dialog border with the system menu alone.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  FUser = TUser();
  FStage = lsCredentials;
  FOutcome = loPending;
  resize(LoginClientWidth, LoginClientHeight);
  BuildControls();
  SetProgramTitle(ApplicationTitle());
  ShowStatus(QString(), false);
  InitializeWindowScale();
  // BuildControls has already connected the combo, so filling it and choosing the current entry
  // raise index changes. Without the flag ScaleComboChanged would take them for the user's own
  // choice, set FScaleChosen, and ApplyUserScale would then overwrite the scale stored for the
  // user.
  FScaleLoading = true;
  FillWindowScaleItems(FScaleCombo);
  FScaleCombo->setCurrentIndex(WindowScaleIndex(WindowScale()));
  FScaleLoading = false;
  AfterConstruction();
  // The controls are measured while the status is still empty: the width the
  // status asks for then never depends on the first message shown.
  TAppFormFit::MeasureControls(this);
}

TfrmLogin::~TfrmLogin() {
  if (FCloseTimer)
    FCloseTimer->stop();
}

// Creates both pages at once, one above the other in the body; the new password group stays hidden
// until EnterPasswordStage swaps them. Signals are connected after the starting values are set
// where a change would otherwise count as the user's.
void TfrmLogin::BuildControls() {
  FCredentialsGroup = AddGroup(Body(), QStringLiteral("Logowanie"), ldVertical);
  FCredentialsGroup->setObjectName(QStringLiteral("grpLogin"));

  FRememberedGroup = AddPanel(FCredentialsGroup, ldHorizontal);
  FRememberedGroup->setObjectName(QStringLiteral("grpRemembered"));
  FRememberedButton = AddButton(
      FRememberedGroup, QStringLiteral("Zaloguj jako "), aiLogin, [this] { TryRememberedLogin(); }, 0);
  FRememberedButton->setObjectName(QStringLiteral("btnRemembered"));
  FForgetButton = AddButton(
      FRememberedGroup, QStringLiteral("Zapomnij"), aiDelete, [this] { ForgetButtonClick(); }, 0);
  FForgetButton->setObjectName(QStringLiteral("btnForget"));
  FForgetButton->setToolTip(QStringLiteral("Usuń zapamiętane logowanie z tego komputera"));
  SetControlVisible(FRememberedGroup, false);

  FLoginEdit = AddText(FCredentialsGroup, QStringLiteral("Login:"), LoginMaxLength, 0);
  FLoginEdit->setObjectName(QStringLiteral("edtLogin"));
  FPasswordEdit = AddText(FCredentialsGroup, QStringLiteral("Hasło:"), 0, 0);
  FPasswordEdit->setObjectName(QStringLiteral("edtPassword"));
  FPasswordEdit->setEchoMode(QLineEdit::Password);

  FRememberCheck = AddCheck(FCredentialsGroup, QStringLiteral("Zapamiętaj mnie na tym komputerze"));
  FRememberCheck->setObjectName(QStringLiteral("chkRemember"));
  FRememberCheck->setChecked(false);
  FRememberCheck->setToolTip(QStringLiteral(
      "Następne logowanie na tym komputerze bez hasła (przycisk „Zaloguj jako …”); ważne 30 dni "
      "od ostatniego użycia, do zmiany hasła albo „Zapomnij”. Nie zaznaczaj na komputerze "
      "używanym przez inne osoby."));
  SetControlVisible(FRememberCheck, false);
  // From the first toggle on, ShowRememberState leaves the tick alone. The handler is connected
  // after the initial setChecked, and ShowRememberState blocks the signal, so the form's own
  // changes do not count as a touch.
  connect(FRememberCheck, &QCheckBox::toggled, this, [this] { FRememberTouched = true; });
  // The tick follows the typed login: it shows whether that very login is the one remembered here.
  connect(FLoginEdit, &QLineEdit::textChanged, this, Guarded([this] { ShowRememberState(); }));

  TAppLayoutGroup* options = AddPanel(FCredentialsGroup, ldHorizontal);
  options->setObjectName(QStringLiteral("grpOptions"));
  FScaleCombo = AddCombo(options, QStringLiteral("Wielkość okien:"), {}, ScaleComboWidth);
  FScaleCombo->setObjectName(QStringLiteral("cbScale"));
  FScaleCombo->setToolTip(QStringLiteral("Wielkość okien programu - zapamiętana przy użytkowniku"));
  FThemeCombo = AddCombo(options, QStringLiteral("Wygląd:"), {}, ThemeComboWidth);
  FThemeCombo->setObjectName(QStringLiteral("cbTheme"));
  FThemeCombo->setToolTip(
      QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - zapamiętany na tym komputerze"));
  FThemeLoading = true;
  FillThemeModeItems(FThemeCombo);
  FThemeLoading = false;
  // Runs before the theme combo is connected below, and carries its own loading flag for the later
  // calls from ThemeChanged.
  SelectCurrentTheme();
  connect(FScaleCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          Guarded([this](int index) { ScaleComboChanged(index); }));
  connect(FThemeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          Guarded([this](int index) { ThemeComboChanged(index); }));
  FFirstRunLabel = AddLabel(FCredentialsGroup, QString(), false);
  FFirstRunLabel->setObjectName(QStringLiteral("lblFirstRun"));
  FFirstRunLabel->setWordWrap(true);
  SetControlVisible(FFirstRunLabel, false);

  FPasswordGroup = AddGroup(Body(), QStringLiteral("Zmiana hasła"), ldVertical);
  FPasswordGroup->setObjectName(QStringLiteral("grpNewPassword"));
  FPasswordInfo = AddLabel(FPasswordGroup, QString(), false);
  FPasswordInfo->setObjectName(QStringLiteral("lblNewPasswordInfo"));
  FPasswordInfo->setWordWrap(true);
  FNewPasswordEdit = AddText(FPasswordGroup, QStringLiteral("Nowe hasło:"), 0, 0);
  FNewPasswordEdit->setObjectName(QStringLiteral("edtNewPassword"));
  FNewPasswordEdit->setEchoMode(QLineEdit::Password);
  FRepeatPasswordEdit = AddText(FPasswordGroup, QStringLiteral("Powtórz hasło:"), 0, 0);
  FRepeatPasswordEdit->setObjectName(QStringLiteral("edtRepeatPassword"));
  FRepeatPasswordEdit->setEchoMode(QLineEdit::Password);
  SetControlVisible(FPasswordGroup, false);

  // One button serves both pages: it has no modal result of its own, and MainButtonClick picks the
  // step by FStage, so a failed step leaves the window open.
  FMainButton = AddFooterButton(
      QStringLiteral("Zaloguj"), aiLogin, [this] { MainButtonClick(); }, mrNone);
  FMainButton->setObjectName(QStringLiteral("btnLogin"));
  FMainButton->setDefault(true);
  FCancelButton = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  FCancelButton->setObjectName(QStringLiteral("btnCancel"));

  // Started by LockOut only; each tick runs CloseTick, which counts FCountdown down.
  FCloseTimer = new QTimer(this);
  FCloseTimer->setInterval(LoginCloseIntervalMs);
  connect(FCloseTimer, &QTimer::timeout, this, Guarded([this] { CloseTick(); }));
}

// ---------------------------------------------------------------------------
// Class operations

TLoginOutcome TfrmLogin::Execute(TUserRepository* ARepository, TUser& AUser, const QString& ATitle,
                                 const TLoginConfigureProc& AConfigure) {
  // Emptied first, so the caller holds a blank user after every outcome except loSuccess.
  AUser = TUser();
  // Comes before the form is created, so that its controls are built and measured in the chosen
  // appearance.
  InitializeAppearance();
  auto form = std::make_unique<TfrmLogin>(nullptr);
  // A null repository is allowed here: AConfigure must then set the hooks itself, or TryLogin
  // throws for want of AuthenticateFunc.
  if (ARepository)
    form->UseRepository(ARepository);
  if (!ATitle.isEmpty())
    form->SetProgramTitle(ATitle);
  // Runs after UseRepository, so a hook set here replaces the repository's one.
  if (AConfigure)
    AConfigure(*form);
  form->exec();
  TLoginOutcome outcome = form->Outcome();
  if (outcome == loPending)
    outcome = loCancelled;
  if (outcome == loSuccess)
    AUser = form->User();
  return outcome;
}

// Reuses the login dialog for a user already known: the present password is checked as at login,
// then the new password page follows. The record filled by Execute is dropped, so the caller
// learns the outcome but AUser stays as it was. Capturing AUser by reference is enough, since
// Execute calls the function before it returns.
TLoginOutcome TfrmLogin::ExecuteChangePassword(TUserRepository* ARepository, const TUser& AUser,
                                               const QString& ATitle) {
  TUser found;
  return Execute(ARepository, found, ATitle, [&AUser](TfrmLogin& form) {
    form.SetInitialLogin(AUser.Login);
    form.SetChangePasswordMode(true);
  });
}

// Binds the hooks to the repository by plain pointer without taking ownership, so the repository
// must outlive the form's use of them. The login time has a hook of its own because it is stamped
// only after CheckUserFunc has accepted the user.
void TfrmLogin::UseRepository(TUserRepository* ARepository) {
  if (!ARepository)
    throw EArgumentNilException(QStringLiteral("Okno logowania wymaga repozytorium użytkowników."));
  AuthenticateFunc = [ARepository](const QString& login, const QString& password, TUser& user) {
    return ARepository->Authenticate(login, password, user, false);
  };
  StampLoginFunc = [ARepository](qint32 id) { return ARepository->StampLogin(id); };
  ChangePasswordProc = [ARepository](qint32 id, const QString& password) {
    ARepository->ChangePassword(id, password);
  };
  SaveScaleProc = [ARepository](qint32 id, int scale) { ARepository->SetWindowScale(id, scale); };
}

// ---------------------------------------------------------------------------
// Properties

void TfrmLogin::SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc AFunc) {
  FRememberedAuthenticateFunc = std::move(AFunc);
  RefreshRemembered();
}

void TfrmLogin::SetRememberUserProc(TRememberUserProc AProc) {
  FRememberUserProc = std::move(AProc);
  RefreshRemembered();
}

// Never below zero. With a limit of 3 and 2 failures it gives 1, the number the status shows after
// the second failure.
int TfrmLogin::RemainingAttempts() const { return std::max(0, LoginMaxAttempts - FFailedAttempts); }

QString TfrmLogin::ProgramTitle() const { return TitleText()->text(); }

void TfrmLogin::SetProgramTitle(const QString& ATitle) {
  // Only the test is trimmed; a title that is not blank is shown exactly as given.
  TitleText()->setText(TrimText(ATitle).isEmpty() ? MakerTitle : ATitle);
  UpdateCaption();
}

QString TfrmLogin::InitialLogin() const { return FLoginEdit->text(); }

void TfrmLogin::SetInitialLogin(const QString& ALogin) { FLoginEdit->setText(ALogin); }

// In this mode the login box is locked, so the password checked belongs to the user the caller
// set. TryLogin then skips CheckUserFunc and the login stamp and always goes on to the password
// page. Scale and remembered login are left untouched at the end.
void TfrmLogin::SetChangePasswordMode(bool AOn) {
  FChangePasswordMode = AOn;
  SetControlEnabled(FLoginEdit, !AOn);
  SetSubtitle(AOn ? ChangeSubtitle : LoginSubtitle);
  FCredentialsGroup->SetCaption(AOn ? QStringLiteral("Obecne hasło") : QStringLiteral("Logowanie"));
  FMainButton->setText(AOn ? QStringLiteral("Dalej") : QStringLiteral("Zaloguj"));
  UpdateCaption();
  RefreshRemembered();
}

TAppLayoutItem* TfrmLogin::RememberCheckItem() const { return FindLayoutItem(FRememberCheck); }

TAppLayoutItem* TfrmLogin::ThemeItem() const { return FindLayoutItem(FThemeCombo); }

void TfrmLogin::UpdateCaption() {
  setWindowTitle((FChangePasswordMode ? QStringLiteral("Zmiana hasła - ") : QStringLiteral("Logowanie - ")) +
                 TitleText()->text());
}

void TfrmLogin::SetSubtitle(const QString& AText) { SetHeaderSubtitle(SubtitleText(), AText); }

// Brings the remembered login controls in line with the mode, the stage, the stored name and the
// hooks. It has to be called after a change to any of these. The button needs a name and a hook to
// log in with; the check box needs only the hook that stores a login.
void TfrmLogin::RefreshRemembered() {
  const bool usable = !FChangePasswordMode && FStage == lsCredentials;
  SetControlVisible(FRememberedGroup,
                    usable && !FRememberedName.isEmpty() && bool(FRememberedAuthenticateFunc));
  // The button prefers the login, since display names can be alike; the full name goes to the
  // tooltip.
  const QString shown = FRememberedLogin.isEmpty() ? FRememberedName : FRememberedLogin;
  FRememberedButton->setText(QStringLiteral("Zaloguj jako ") + shown);
  // The width is worked out from the text, which changes with the login shown.
  FRememberedButton->setFixedWidth(ButtonWidthFor(FRememberedButton->text()));
  FRememberedButton->setToolTip(QStringLiteral("Logowanie bez hasła: ") + FRememberedName);
  SetControlVisible(FRememberCheck, usable && bool(FRememberUserProc));
  ShowRememberState();
}

// Ticks the box when the typed login is the remembered one, until the user has toggled it. With
// "jan" remembered, typing " Jan " ticks it, as spaces and letter case do not count; "janek"
// clears it. So a password login by the remembered user keeps the entry without another click.
void TfrmLogin::ShowRememberState() {
  if (FRememberTouched)
    return;
  const bool kept = !FRememberedName.isEmpty() && bool(FRememberedAuthenticateFunc) &&
                    !FRememberedLogin.isEmpty() &&
                    TrimText(FLoginEdit->text()).compare(FRememberedLogin, Qt::CaseInsensitive) == 0;
  const QSignalBlocker blocker(FRememberCheck);
  FRememberCheck->setChecked(kept);
}

// Takes the remembered user for display; the login itself is done by the hook. With a login and no
// display name the login serves as both. With a name but no login the button can still be offered,
// but the check box is not ticked by itself.
void TfrmLogin::SetRemembered(const QString& ALogin, const QString& ADisplayName) {
  FRememberedLogin = TrimText(ALogin);
  FRememberedName = TrimText(ADisplayName);
  if (FRememberedName.isEmpty())
    FRememberedName = FRememberedLogin;
  // A login already in the box is not overwritten, and in the password change mode the box belongs
  // to the user set by the caller.
  if (!FRememberedLogin.isEmpty() && TrimText(FLoginEdit->text()).isEmpty() && !FChangePasswordMode)
    FLoginEdit->setText(FRememberedLogin);
  RefreshRemembered();
}

void TfrmLogin::ShowFirstRunNote(const QString& ANote) {
  // The note's own line: the status beside it takes the errors in their
  // colour, and the note keeps the plain text colour.
  FFirstRunLabel->setText(ANote);
  SetControlVisible(FFirstRunLabel, !ANote.isEmpty());
}

void TfrmLogin::ShowStatus(const QString& AText, bool AIsError) {
  SetStatus(AText, AIsError);
  // Other texts than errors in the plain text colour of the appearance.
  if (!AIsError)
    SetTextColour(StatusLabel(), QApplication::palette().color(QPalette::WindowText));
}

// Showing the same status again makes ShowStatus take its colour from the new palette; the text
// and the error flag stay.
void TfrmLogin::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  ShowStatus(StatusText(), StatusIsError());
  SelectCurrentTheme();
}

// The combo index is the numeric value of the theme mode, and ThemeComboChanged casts it back. The
// items must therefore stay in the order of the enumeration. The flag keeps this change from being
// handled as the user's choice.
void TfrmLogin::SelectCurrentTheme() {
  FThemeLoading = true;
  FThemeCombo->setCurrentIndex(int(ThemeMode()));
  FThemeLoading = false;
}

// ---------------------------------------------------------------------------
// Showing and closing

QWidget* TfrmLogin::InitialFocusControl() {
  if (FRememberedButton->isVisible() && FRememberedButton->isEnabled())
    return FRememberedButton;
  return TrimText(FLoginEdit->text()).isEmpty() ? FLoginEdit : FPasswordEdit;
}

// Centres the frame in the work area at once, then queues a fit, which corrects the size around
// the same centre when the layouts are ready. An embedded form is not moved.
void TfrmLogin::showEvent(QShowEvent* event) {
  TAppCodeForm::showEvent(event);
  RunGuarded([&] {
    if (!isWindow())
      return;
    const QRect work = TAppFormFit::WorkArea(this);
    QRect frame = frameGeometry();
    frame.moveCenter(work.center());
    move(TAppFormFit::ClampInto(frame, work).topLeft());
    QueueContentFit();
  });
}

bool TfrmLogin::event(QEvent* event) {
  // Content came or went (the status, the remembered login, the stage, the
  // window scale): refit once the layouts settled.
  if (event->type() == QEvent::LayoutRequest && isVisible())
    QueueContentFit();
  return TAppCodeForm::event(event);
}

// Joins a burst of layout requests into one fit. The flag is cleared before the fit runs, so a
// request raised during it can queue the next one.
void TfrmLogin::QueueContentFit() {
  if (FFitQueued)
    return;
  FFitQueued = true;
  QueueCall(this, [this] {
    FFitQueued = false;
    RunGuarded([this] { FitContentSize(); });
  });
}

// Sizes the window to its content, growing or shrinking it about its centre. The resize may raise
// a new layout request; the chain ends when the wanted size equals the present one.
void TfrmLogin::FitContentSize() {
  if (!isVisible() || !isWindow() || windowState() != Qt::WindowNoState)
    return;
  TAppFormFit::MeasureControls(this);
  const QSize content = TAppFormFit::ContentMinimum(this);
  if (content.width() < 1 || content.height() < 1)
    return;
  const QRect work = TAppFormFit::WorkArea(this);
  // The work area less the window frame limits the client size. For example, content of 540 x 700
  // in a work area of 1366 x 728 with a frame adding 16 x 39 is limited to 1350 x 689, so the
  // client becomes 540 x 689.
  const QSize client = content.boundedTo(work.size() - (frameGeometry().size() - size()));
  // The minimum first: a smaller size would not be taken below it.
  if (TAppFormFitMarker* marker = TAppFormFitMarker::Find(this))
    marker->SetMinimum(client);
  else
    setMinimumSize(client);
  if (client == size())
    return;
  const QPoint centre = frameGeometry().center();
  resize(client);
  // Read again after the resize, as the frame has changed with it. The frame and not the client
  // rectangle is used because move() on a window places its frame corner.
  QRect bounds = frameGeometry();
  bounds.moveCenter(centre);
  move(TAppFormFit::ClampInto(bounds, work).topLeft());
}

// Closing while the outcome is still pending counts as a cancel, also from the new password page.
// Finish and LockOut set FOutcome beforehand, so their result survives; closing during the
// countdown still reports loLocked.
void TfrmLogin::done(int result) {
  FCloseTimer->stop();
  if (FOutcome == loPending) {
    FOutcome = loCancelled;
    FStage = lsFinished;
  }
  TAppCodeForm::done(result);
}

void TfrmLogin::FocusLoginOrPassword() {
  FocusControl(TrimText(FLoginEdit->text()).isEmpty() ? FLoginEdit : FPasswordEdit);
}

// ---------------------------------------------------------------------------
// Steps

void TfrmLogin::MainButtonClick() {
  if (FStage == lsCredentials)
    TryLogin();
  else if (FStage == lsChangePassword)
    TryChangePassword();
}

// Checks the typed login and password; true means they were accepted, though a new password may
// still be asked for. Blank boxes, an error while checking and a refusal by CheckUserFunc do not
// use up an attempt. Only a result other than lrSuccess does.
bool TfrmLogin::TryLogin() {
  if (FStage != lsCredentials)
    return false;
  const QString login = TrimText(FLoginEdit->text());
  if (login.isEmpty()) {
    ShowStatus(QStringLiteral("Podaj login."), true);
    FocusControl(FLoginEdit);
    return false;
  }
  if (!AuthenticateFunc)
    throw EUserError(QStringLiteral("Okno logowania nie ma ustawionego sprawdzania hasła (UseRepository)."));
  // An empty box is a slip, not an attempt.
  if (FPasswordEdit->text().isEmpty()) {
    ShowStatus(QStringLiteral("Podaj hasło."), true);
    FocusControl(FPasswordEdit);
    return false;
  }
  TUser user;
  // Starts as a failure, so that only the hook's own answer can let the user in.
  TLoginResult result = lrUnknownUser;
  try {
    result = AuthenticateFunc(login, FPasswordEdit->text(), user);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    // Unchecked, the typed login may as well be a password typed in the wrong field.
    LogError(QStringLiteral("Błąd podczas logowania użytkownika %1: %2").arg(UnknownLogin, message));
    ShowStatus(QStringLiteral("Nie można sprawdzić hasła: ") + message, true);
    return false;
  }
  if (result != lrSuccess) {
    // Counted before the message is made, so the number of attempts left already includes this
    // one. With a limit of 3 the first failure logs attempt 1 of 3 and shows 2 left; the third
    // calls LockOut.
    ++FFailedAttempts;
    FPasswordEdit->clear();
    // An unknown login is not written down (it may be a password typed in the
    // wrong field): the reason alone says it.
    const QString attempt = result == lrUnknownUser
                                ? UnknownLogin
                                : QStringLiteral("(login: %1, %2)").arg(login, FailureReason(result));
    LogWarning(QStringLiteral("Nieudane logowanie %1 - próba %2 z %3.")
                   .arg(attempt, QString::number(FFailedAttempts), QString::number(LoginMaxAttempts)));
    if (FFailedAttempts < LoginMaxAttempts) {
      ShowStatus(QStringLiteral("%1 Pozostało prób: %2.")
                     .arg(LoginResultMessage(result), QString::number(RemainingAttempts())),
                 true);
      FocusControl(FPasswordEdit);
    } else {
      LockOut();
    }
    return false;
  }
  // Asked only once the password is right, and before FUser is set or the login stamped, so a
  // refused user leaves no login time. The window stays on the credentials page for another login.
  if (!FChangePasswordMode && CheckUserFunc) {
    QString message;
    if (!CheckUserFunc(user, message)) {
      FPasswordEdit->clear();
      ShowStatus(message, true);
      FocusControl(FLoginEdit);
      return false;
    }
  }
  // Must come before StampLogin, which works on FUser and writes the new time into it.
  FUser = user;
  FUsedRemembered = false;
  if (!FChangePasswordMode) {
    StampLogin();
    LogInfo(QStringLiteral("Zalogowano użytkownika %1.").arg(login));
  }
  if (FUser.MustChangePassword || FChangePasswordMode)
    EnterPasswordStage();
  else
    Finish(loSuccess);
  return true;
}

// Ends the login for good in this window. The stage and outcome are set first, so no step can run
// and done() keeps loLocked. The cancel button stays enabled to close without waiting, now with
// mrAbort as its result.
void TfrmLogin::LockOut() {
  FStage = lsFinished;
  FOutcome = loLocked;
  LogError(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%1) - program zostanie "
                          "zamknięty.")
               .arg(LoginMaxAttempts));
  for (QWidget* control : std::initializer_list<QWidget*>{FLoginEdit, FPasswordEdit, FMainButton,
                                                          FRememberedButton, FForgetButton, FRememberCheck})
    SetControlEnabled(control, false);
  FCancelButton->setText(QStringLiteral("Zamknij"));
  FCancelButton->setProperty(CodeFormModalResultProperty, mrAbort);
  FCountdown = LoginCloseSeconds;
  ShowStatus(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%1). Program zostanie "
                            "zamknięty za %2 s.")
                 .arg(QString::number(LoginMaxAttempts), QString::number(FCountdown)),
             true);
  FCloseTimer->start();
}

// With FCountdown at 3, two ticks show 2 and 1, and the third reaches 0 and closes the window.
void TfrmLogin::CloseTick() {
  --FCountdown;
  if (FCountdown >= 1) {
    ShowStatus(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%1). Program "
                              "zostanie zamknięty za %2 s.")
                   .arg(QString::number(LoginMaxAttempts), QString::number(FCountdown)),
               true);
    return;
  }
  FCloseTimer->stop();
  done(mrAbort);
}

// Swaps the credentials page for the new password page, with FUser already authenticated. The
// stage is set before RefreshRemembered, which reads it to hide the remembered login controls. The
// hidden check box keeps its meaning: RememberUser reads it after the password is saved.
void TfrmLogin::EnterPasswordStage() {
  FStage = lsChangePassword;
  RefreshRemembered();
  SetControlVisible(FCredentialsGroup, false);
  SetControlVisible(FPasswordGroup, true);
  SetSubtitle(QStringLiteral("Ustaw nowe hasło"));
  FPasswordInfo->setText((FChangePasswordMode ? QStringLiteral("Podaj nowe hasło użytkownika %1.")
                                              : QStringLiteral("Użytkownik %1 musi ustawić nowe hasło przed "
                                                               "rozpoczęciem pracy."))
                             .arg(UserDisplayName(FUser)));
  FMainButton->setText(QStringLiteral("Zapisz"));
  LoadIconGlyph(FMainButton, aiSave, CodeFormGlyphSize);
  ShowStatus(PasswordStageNote, false);
  FocusControl(FNewPasswordEdit);
}

// Checks the new password from the cheapest rule to the save itself, and finishes the login when
// it is stored. Each refusal leaves the stage as it is, so the user can correct the boxes and try
// again.
bool TfrmLogin::TryChangePassword() {
  if (FStage != lsChangePassword)
    return false;
  const QString password = FNewPasswordEdit->text();
  const QString repetition = FRepeatPasswordEdit->text();
  // Both boxes empty is no attempt: an Enter pressed again while the login
  // was being checked lands here, and the page keeps its note.
  if (password.isEmpty() && repetition.isEmpty()) {
    ShowStatus(PasswordStageNote, false);
    FocusControl(FNewPasswordEdit);
    return false;
  }
  if (const TUserValidationResult check = ValidatePasswordConfirmation(password, repetition);
      UserValidationFailed(check)) {
    ShowStatus(check.Message, true);
    FocusControl(check.Field == ufPasswordConfirm ? FRepeatPasswordEdit : FNewPasswordEdit);
    return false;
  }
  // Compares with the password held in the FUser record from the login, so entering the same
  // password again does not satisfy a forced change.
  if (CheckUserPassword(FUser, password)) {
    ShowStatus(QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."), true);
    FocusControl(FNewPasswordEdit);
    return false;
  }
  // The initial password can be read in the installation settings file.
  if (const QString initial = InitialAdminPassword(); !initial.isEmpty() && password == initial) {
    ShowStatus(QStringLiteral("Nowe hasło nie może być hasłem początkowym z pliku ustawień "
                              "instalacji."),
               true);
    FocusControl(FNewPasswordEdit);
    return false;
  }
  if (!ChangePasswordProc)
    throw EUserError(QStringLiteral("Okno logowania nie ma ustawionego zapisu hasła (UseRepository)."));
  try {
    ChangePasswordProc(FUser.Id, password);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    LogError(QStringLiteral("Nie udało się zmienić hasła użytkownika %1: %2").arg(FUser.Login, message));
    ShowStatus(QStringLiteral("Nie udało się zapisać hasła: ") + message, true);
    return false;
  }
  // The user record handed out by Execute must agree with what was just stored, or the caller
  // would still see a change demanded.
  FUser.MustChangePassword = false;
  LogInfo((FChangePasswordMode ? QStringLiteral("Użytkownik %1 zmienił hasło.")
                               : QStringLiteral("Użytkownik %1 zmienił hasło przy logowaniu."))
              .arg(FUser.Login));
  Finish(loSuccess);
  return true;
}

// Logs in through the remembered login hook, without a typed password. Failures here do not count
// towards the lockout. An exception keeps the entry for another try, while a clear refusal forgets
// it and sends the user to the boxes.
bool TfrmLogin::TryRememberedLogin() {
  if (FStage != lsCredentials || FChangePasswordMode || FRememberedName.isEmpty() ||
      !FRememberedAuthenticateFunc)
    return false;
  TUser user;
  TLoginResult result = lrRememberExpired;
  try {
    result = FRememberedAuthenticateFunc(user);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    LogError(
        QStringLiteral("Błąd logowania zapamiętanym użytkownikiem %1: %2").arg(FRememberedLogin, message));
    ShowStatus(QStringLiteral("Nie można zalogować zapamiętanym użytkownikiem: ") + message, true);
    return false;
  }
  if (result != lrSuccess) {
    LogWarning(QStringLiteral("Zapamiętane logowanie użytkownika %1 odrzucone (%2).")
                   .arg(FRememberedLogin, result == lrInactive ? QStringLiteral("konto nieaktywne")
                                                               : QStringLiteral("wygasło albo cofnięte")));
    ForgetRemembered();
    ShowStatus(LoginResultMessage(result), true);
    FocusLoginOrPassword();
    return false;
  }
  // The same check as for a typed password, so a remembered login cannot pass where CheckUserFunc
  // refuses. The entry itself is kept.
  if (CheckUserFunc) {
    QString message;
    if (!CheckUserFunc(user, message)) {
      ShowStatus(message, true);
      return false;
    }
  }
  FUser = user;
  FUsedRemembered = true;
  StampLogin();
  LogInfo(QStringLiteral("Zalogowano użytkownika %1 (zapamiętane logowanie na tym komputerze).")
              .arg(FUser.Login));
  if (FUser.MustChangePassword)
    EnterPasswordStage();
  else
    Finish(loSuccess);
  return true;
}

void TfrmLogin::ForgetRemembered() {
  if (ForgetUserProc) {
    try {
      ForgetUserProc();
    } catch (const std::exception& e) {
      LogWarning(QStringLiteral("Nie udało się usunąć zapamiętanego logowania %1: %2")
                     .arg(FRememberedLogin, ExceptionMessage(e)));
    }
  }
  // An empty name is what marks the absence of a remembered login, so the button goes even if the
  // hook failed. FRememberedLogin stays, but is not used to tick the box without the name.
  FRememberedName.clear();
  RefreshRemembered();
}

void TfrmLogin::ForgetButtonClick() {
  ForgetRemembered();
  ShowStatus(QStringLiteral("Usunięto zapamiętane logowanie z tego komputera."), false);
  FocusLoginOrPassword();
}

// The stage and outcome are fixed first, so that done() does not turn them into a cancel. Scale
// and remembered login follow while FUser is at hand, and closing comes last.
void TfrmLogin::Finish(TLoginOutcome AOutcome) {
  FStage = lsFinished;
  FOutcome = AOutcome;
  if (AOutcome == loSuccess) {
    ApplyUserScale();
    RememberUser();
  }
  done(AOutcome == loSuccess ? mrOk : mrCancel);
}

void TfrmLogin::StampLogin() {
  if (!StampLoginFunc)
    return;
  try {
    FUser.LastLoginAt = StampLoginFunc(FUser.Id);
  } catch (const std::exception& e) {
    // The login stands; only its time is not kept.
    LogWarning(QStringLiteral("Nie udało się zapisać czasu logowania użytkownika %1: %2")
                   .arg(FUser.Login, ExceptionMessage(e)));
  }
}

// Settles which scale wins after a login. A scale picked in this window is stored for the user;
// otherwise the user's own scale is applied. With the window at 100 and 125 stored, no pick
// switches to 125, while a pick of 150 replaces the 125.
void TfrmLogin::ApplyUserScale() {
  if (FChangePasswordMode || FUser.Id == 0)
    return;
  if (FScaleChosen) {
    // Set before saving, so the record returned to the caller carries the scale in use even if the
    // save fails.
    FUser.WindowScale = WindowScale();
    if (SaveScaleProc) {
      try {
        SaveScaleProc(FUser.Id, FUser.WindowScale);
      } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie udało się zapisać skali okien użytkownika %1: %2")
                       .arg(FUser.Login, ExceptionMessage(e)));
      }
    }
  } else if (IsValidWindowScale(FUser.WindowScale) && FUser.WindowScale != WindowScale()) {
    SetWindowScale(FUser.WindowScale, true);
  }
}

// Stores or drops the remembered login according to the check box. After a login by the remembered
// entry there is nothing to do, as the entry already exists.
void TfrmLogin::RememberUser() {
  if (FChangePasswordMode || FUsedRemembered || FUser.Id == 0 || !FRememberUserProc)
    return;
  if (!FRememberCheck->isChecked()) {
    // Unticked over this user's remembered login: it is not kept.
    if (!FRememberedName.isEmpty() && FUser.Login.compare(FRememberedLogin, Qt::CaseInsensitive) == 0)
      ForgetRemembered();
    return;
  }
  try {
    FRememberUserProc(FUser);
    LogInfo(QStringLiteral("Zapamiętano logowanie użytkownika %1 na tym komputerze.").arg(FUser.Login));
  } catch (const std::exception& e) {
    LogWarning(QStringLiteral("Nie udało się zapamiętać logowania użytkownika %1: %2")
                   .arg(FUser.Login, ExceptionMessage(e)));
  }
}

// The index points into WindowScaleTable, so the combo items must follow its order; -1, which Qt
// sends for no selection, is passed over.
void TfrmLogin::ScaleComboChanged(int AIndex) {
  if (FScaleLoading || AIndex < 0 || AIndex >= int(WindowScaleTable.size()))
    return;
  // Makes ApplyUserScale save this choice for whoever logs in, instead of going back to that
  // user's stored scale.
  FScaleChosen = true;
  SetWindowScale(WindowScaleTable[size_t(AIndex)], true);
}

void TfrmLogin::ThemeComboChanged(int AIndex) {
  if (FThemeLoading || AIndex < 0 || AIndex > int(tmDark))
    return;
  const auto mode = static_cast<TAppThemeMode>(AIndex);
  // Picking the mode already in force neither applies it again nor writes a log line.
  if (mode == ThemeMode())
    return;
  SetThemeMode(mode, true);
  LogInfo(QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: %1).")
              .arg(ThemeModeCaption(mode)));
}
