/*
 * Edits one program user in a tabbed window and stores it through the repository, if one is set.
 * LoadUser copies the user into the controls and into working fields for permissions, roles and
 * companies; User builds a normalized user back from both. Save checks the administrator's right,
 * runs Validate, stores the result and only then takes it over as the loaded user. FUpdating
 * silences the change handlers while code fills the controls, and the password hash is cached
 * between Validate and Save.
 */
#include "uUserForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uUserRepository.h"

#include <QPalette>
#include <QScopedValueRollback>
#include <QTextCursor>

namespace {

QString TimeText(const QDateTime& value, const QString& none) {
  return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : none;
}

const QString& SelfProtectionHint() {
  static const QString text =
      QStringLiteral("Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora.");
  return text;
}

} // namespace

// The colour has to be set after SetStatus, so that it overrides the one the status was given
// there. Errors and empty texts keep the look SetStatus gives them.
void ShowColouredStatus(TAppCodeForm* AForm, const QString& AText, bool AIsError) {
  AForm->SetStatus(AText, AIsError);
  if (!AIsError && !AText.isEmpty()) {
    QPalette palette = AForm->StatusLabel()->palette();
    palette.setColor(QPalette::WindowText, SuccessTextColor());
    AForm->StatusLabel()->setPalette(palette);
  }
}

// QPlainTextEdit has no length limit of its own, so the text is cut after each change. AChanged
// runs only for text that fits.
void LimitMemoLength(TAppCodeForm* AForm, QPlainTextEdit* AMemo, int AMaxLength,
                     std::function<void()> AChanged) {
  QObject::connect(AMemo, &QPlainTextEdit::textChanged, AForm,
                   Guarded([AMemo, AMaxLength, AChanged = std::move(AChanged)] {
                     const QString text = AMemo->toPlainText();
                     if (text.size() > AMaxLength) {
                       // The position is read before setPlainText, which moves the cursor to the
                       // start. With a limit of 10 and a cursor at 13 after a paste, the cursor
                       // returns to 10; a cursor at 4 stays at 4.
                       const int position = std::min(AMemo->textCursor().position(), AMaxLength);
                       AMemo->setPlainText(text.left(AMaxLength));
                       QTextCursor cursor = AMemo->textCursor();
                       cursor.setPosition(position);
                       AMemo->setTextCursor(cursor);
                       // setPlainText has already raised textChanged again, and that nested call
                       // found the shortened text and ran AChanged. Going on here would report the
                       // same change twice.
                       return;
                     }
                     if (AChanged)
                       AChanged();
                   }));
}

