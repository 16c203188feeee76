#pragma once
// The modal editor of one program user: login, password, personal data,
// account flags and notes, the user's own rights per program function, the
// roles given in every company, and the companies with the roles given in
// each. "Zapisz" checks the entries, stores the user through the user
// repository and closes; the caller then gets the user as stored.
//
// The rights tabs live in uUserFormRights.cpp.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"

#include <functional>
#include <initializer_list>

class TAppLabel;
class TUserRepository;

// Edits the rights of one function; true when they were confirmed.
using TUserPermissionEditor =
    std::function<bool(const TAppFunction& AFunction, TUserPermissions& APermissions, const QString& AName)>;
// Makes the stored hash of a typed password.
using TUserPasswordHasher = std::function<QString(const QString& APassword)>;

// Shared by the user administration windows.
// The status line with empty texts in the information colour, errors in the
// error colour and other texts in the success colour.
void ShowColouredStatus(TAppCodeForm* AForm, const QString& AText, bool AIsError);
// Cuts the memo's text at AMaxLength as it is typed; AChanged runs for
// every other change.
void LimitMemoLength(TAppCodeForm* AForm, QPlainTextEdit* AMemo, int AMaxLength,
                     std::function<void()> AChanged);
// A grid delegate that shows an empty check cell of the columns from
// AFirstColumn to ALastColumn as an inactive check box: the function does not
// offer that permission.
TAppGridDelegate* NewOfferedPermissionDelegate(TAppGridView* AView, int AFirstColumn, int ALastColumn);
// Sets the record count and fills each record inside one update of the grid.
void FillGridRecords(TAppGridView* AView, int ACount, const std::function<void(int ARecord)>& AFill);
// A double click on a row and the plain keys in the grid run ACommand.
void SetGridCommand(TAppGridView* AView, std::function<void()> ACommand, std::initializer_list<int> AKeys);

inline constexpr int UserFormClientWidth = 860;
inline constexpr int UserFormClientHeight = 600;
inline constexpr int UserFormMinWidth = 780;
inline constexpr int UserFormMinHeight = 560;
inline constexpr int UserFormPasswordMaxLength = 50;
inline constexpr int UserFormPermissionButtonWidth = 150;

class TfrmUser : public TAppCodeForm {
  Q_OBJECT
public:
  // The columns of the permission grid, in order.
  enum {
    colGroup,
    colFunction,
    colView,
    colAdd,
    colEdit,
    colDelete,
    colPrint,
    colSend,
    colReceive,
    colRolePermissions
  };
  // The columns of the company grid, in order.
  enum { colCompanyId, colCompanyAccess, colCompanyName, colCompanyIdentity, colCompanyRoles };

  explicit TfrmUser(QWidget* owner = nullptr);
  ~TfrmUser() override;

  // Shows the window for AUser; `AConfigure` may set the acting user and the
  // companies. True with the stored user in AUser after a successful save.
  static bool Execute(TUser& AUser, TUserRepository* ARepository,
                      const std::function<void(TfrmUser&)>& AConfigure = {});

  void LoadUser(const TUser& AUser);
  bool Validate();
  bool Save();

  // The user as entered (hashes a typed password once per distinct text).
  TUser User();
  // The record loaded, after a successful save the stored one.
  const TUser& LoadedUser() const { return FUser; }

  TUserRepository* Repository() const { return FRepository; }
  void SetRepository(TUserRepository* ARepository) { FRepository = ARepository; }
  qint32 CurrentUserId() const { return FCurrentUserId; }
  // The acting administrator; also recomputes the protection of his own account.
  void SetCurrentUserId(qint32 AId);
  // The session's check, asked before every save and by the permission
  // editor (refusing until given).
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }

  // Empty: the permission editor dialog.
  TUserPermissionEditor PermissionEditor;
  // HashPassword unless a test counts the derivations.
  TUserPasswordHasher PasswordHasher;

  // ---- Rights tabs (uUserFormRights.cpp) ----
  TUserPermissions GridPermissions(const QString& AFunctionCode) const;
  TUserPermissions RolePermissions(const QString& AFunctionCode) const;
  QString FocusedFunctionCode() const;
  // An empty code means the focused row.
  bool EditPermission(const QString& AFunctionCode);
  void SetPermission(const QString& AFunctionCode, TUserPermission APermission, bool AChecked);
  void GrantAll();
  void GrantViewOnly();
  void ClearPermissions();

  void SetRoles(const TUserRoles& ARoles);
  void SetRoleAssigned(qint32 ARoleId, bool AAssigned);
  const TUserRoles& Roles() const { return FRoles; }
  const TUserRoleIds& RoleIds() const { return FRoleIds; }

  void SetCompanies(const TUserCompanyInfos& ACompanies);
  const TUserCompanyInfos& Companies() const { return FCompanies; }
  void SetAllCompanies(bool AValue);
  bool AllCompanies() const { return FAllCompanies; }
  const TUserRoleIds& CompanyIds() const { return FCompanyIds; }
  const TUserCompanyRoles& CompanyRoles() const { return FCompanyRoles; }
  void SetCompanyAccess(qint32 ACompanyId, bool AAccess);
  bool HasCompanyAccess(qint32 ACompanyId) const;
  void SetCompanyRole(qint32 ACompanyId, qint32 ARoleId, bool AAssigned);
  bool ToggleFocusedCompany();
  qint32 FocusedCompanyId() const;
  void FocusCompany(qint32 ACompanyId);

  TAppLayoutGroup* RolesTab() const { return FRolesTab; }
  TAppGridView* RolesView() const { return FRolesView; }
  TAppLayoutGroup* CompaniesTab() const { return FCompaniesTab; }
  TAppGridView* CompaniesView() const { return FCompaniesView; }
  QCheckBox* AllCompaniesCheck() const { return FAllCompaniesCheck; }
  QPushButton* CompanyAccessButton() const { return FCompanyAccessButton; }
  TAppGridView* CompanyRolesView() const { return FCompanyRolesView; }
  TAppLabel* CompanyRolesLabel() const { return FCompanyRolesLabel; }
  // ---- end of rights tabs ----

  // Empty texts in the information colour, errors in the error colour,
  // other texts in the success colour.
  void ShowStatus(const QString& AText, bool AIsError);
  void ThemeChanged() override;

