#pragma once
// The administrator's list of the program's users, opened as a tab: every
// user with login, name, e-mail, flags, last login, roles and companies.
// From it an administrator adds, edits and deletes users, opens the role
// list and, with a session lock, the logged-in users window.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"

#include <functional>

class TAppGridSearch;
class TUserRepository;
class TUserSessionLock;

// Edits the user in and out; true when it was saved.
using TUserEditorFunc = std::function<bool(TUser& AUser)>;
// Asks the question; true for yes.
using TConfirmFunc = std::function<bool(const QString& AQuestion)>;
// Shows the logged-in users window, which asks the check before every read
// and request.
using TSessionsEditorFunc = std::function<void(const TAdministratorCheck& ACheck)>;

inline constexpr int UsersFormClientWidth = 860;
inline constexpr int UsersFormClientHeight = 520;
inline constexpr int UsersFormMinWidth = 700;
inline constexpr int UsersFormMinHeight = 400;

class TfrmUsers : public TAppCodeForm {
  Q_OBJECT
public:
  enum { colId, colLogin, colFullName, colEmail, colAdmin, colActive, colLastLogin, colRoles, colCompanies };

  explicit TfrmUsers(QWidget* AOwner = nullptr);
  ~TfrmUsers() override;

  static void Execute(TUserRepository* ARepository, const TUser& ACurrentUser);

  void Initialize(TUserRepository* ARepository, const TUser& ACurrentUser);
  void SetCompanies(const TUserCompanyInfos& ACompanies);
  void SetSessionsEditor(TSessionsEditorFunc AEditor);
  // The session lock of the program: the delete question names the open
  // session of the user to delete.
  void SetSessionLock(TUserSessionLock* ALock) { FSessionLock = ALock; }
  // Asked in place of the window's own read of the user's flags; the main
  // window's also hides its administration commands on a refusal.
  void SetAdministratorCheck(TAdministratorCheck ACheck);
  // What the windows opened from here ask: the check above, and on a
  // refusal this list empties as well.
  TAdministratorCheck OpenedWindowsCheck();

  bool CanManage() const;
  // 0 selects nobody in particular.
  void LoadUsers(qint32 ASelectId);
  bool SelectUser(qint32 AId);
  qint32 SelectedUserId() const;
  bool SelectedUser(TUser& AUser) const;
  bool AddUser();
  bool EditUser();
  bool DeleteUser();
  bool EditRoles();
  bool ShowSessions();

  // The text of the cell "Ostatnie logowanie" of the record.
  QString LastLoginText(int ARecord) const;
  void ShowStatus(const QString& AText, bool AIsError);
  void ThemeChanged() override;

  const TUsers& Users() const { return FUsers; }
  TAppGridView* View() const { return FView; }
  TAppGridSearch* GridSearch() const { return FGridSearch; }

  TUserEditorFunc FEditor;
  TConfirmFunc FConfirm;
  std::function<void(const TAdministratorCheck& ACheck)> FRolesEditor;

  QPushButton* btnAdd = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* FRolesButton = nullptr;
  QPushButton* FSessionsButton = nullptr;
  QPushButton* btnClose = nullptr;

private:
  void FillUserGrid();
  void UpdateButtons();
  // The logged-in user, as stored now, still an active administrator;
  // otherwise the status line says why nothing happens.
  bool StillManages();
  bool Allows(QString& AReason);
  // "The user is logged in now on ...", or nothing without an open session.
  QString OpenSessionText(const TUser& AUser);

  TUserRepository* FRepository = nullptr;
  TUser FCurrentUser;
  TUsers FUsers;
  TUserRoles FRoles;
  TUserCompanyInfos FCompanies;
  TSessionsEditorFunc FSessionsEditor;
  TUserSessionLock* FSessionLock = nullptr;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  TAppGridView* FView = nullptr;
  TAppGridSearch* FGridSearch = nullptr;
};