TfrmUser::TfrmUser(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("Użytkownik programu"), QString()) {
  setObjectName(QStringLiteral("frmUser"));
  resize(UserFormClientWidth, UserFormClientHeight);
  setMinimumSize(UserFormMinWidth, UserFormMinHeight);
  InitUser(FUser);
  // The hasher is a replaceable function; PasswordHashFor falls back to HashPassword when it is
  // empty.
  PasswordHasher = [](const QString& APassword) { return HashPassword(APassword); };

  grpTabs = AddGroup(Body(), QString(), ldTabbed);
  grpTabs->setObjectName(QStringLiteral("grpTabs"));
  grpTabs->SetAlignHorz(ahClient);
  grpTabs->SetAlignVert(avClient);

  tabUser = AddGroup(grpTabs, QStringLiteral("Dane użytkownika"), ldHorizontal);
  tabUser->setObjectName(QStringLiteral("tabUser"));
  TAppLayoutGroup* left = AddPanel(tabUser, ldVertical);
  TAppLayoutGroup* login = AddGroup(left, QStringLiteral("Logowanie"), ldVertical);
  edLogin = AddText(login, QStringLiteral("Login:"), UserLoginMaxLength, 200);
  edLogin->setObjectName(QStringLiteral("edLogin"));
  edPassword = AddText(login, QStringLiteral("Hasło:"), UserFormPasswordMaxLength, 200);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  edPasswordConfirm = AddText(login, QStringLiteral("Powtórz hasło:"), UserFormPasswordMaxLength, 200);
  edPasswordConfirm->setObjectName(QStringLiteral("edPasswordConfirm"));
  edPasswordConfirm->setEchoMode(QLineEdit::Password);
  lblPasswordHint = AddLabel(login, QString(), false);
  lblPasswordHint->setObjectName(QStringLiteral("lblPasswordHint"));
  lblPasswordHint->setWordWrap(true);
  TAppLayoutGroup* person = AddGroup(left, QStringLiteral("Dane osobowe"), ldVertical);
  edFullName = AddText(person, QStringLiteral("Imię i nazwisko:"), UserFullNameMaxLength, 200);
  edFullName->setObjectName(QStringLiteral("edFullName"));
  edEmail = AddText(person, QStringLiteral("E-mail:"), UserEmailMaxLength, 200);
  edEmail->setObjectName(QStringLiteral("edEmail"));

  TAppLayoutGroup* right = AddPanel(tabUser, ldVertical);
  TAppLayoutGroup* account = AddGroup(right, QStringLiteral("Status konta"), ldVertical);
  chkActive = AddCheck(account, QStringLiteral("Konto aktywne"));
  chkActive->setObjectName(QStringLiteral("chkActive"));
  chkAdmin =
      AddCheck(account, QStringLiteral("Administrator (wszystkie uprawnienia, zarządzanie użytkownikami)"));
  chkAdmin->setObjectName(QStringLiteral("chkAdmin"));
  chkMustChangePassword = AddCheck(account, QStringLiteral("Zmiana hasła przy następnym logowaniu"));
  chkMustChangePassword->setObjectName(QStringLiteral("chkMustChangePassword"));
  TAppLayoutGroup* info = AddGroup(right, QStringLiteral("Informacje"), ldVertical);
  lblCreated = AddLabel(info, QString(), false);
  lblCreated->setObjectName(QStringLiteral("lblCreated"));
  lblModified = AddLabel(info, QString(), false);
  lblModified->setObjectName(QStringLiteral("lblModified"));
  lblLastLogin = AddLabel(info, QString(), false);
  lblLastLogin->setObjectName(QStringLiteral("lblLastLogin"));
  TAppLayoutGroup* notes = AddGroup(right, QStringLiteral("Uwagi"), ldVertical);
  mmNotes = AddMemo(notes, QString(), 120);
  mmNotes->setObjectName(QStringLiteral("mmNotes"));
  // The notes take the height left down to the bottom.
  mmNotes->setMaximumHeight(QWIDGETSIZE_MAX);
  mmNotes->setMinimumHeight(80);
  StretchToRoot(FindLayoutItem(mmNotes));

  CreatePermissionsTab();
  CreateRolesTab();
  CreateCompaniesTab();

  // mrNone keeps the click itself from closing the window; btnSaveClick closes it after a
  // successful save.
  btnSave = AddFooterButton(
      QStringLiteral("Zapisz"), aiSave, [this] { btnSaveClick(); }, mrNone);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  // The handlers are connected before the first LoadUser, which therefore has to mute them through
  // FUpdating.
  for (QLineEdit* edit : {edLogin, edPassword, edPasswordConfirm, edFullName, edEmail})
    connect(edit, &QLineEdit::textChanged, this, Guarded([this, edit] { EditorChange(edit); }));
  for (QCheckBox* check : {chkActive, chkAdmin, chkMustChangePassword})
    connect(check, &QCheckBox::toggled, this, Guarded([this, check] { EditorChange(check); }));
  LimitMemoLength(this, mmNotes, UserNotesMaxLength, [this] { EditorChange(mmNotes); });

  LoadUser(FUser);
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmUser::~TfrmUser() = default;

// The repository and the caller's configuration come before LoadUser, because LoadUser reads the
// roles from the repository. AUser changes only when the window ends with mrOk, and then receives
// the saved, normalized user; on cancel it stays as it was.
bool TfrmUser::Execute(TUser& AUser, TUserRepository* ARepository,
                       const std::function<void(TfrmUser&)>& AConfigure) {
  InitializeAppearance();
  TfrmUser form(nullptr);
  form.SetRepository(ARepository);
  if (AConfigure)
    AConfigure(form);
  form.LoadUser(AUser);
  if (form.exec() != mrOk)
    return false;
  AUser = form.FUser;
  return true;
}

// Replaces everything the window holds, so it can be called again for another user. The
// permissions, roles and companies go to working fields that User reads later, leaving FUser as
// the loaded state.
void TfrmUser::LoadUser(const TUser& AUser) {
  FUser = NormalizeUser(AUser);
  FPermissions = FUser.Permissions;
  FRoleIds = FUser.RoleIds;
  // An empty company list means access to all companies, not to none. User turns the flag back
  // into an empty list.
  FAllCompanies = FUser.CompanyIds.isEmpty();
  FCompanyIds = FUser.CompanyIds;
  FCompanyRoles = FUser.CompanyRoles;
  FFunctions = GetAppFunctions();
  // A hash cached for the previous user's typed password must not survive into this one.
  FHashedPassword.clear();
  FPasswordHash.clear();
  FHasHash = false;
  if (FRepository)
    FRoles = FRepository->GetRoles(false);
  FillRoles();

  {
    // Without the flag each setter would run EditorChange, and the administrator box would refill
    // the tabs while other fields still show the previous user. The rollback resets the flag at
    // the end of the block, also after an exception; the refreshes skipped here follow below.
    const QScopedValueRollback<bool> filling(FUpdating, true);
    edLogin->setText(FUser.Login);
    edPassword->clear();
    edPasswordConfirm->clear();
    edFullName->setText(FUser.FullName);
    edEmail->setText(FUser.Email);
    chkActive->setChecked(FUser.IsActive);
    chkAdmin->setChecked(FUser.IsAdmin);
    chkMustChangePassword->setChecked(FUser.MustChangePassword);
    mmNotes->setPlainText(FUser.Notes);
  }
  // A new user needs a password: an account without one could be taken by
  // whoever first types its login.
  lblPasswordHint->setText(UserHasPassword(FUser)
                               ? QStringLiteral("Pozostaw puste, aby nie zmieniać hasła.")
                               : QStringLiteral("Hasło nowego użytkownika. Program zapisuje tylko jego "
                                                "skrót (PBKDF2 z solą)."));
  FillPermissions();
  UpdateHeader();
  UpdateInfoLabels();
  UpdateSelfProtection();
  FillCompanies();
  grpTabs->SelectPage(0);
  ShowStatus(QString(), false);
}

// Works before or after LoadUser, since both end up in UpdateSelfProtection with the ids known by
// then.
void TfrmUser::SetCurrentUserId(qint32 AId) {
  FCurrentUserId = AId;
  UpdateSelfProtection();
}

void TfrmUser::ShowStatus(const QString& AText, bool AIsError) { ShowColouredStatus(this, AText, AIsError); }

// The success colour is written into the label's palette, so the current text is shown again to
// pick up the colour of the new theme.
void TfrmUser::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  ShowStatus(StatusText(), StatusIsError());
}