protected:
  void showEvent(QShowEvent* event) override;

public:
  TAppLayoutGroup* grpTabs = nullptr;
  TAppLayoutGroup* tabUser = nullptr;
  TAppLayoutGroup* tabPermissions = nullptr;
  QLineEdit* edLogin = nullptr;
  QLineEdit* edPassword = nullptr;
  QLineEdit* edPasswordConfirm = nullptr;
  TAppLabel* lblPasswordHint = nullptr;
  QLineEdit* edFullName = nullptr;
  QLineEdit* edEmail = nullptr;
  QCheckBox* chkActive = nullptr;
  QCheckBox* chkAdmin = nullptr;
  QCheckBox* chkMustChangePassword = nullptr;
  TAppLabel* lblCreated = nullptr;
  TAppLabel* lblModified = nullptr;
  TAppLabel* lblLastLogin = nullptr;
  QPlainTextEdit* mmNotes = nullptr;
  QPushButton* btnPermissionEdit = nullptr;
  QPushButton* btnGrantAll = nullptr;
  QPushButton* btnGrantView = nullptr;
  QPushButton* btnClearPermissions = nullptr;
  TAppGridView* tvPermissions = nullptr;
  TAppLabel* lblPermissionsHint = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  void EditorChange(QObject* ASender);
  void ClearStatusError();
  void UpdateHeader();
  void UpdateInfoLabels();
  void UpdateSelfProtection();
  QString PasswordHashFor(const QString& APassword);
  void FocusField(TUserField AField);
  // The active administrator acting here, read again from the database;
  // false with the reason to show.
  bool ActingUserMayManage(QString& AReason);
  void btnSaveClick();

  // Rights tabs.
  void CreatePermissionsTab();
  void CreateRolesTab();
  void CreateCompaniesTab();
  void FillPermissions();
  void FillPermissionRow(int ARow);
  void UpdatePermissionButtons();
  void ApplyToAll(int AKind);
  void FillRoles();
  void FillCompanies();
  void FillCompanyRoles();
  bool IsAdminTicked() const;
  void ApplyColumnWidths();
  void SizePermissionColumns();

  TUser FUser;
  TFunctionPermissions FPermissions;
  TAppFunctions FFunctions;
  TUserRepository* FRepository = nullptr;
  qint32 FCurrentUserId = 0;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  bool FUpdating = false;
  QString FHashedPassword;
  QString FPasswordHash;
  bool FHasHash = false;
  bool FColumnsSized = false;

  TUserRoles FRoles;
  TUserRoleIds FRoleIds;
  TAppLayoutGroup* FRolesTab = nullptr;
  TAppGridView* FRolesView = nullptr;
  TAppLabel* FRolesHint = nullptr;
  TUserCompanyInfos FCompanies;
  bool FAllCompanies = true;
  TUserRoleIds FCompanyIds;
  TUserCompanyRoles FCompanyRoles;
  TAppLayoutGroup* FCompaniesTab = nullptr;
  QCheckBox* FAllCompaniesCheck = nullptr;
  TAppGridView* FCompaniesView = nullptr;
  QPushButton* FCompanyAccessButton = nullptr;
  TAppLabel* FCompanyRolesLabel = nullptr;
  TAppGridView* FCompanyRolesView = nullptr;
  TAppLabel* FCompaniesHint = nullptr;
};
