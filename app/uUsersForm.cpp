/*
 * Lists the users and lets an administrator add, edit and delete them and open the windows for
 * roles and sessions. Initialize must follow the constructor: it supplies the repository and the
 * logged-in user and loads the list. FillUserGrid draws from FUsers, FRoles and FCompanies, so
 * these are set before it runs. A command asks StillManages, works through a replaceable callback,
 * and those that change users then reload and report in the status line. The windows opened from
 * here receive OpenedWindowsCheck, which leads back to Allows, so a refusal noticed in one of them
 * empties this list as well.
 */
#include "uUsersForm.h"

#include "uAppDialog.h"
#include "uAppGridSearch.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uLogger.h"
#include "uUserForm.h"
#include "uUserRepository.h"
#include "uUserRolesForm.h"
#include "uUserSessionLock.h"

#include <QPointer>

namespace {

constexpr int ButtonWidth = 110;
constexpr int SearchWidth = 200;

const QString& UsersAdminOnlyText() {
  static const QString text =
      QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora.");
  return text;
}

// A user who never logged in reads "nigdy".
class TLastLoginDelegate : public TAppGridDelegate {
public:
  TLastLoginDelegate(TAppGridView* AView, const TfrmUsers* AForm) : TAppGridDelegate(AView), FForm(AForm) {}

protected:
  // Changes only the painted text; the cell's value stays null. The base class goes first because
  // it fills the option, text included, and would overwrite the word set here. Record -1 is
  // outside the list and so gives the text for "never".
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    TAppGridDelegate::initStyleOption(option, index);
    if (index.column() == TfrmUsers::colLastLogin && index.data(Qt::EditRole).isNull())
      option->text = FForm->LastLoginText(-1);
  }

private:
  // Not owned: the form has to live as long as the delegate paints.
  const TfrmUsers* FForm;
};

} // namespace

TfrmUsers::TfrmUsers(QWidget* AOwner)
    : TAppCodeForm(AOwner, QStringLiteral("Użytkownicy programu"), QString()) {
  setObjectName(QStringLiteral("frmUsers"));
  setWindowTitle(QStringLiteral("Użytkownicy programu"));
  resize(UsersFormClientWidth, UsersFormClientHeight);
  setMinimumSize(UsersFormMinWidth, UsersFormMinHeight);

  // The repository, the user and the companies are read when the editor is opened, not here, as
  // they are set only after the constructor. The inner callback prepares the form with its own
  // copies of the id and the companies.
  FEditor = [this](TUser& AUser) {
    const qint32 current = FCurrentUser.Id;
    const TUserCompanyInfos companies = FCompanies;
    return TfrmUser::Execute(AUser, FRepository,
                             [current, companies, check = OpenedWindowsCheck()](TfrmUser& AForm) {
                               AForm.SetCurrentUserId(current);
                               AForm.SetCompanies(companies);
                               AForm.SetAdministratorCheck(check);
                             });
  };
  FConfirm = [](const QString& AQuestion) { return ShowConfirmDialog(AQuestion, QString(), false); };
  FRolesEditor = [this](const TAdministratorCheck& ACheck) {
    TfrmUserRoles::Execute(FRepository, FCurrentUser, ACheck);
  };

  TAppLayoutGroup* list = AddGroup(Body(), QStringLiteral("Lista użytkowników"), ldVertical);
  list->SetAlignVert(avClient);
  TAppLayoutGroup* buttons = AddPanel(list, ldHorizontal);
  btnAdd = AddButton(
      buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddUser(); }, ButtonWidth);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnEdit = AddButton(
      buttons, QStringLiteral("Edytuj"), aiSearch, [this] { EditUser(); }, ButtonWidth);
  btnEdit->setObjectName(QStringLiteral("btnEdit"));
  btnDelete = AddButton(
      buttons, QStringLiteral("Usuń"), aiDelete, [this] { DeleteUser(); }, ButtonWidth);
  btnDelete->setObjectName(QStringLiteral("btnDelete"));
  FRolesButton = AddButton(
      buttons, QStringLiteral("Role..."), aiSettings, [this] { EditRoles(); }, ButtonWidth);
  FRolesButton->setObjectName(QStringLiteral("btnRoles"));
  FRolesButton->setToolTip(QStringLiteral("Role - nazwane zestawy uprawnień przypisywane użytkownikom"));
  FSessionsButton = AddButton(
      buttons, QStringLiteral("Zalogowani..."), aiUsers, [this] { ShowSessions(); }, ButtonWidth + 20);
  FSessionsButton->setObjectName(QStringLiteral("btnSessions"));
  FSessionsButton->setToolTip(
      QStringLiteral("Kto pracuje w programie, na którym komputerze - z możliwością wylogowania"));
  // Stays hidden until SetSessionsEditor supplies something to open.
  SetControlVisible(FSessionsButton, false);

  AddGrid(list, FView, 200);
  FView->setObjectName(QStringLiteral("tvUsers"));
  FView->SetGroupingAllowed(false);
  FView->SetEmptyText(QStringLiteral("Brak użytkowników."));
  AddGridColumn(FView, QStringLiteral("Id"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Login"), TAppValueType::String, 140, false);
  AddGridColumn(FView, QStringLiteral("Imię i nazwisko"), TAppValueType::String, 200, false);
  AddGridColumn(FView, QStringLiteral("E-mail"), TAppValueType::String, 180, false);
  AddGridColumn(FView, QStringLiteral("Administrator"), TAppValueType::Boolean, 90, false);
  AddGridColumn(FView, QStringLiteral("Aktywny"), TAppValueType::Boolean, 70, false);
  AddGridDateTimeColumn(FView, QStringLiteral("Ostatnie logowanie"), 130);
  AddGridColumn(FView, QStringLiteral("Role"), TAppValueType::String, 180, false);
  AddGridColumn(FView, QStringLiteral("Firmy"), TAppValueType::String, 180, false);
  // Shown by SetCompanies once there are companies to name.
  FView->SetColumnVisible(colCompanies, false);
  FView->setItemDelegate(new TLastLoginDelegate(FView, this));
  SetGridCommand(FView, [this] { EditUser(); }, {});
  connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this] { UpdateButtons(); }));
  FGridSearch = new TAppGridSearch(this, buttons, {FView}, SearchWidth);

  btnClose = AddFooterButton(QStringLiteral("Zamknij"), aiCancel, {}, mrClose);
  btnClose->setObjectName(QStringLiteral("btnClose"));

  UpdateButtons();
  AfterConstruction();
}