// An edit removes an error it may have corrected, but leaves other messages in place.
void TfrmUser::ClearStatusError() {
  if (StatusIsError())
    ShowStatus(QString(), false);
}

void TfrmUser::EditorChange(QObject* ASender) {
  if (FUpdating)
    return;
  // The administrator tick affects what the permission and company tabs show, so only this box
  // causes them to be refilled.
  if (ASender == chkAdmin) {
    FillPermissions();
    FillCompanies();
  }
  UpdateHeader();
  ClearStatusError();
}

// The header follows the controls, not the stored user, so it changes while typing. An inactive
// administrator without a full name gets the subtitle "administrator · konto nieaktywne".
void TfrmUser::UpdateHeader() {
  const QString login = TrimText(edLogin->text());
  TitleText()->setText(login.isEmpty() ? QStringLiteral("(nowy użytkownik)") : login);
  QStringList parts;
  const QString fullName = CollapseSpaces(edFullName->text());
  if (!fullName.isEmpty())
    parts << fullName;
  if (chkAdmin->isChecked())
    parts << QStringLiteral("administrator");
  if (!chkActive->isChecked())
    parts << QStringLiteral("konto nieaktywne");
  SubtitleText()->setText(parts.join(QStringLiteral(" · ")));
}

void TfrmUser::UpdateInfoLabels() {
  lblCreated->setText(QStringLiteral("Utworzono: ") + TimeText(FUser.CreatedAt, QStringLiteral("-")));
  lblModified->setText(QStringLiteral("Zmieniono: ") + TimeText(FUser.ModifiedAt, QStringLiteral("-")));
  lblLastLogin->setText(QStringLiteral("Ostatnie logowanie: ") +
                        TimeText(FUser.LastLoginAt, QStringLiteral("nigdy")));
}

