#pragma once
// The modal list of roles, named sets of rights that administrators give to
// users: an administrator adds, edits and deletes them. A role that users
// still hold is not deleted; the refusal names them.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"

#include <functional>

class TAppLabel;
class TUserRepository;

// Edits the role in and out; true when it was saved.
using TUserRoleEditorFunc = std::function<bool(TUserRole& ARole)>;
// Asks the question; true for yes.
using TUserRoleConfirmFunc = std::function<bool(const QString& AQuestion)>;

inline constexpr int UserRolesFormClientWidth = 900;

class TfrmUserRoles : public TAppCodeForm {
  Q_OBJECT
public:
  enum { colId, colName, colDescription, colActive, colFunctions, colUsers };

  TfrmUserRoles(QWidget* AOwner, TUserRepository* ARepository, const TUser& ACurrentUser);
  ~TfrmUserRoles() override;

  static void Execute(TUserRepository* ARepository, const TUser& ACurrentUser,
                      const TAdministratorCheck& ACheck);

  // The session's check, asked before every command here and by the role
  // editor (refusing until given).
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }

  // A repository and an active administrator as the logged-in user.
  bool CanManage() const;
  // 0 keeps the focused role.
  void LoadRoles(qint32 ASelectId);
  int SelectedIndex() const;
  bool SelectRole(qint32 AId);
  bool AddRole();
  bool EditRole();
  bool DeleteRole();

  const TUserRoles& Roles() const { return FRoles; }
  TAppGridView* View() const { return FView; }
  QString SummaryText() const;
  QPushButton* AddRoleButton() const { return FAddButton; }
  QPushButton* EditButton() const { return FEditButton; }
  QPushButton* DeleteButton() const { return FDeleteButton; }

  TUserRoleEditorFunc Editor;
  TUserRoleConfirmFunc Confirm;

private:
  void UpdateButtons();
  // The logged-in user, as stored now, still an active administrator;
  // otherwise the status line says why nothing happens.
  bool StillManages();
  // The check; on a refusal the list empties and the status line says why.
  bool Allows(QString& AReason);

  TUserRepository* FRepository = nullptr;
  TUser FCurrentUser;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  TUserRoles FRoles;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  QPushButton* FAddButton = nullptr;
  QPushButton* FEditButton = nullptr;
  QPushButton* FDeleteButton = nullptr;
  TAppLabel* FSummary = nullptr;
};