TfrmUsers::~TfrmUsers() = default;

void TfrmUsers::Execute(TUserRepository* ARepository, const TUser& ACurrentUser) {
  InitializeAppearance();
  TfrmUsers form(nullptr);
  form.Initialize(ARepository, ACurrentUser);
  form.exec();
}

void TfrmUsers::Initialize(TUserRepository* ARepository, const TUser& ACurrentUser) {
  FRepository = ARepository;
  FCurrentUser = ACurrentUser;
  SubtitleText()->setText(QStringLiteral("Zalogowany: ") + UserDisplayName(FCurrentUser));
  LoadUsers(0);
}

// Company names are looked up while the grid is filled, so the rows are drawn again; the users are
// not read from the repository. An empty list hides the column.
void TfrmUsers::SetCompanies(const TUserCompanyInfos& ACompanies) {
  FCompanies = ACompanies;
  FView->SetColumnVisible(colCompanies, !FCompanies.isEmpty());
  FillUserGrid();
}

// An empty function is allowed and hides the button again.
void TfrmUsers::SetSessionsEditor(TSessionsEditorFunc AEditor) {
  FSessionsEditor = std::move(AEditor);
  SetControlVisible(FSessionsButton, static_cast<bool>(FSessionsEditor));
  UpdateButtons();
}

bool TfrmUsers::CanManage() const { return FRepository && FCurrentUser.IsAdmin && FCurrentUser.IsActive; }

void TfrmUsers::SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }

// Holds a QPointer, which becomes null when the form is destroyed: a check kept longer than the
// form then answers false, with the reason left as it was, instead of calling a dead object.
TAdministratorCheck TfrmUsers::OpenedWindowsCheck() {
  return TAdministratorCheck(
      [form = QPointer<TfrmUsers>(this)](QString& AReason) { return form && form->Allows(AReason); });
}

// Once a refusal has cleared IsAdmin, this stops at CanManage, so the session is not asked again
// and the reason already shown remains.
bool TfrmUsers::StillManages() {
  QString reason;
  return CanManage() && Allows(reason);
}