void TfrmUser::UpdateSelfProtection() {
  // A current id of zero stands for nobody; without this test it would match a user whose Id is 0
  // and lock the boxes for a new account.
  const bool own = FCurrentUserId != 0 && FCurrentUserId == FUser.Id;
  for (QCheckBox* check : {chkActive, chkAdmin}) {
    // Both states are set, not just the locked one, because the same window can later load a
    // different user.
    SetControlEnabled(check, !own);
    check->setToolTip(own ? SelfProtectionHint() : QString());
  }
}

// Hashing is slow by design and salted, so two calls for one password give different hashes. The
// last result is kept for as long as the password stays the same, which lets the user checked by
// Validate and the one stored by Save carry the same hash. FHasHash tells an empty cache from a
// cached value.
QString TfrmUser::PasswordHashFor(const QString& APassword) {
  if (!FHasHash || APassword != FHashedPassword) {
    FPasswordHash = PasswordHasher ? PasswordHasher(APassword) : HashPassword(APassword);
    FHashedPassword = APassword;
    FHasHash = true;
  }
  return FPasswordHash;
}

TUser TfrmUser::User() {
  // Starting from the loaded user keeps what has no control here, such as the id, the dates and
  // the stored password hash.
  TUser user = FUser;
  user.Login = edLogin->text();
  user.FullName = edFullName->text();
  user.Email = edEmail->text();
  user.IsActive = chkActive->isChecked();
  user.IsAdmin = chkAdmin->isChecked();
  user.MustChangePassword = chkMustChangePassword->isChecked();
  user.Notes = mmNotes->toPlainText();
  user.Permissions = FPermissions;
  user.RoleIds = FRoleIds;
  // Role permissions are worked out again from the roles ticked now, so Validate counts the
  // current choice and not the loaded one.
  user.RolePermissions = RolesPermissions(FRoles, FRoleIds);
  // FCompanyIds itself stays untouched, so the separate choice is not lost while access to all
  // companies is on.
  user.CompanyIds = FAllCompanies ? TUserRoleIds() : FCompanyIds;
  user.CompanyRoles = FCompanyRoles;
  // A typed password replaces the stored hash. An empty one is never hashed:
  // an account without a usable hash is refused by the checks.
  const QString password = edPassword->text();
  if (!password.isEmpty())
    user.PasswordHash = PasswordHashFor(password);
  return NormalizeUser(user);
}

// The checks run from the login to the companies, and each is skipped once an earlier one failed,
// so the message and the focus belong to the first problem. It shows the outcome in the status
// line and changes no stored data.
bool TfrmUser::Validate() {
  const QString password = edPassword->text();
  const QString repetition = edPasswordConfirm->text();
  TUserValidationResult result = ValidateLogin(edLogin->text());
  // The user's own id goes along so that keeping an unchanged login is not taken for a duplicate.
  if (!UserValidationFailed(result) && FRepository && FRepository->LoginExists(edLogin->text(), FUser.Id))
    result = MakeValidationResult(
        ufLogin, QStringLiteral("Login \"%1\" ma już inny użytkownik.").arg(TrimText(edLogin->text())));
  // With a stored hash and both fields empty the password is left alone and nothing is checked.
  // With a stored hash, an empty password and a typed repetition, the error goes to the repetition
  // field. Without a stored hash, an empty password is refused.
  if (!UserValidationFailed(result) &&
      (!UserHasPassword(FUser) || !password.isEmpty() || !repetition.isEmpty())) {
    if (!UserHasPassword(FUser) && password.isEmpty())
      result = MakeValidationResult(ufPassword, QStringLiteral("Podaj hasło nowego użytkownika."));
    else if (password.isEmpty())
      // Only the repetition typed: the two differ.
      result =
          MakeValidationResult(ufPasswordConfirm, QStringLiteral("Powtórzone hasło różni się od hasła."));
    else
      result = ValidatePasswordConfirmation(password, repetition);
  }
  TUser user;
  // Building the user may hash the password, so this waits until the cheaper checks have passed.
  if (!UserValidationFailed(result)) {
    user = User();
    result = ValidateUser(user);
  }
  // Without any company in the database the tab is hidden and there is
  // nothing to choose.
  if (!UserValidationFailed(result) && !FCompanies.isEmpty() && !FAllCompanies && CountIds(FCompanyIds) == 0)
    result = MakeValidationResult(ufCompanies,
                                  QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo "
                                                 "„Dostęp do wszystkich firm” (zakładka „Firmy”)."));
  if (UserValidationFailed(result)) {
    ShowStatus(result.Message, true);
    FocusField(result.Field);
    return false;
  }
  // This is a hint, not a failure: the method still returns true. Administrators are left out
  // because they have all permissions, and inactive accounts because they are not meant to log in.
  // One permission from either the user or a role is enough to avoid it.
  if (user.IsActive && !user.IsAdmin && CountFunctionPermissions(user.Permissions) == 0 &&
      CountFunctionPermissions(user.RolePermissions) == 0)
    ShowStatus(QStringLiteral("Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji "
                              "programu."),
               false);
  else
    ShowStatus(QString(), false);
  return true;
}

