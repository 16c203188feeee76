#pragma once
// The modal editor of one role: a named set of rights per program function
// that administrators give to users. An administrator edits and saves
// through the user repository; anybody else sees the role read-only.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"

#include <functional>

class TAppLabel;
class TUserRepository;

// Edits the rights of one function of the role; true when confirmed.
using TRolePermissionEditor =
    std::function<bool(const TAppFunction& AFunction, TUserPermissions& APermissions, const QString& AName)>;

inline constexpr int UserRoleFormClientWidth = 780;

class TfrmUserRole : public TAppCodeForm {
  Q_OBJECT
public:
  // The columns of the rights grid, in order.
  enum { colKey, colGroup, colFunction, colView, colAdd, colEdit, colDelete, colPrint, colSend, colReceive };

  TfrmUserRole(QWidget* AOwner, TUserRepository* ARepository, const TUserRole& ARole, bool ACanEdit);
  ~TfrmUserRole() override;

  // True with the stored role in ARole when the window saved it.
  // AMayEdit is asked again before the role is stored and by the permission
  // editor.
  static bool Execute(TUserRepository* ARepository, TUserRole& ARole, bool ACanEdit,
                      const TAdministratorCheck& AMayEdit);

  QWidget* InitialFocusControl() override;

  // The role as entered, normalised.
  TUserRole EditedRole() const;
  TUserPermissions GridPermissions(const QString& AFunctionCode) const;
  // An empty code means the focused row.
  bool EditPermission(const QString& AFunctionCode);
  QString FocusedFunctionCode() const;
  void GrantAll();
  void GrantViewOnly();
  void ClearPermissions();
  bool Save();

  const TUserRole& Role() const { return FRole; }
  bool WasSaved() const { return FWasSaved; }
  QLineEdit* NameEdit() const { return FName; }
  QPlainTextEdit* DescriptionEdit() const { return FDescription; }
  QCheckBox* ActiveCheck() const { return FActive; }
  TAppGridView* View() const { return FView; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QPushButton* EditButton() const { return FEditButton; }
  QPushButton* AllButton() const { return FAllButton; }
  QPushButton* ViewOnlyButton() const { return FViewOnlyButton; }
  QPushButton* ClearButton() const { return FClearButton; }
  QString UsersText() const;

  TRolePermissionEditor PermissionEditor;
  // Whether the user may still change roles, with the reason when not;
  // asked before every save (a window given none refuses).
  TAdministratorCheck MayEdit = TAdministratorCheck::Refusing();

protected:
  // Esc does not close: a half-edited role would be lost without a word.
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  void FillGrid();
  void FillRow(int ARow);
  void UpdateButtons();
  void ApplyToAll(TUserPermissions AWanted, bool AAvailable);

  TUserRepository* FRepository = nullptr;
  TUserRole FRole;
  bool FCanEdit = false;
  bool FWasSaved = false;
  TAppFunctions FFunctions;
  TFunctionPermissions FPermissions;
  QLineEdit* FName = nullptr;
  QPlainTextEdit* FDescription = nullptr;
  QCheckBox* FActive = nullptr;
  TAppGrid* FGrid = nullptr;
  TAppGridView* FView = nullptr;
  QPushButton* FEditButton = nullptr;
  QPushButton* FAllButton = nullptr;
  QPushButton* FViewOnlyButton = nullptr;
  QPushButton* FClearButton = nullptr;
  QPushButton* FSaveButton = nullptr;
  TAppLabel* FUsers = nullptr;
};