// Refuses when the session's check does, with its reason, or when the user held here is no active
// administrator, with the general text. A refusal empties FUsers, so callers must not keep a
// reference or an index into it across this call.
bool TfrmUsers::Allows(QString& AReason) {
  // The session is asked every time: after a refusal its reason still holds.
  if (FAdministratorCheck.Allows(AReason)) {
    if (CanManage())
      return true;
    AReason = UsersAdminOnlyText();
  }
  // The other users' data are no longer his to see.
  FCurrentUser.IsAdmin = false;
  // Both lists are emptied before the refill, which then draws no rows. IsAdmin is already false,
  // so the same call also disables the command buttons.
  FUsers.clear();
  FRoles.clear();
  FillUserGrid();
  ShowStatus(AReason, true);
  return false;
}

void TfrmUsers::ShowStatus(const QString& AText, bool AIsError) {
  ShowColouredStatus(this, AText, AIsError);
  StatusLabel()->setToolTip(AText);
}

// The status colour is chosen when a message is shown, so the current one is shown again with its
// text and error flag to take the new theme's colour.
void TfrmUsers::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  ShowStatus(StatusText(), StatusIsError());
}

// Goes by the flags held here; asking the session is left to the commands that call it.
void TfrmUsers::LoadUsers(qint32 ASelectId) {
  if (!CanManage()) {
    FUsers.clear();
    FRoles.clear();
    FillUserGrid();
    ShowStatus(UsersAdminOnlyText(), true);
    return;
  }
  // Users and roles are read together because a user carries only role ids; their names come from
  // FRoles during the fill.
  FUsers = FRepository->GetUsers(false);
  FRoles = FRepository->GetRoles(false);
  // The rows must be there before a user can be selected. The first row gets the focus only when
  // the wanted user was not selected and no row is focused, so LoadUsers(0) leaves an existing
  // focus alone.
  FillUserGrid();
  // Without a particular user the list starts at its first row.
  if ((ASelectId == 0 || !SelectUser(ASelectId)) && FocusedGridRow(FView) < 0 && !FUsers.isEmpty())
    FView->FocusRecord(0);
  // Needed again after the fill has done it, because the focus may have moved since.
  UpdateButtons();
}

void TfrmUsers::FillUserGrid() {
  const int count = CountUsers(FUsers);
  FillGridRecords(FView, count, [&](int row) {
    const TUser& user = FUsers[row];
    SetGridValue(FView, row, colId, user.Id);
    SetGridValue(FView, row, colLogin, user.Login);
    SetGridValue(FView, row, colFullName, user.FullName);
    SetGridValue(FView, row, colEmail, user.Email);
    SetGridValue(FView, row, colAdmin, user.IsAdmin);
    SetGridValue(FView, row, colActive, user.IsActive);
    SetGridDate(FView, row, colLastLogin, user.LastLoginAt);
    SetGridValue(FView, row, colRoles, RoleNamesText(FRoles, user.RoleIds));
    // An administrator is shown with all companies, whatever ids are stored for him.
    SetGridValue(FView, row, colCompanies,
                 user.IsAdmin ? QStringLiteral("wszystkie (administrator)")
                              : CompanyNamesText(FCompanies, user.CompanyIds));
  });
  UpdateButtons();
}

// The record number indexes both FUsers and the grid's data, which holds because FillUserGrid
// writes user n to row n. With three users, records 0 to 2 are valid; -1 or 3 gives "nigdy", as
// does a user without a login time.
QString TfrmUsers::LastLoginText(int ARecord) const {
  if (ARecord >= 0 && ARecord < CountUsers(FUsers) && FUsers[ARecord].LastLoginAt.isValid())
    return FView->Rows()->Data()->DisplayText(ARecord, colLastLogin);
  return QStringLiteral("nigdy");
}

// Finds the user by the id in the focused row and hands out a copy; on false AUser is left
// unchanged.
bool TfrmUsers::SelectedUser(TUser& AUser) const {
  const int index = IndexOfUser(FUsers, FocusedGridId(FView, colId));
  if (index < 0)
    return false;
  AUser = FUsers[index];
  return true;
}

// 0 stands for no selection, the same value that LoadUsers takes as no particular user.
qint32 TfrmUsers::SelectedUserId() const {
  TUser user;
  return SelectedUser(user) ? user.Id : 0;
}

bool TfrmUsers::SelectUser(qint32 AId) {
  return IndexOfUser(FUsers, AId) >= 0 && SelectGridRowById(FView, AId, colId);
}