// Every field not named with its own page lies on the first tab, which is the starting value of
// page.
void TfrmUser::FocusField(TUserField AField) {
  QWidget* control = nullptr;
  TAppLayoutGroup* page = tabUser;
  switch (AField) {
  case ufNone: break;
  case ufLogin: control = edLogin; break;
  case ufPassword: control = edPassword; break;
  case ufPasswordConfirm: control = edPasswordConfirm; break;
  case ufFullName: control = edFullName; break;
  case ufEmail: control = edEmail; break;
  case ufNotes: control = mmNotes; break;
  case ufPermissions:
    page = tabPermissions;
    control = tvPermissions;
    break;
  case ufCompanies:
    page = FCompaniesTab;
    control = FCompaniesView;
    break;
  }
  // The page has to be selected first, because a control on a hidden page cannot take the focus.
  grpTabs->SelectPage(grpTabs->IndexOf(page));
  FocusControl(control);
}

bool TfrmUser::ActingUserMayManage(QString& AReason) {
  // The session's check also hides the administration of the main window.
  return FAdministratorCheck.Allows(AReason);
}

// Returns true only when the user was stored, or merely accepted if there is no repository. The
// right to manage is checked before the input, so a refused user sees that reason first.
bool TfrmUser::Save() {
  // Only an active administrator stores users, however the window was reached.
  if (QString reason; FRepository && !ActingUserMayManage(reason)) {
    ShowStatus(reason, true);
    return false;
  }
  if (!Validate())
    return false;
  // Builds the user again after Validate; the cached hash makes it equal to the one just checked.
  TUser user = User();
  if (FRepository) {
    // A refusal by the repository is shown in the window, and the typed data, password included,
    // stays for another try. Other exceptions pass through to the caller.
    try {
      FRepository->Save(user);
    } catch (const EUserError& error) {
      ShowStatus(error.Message(), true);
      return false;
    }
  }
  // From here the stored user is the base for the next User call, so a second save starts from its
  // new state.
  FUser = user;
  FPermissions = user.Permissions;
  {
    // The typed password is now part of the stored hash. Left in the fields, it would be hashed
    // and saved again next time. Muting the handlers keeps this clearing from counting as an edit.
    const QScopedValueRollback<bool> filling(FUpdating, true);
    edPassword->clear();
    edPasswordConfirm->clear();
  }
  // The cache also holds the password in plain text, so it is dropped as soon as the save no
  // longer needs it.
  FHashedPassword.clear();
  FPasswordHash.clear();
  FHasHash = false;
  UpdateInfoLabels();
  ShowStatus(QStringLiteral("Zapisano użytkownika."), false);
  return true;
}

void TfrmUser::btnSaveClick() {
  // After a failed save the window stays open with the message and the focus that Save or Validate
  // has set.
  if (Save())
    done(mrOk);
}