void TfrmUsers::UpdateButtons() {
  const bool manage = CanManage();
  const qint32 selected = SelectedUserId();
  for (QPushButton* button : {btnAdd, FRolesButton, FSessionsButton})
    SetControlEnabled(button, manage);
  SetControlEnabled(btnEdit, manage && selected != 0);
  // One's own account cannot be deleted; DeleteUser tests this again, as it can be called without
  // the button.
  SetControlEnabled(btnDelete, manage && selected != 0 && selected != FCurrentUser.Id);
}

bool TfrmUsers::AddUser() {
  if (!StillManages() || !FEditor)
    return false;
  TUser user;
  InitUser(user);
  // Set after InitUser, so that the defaults cannot overwrite it, and before the editor, which
  // receives this record.
  user.MustChangePassword = true;
  if (!FEditor(user))
    return false;
  // Relies on the editor having put the stored id into the record; an id that is not found merely
  // leaves the focus to the rule in LoadUsers.
  LoadUsers(user.Id);
  ShowStatus(QStringLiteral("Dodano użytkownika %1.").arg(user.Login), false);
  return true;
}

bool TfrmUsers::EditUser() {
  TUser user;
  // The user is copied before the right is asked, and the editor works on that copy, so a refusal
  // that empties FUsers in the meantime does not touch it.
  if (!SelectedUser(user) || !StillManages() || !FEditor)
    return false;
  if (!FEditor(user))
    return false;
  LoadUsers(user.Id);
  ShowStatus(QStringLiteral("Zapisano użytkownika %1.").arg(user.Login), false);
  return true;
}

// Runs from cheap to costly: the local flags and the selection, one's own account, the session's
// check, and only then the session table and the question. Somebody without the right is therefore
// neither asked nor told who is logged in.
bool TfrmUsers::DeleteUser() {
  TUser user;
  if (!CanManage() || !SelectedUser(user))
    return false;
  if (user.Id == FCurrentUser.Id) {
    ShowStatus(QStringLiteral("Nie możesz usunąć własnego konta."), true);
    return false;
  }
  if (!StillManages())
    return false;
  QString question =
      QStringLiteral("Usunąć użytkownika %1 wraz z jego uprawnieniami?").arg(UserDisplayName(user));
  // An open session does not prevent the deletion; its sentence is only put in front of the
  // question.
  if (const QString session = OpenSessionText(user); !session.isEmpty())
    question = session + u' ' + question;
  if (!FConfirm || !FConfirm(question))
    return false;
  // The answer may have taken a while: the right is asked once more.
  if (!StillManages())
    return false;
  // Only EUserError is turned into a status message, and the list stays as it was; other
  // exceptions go on to the caller.
  try {
    FRepository->Delete(user.Id);
  } catch (const EUserError& error) {
    ShowStatus(error.Message(), true);
    return false;
  }
  LoadUsers(0);
  ShowStatus(QStringLiteral("Usunięto użytkownika %1.").arg(user.Login), false);
  return true;
}

// Empty when there is no lock, when the table cannot be read, or when the user is not in it, so an
// empty text does not prove that the user is logged out.
QString TfrmUsers::OpenSessionText(const TUser& AUser) {
  if (!FSessionLock)
    return {};
  TUserSessionEntries sessions;
  try {
    sessions = FSessionLock->Sessions();
  } catch (const std::exception& e) {
    // The question is asked all the same, without the session.
    LogWarning(QStringLiteral("Nie udało się odczytać zalogowanych użytkowników: ") + ExceptionMessage(e));
    return {};
  }
  for (const TUserSessionEntry& entry : sessions)
    if (entry.UserId == AUser.Id)
      return entry.ComputerName.isEmpty()
                 ? QStringLiteral("Użytkownik %1 jest teraz zalogowany.").arg(UserDisplayName(AUser))
                 : QStringLiteral("Użytkownik %1 jest teraz zalogowany na komputerze %2.")
                       .arg(UserDisplayName(AUser), entry.ComputerName);
  return {};
}

bool TfrmUsers::EditRoles() {
  if (!StillManages() || !FRolesEditor)
    return false;
  // Remembered before the role window opens, because the list is read again afterwards: roles may
  // have been renamed or deleted, and the Role column shows their names.
  const qint32 selected = SelectedUserId();
  FRolesEditor(OpenedWindowsCheck());
  // A refusal in the role list has emptied this list and said why.
  if (CanManage())
    LoadUsers(selected);
  return true;
}

// True means that the window was opened. Without an editor the session is not even asked.
bool TfrmUsers::ShowSessions() {
  if (!FSessionsEditor || !StillManages())
    return false;
  FSessionsEditor(OpenedWindowsCheck());
  return true;
}
