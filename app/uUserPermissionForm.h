#pragma once
// The small modal editor of the seven permissions of one program function,
// for a user or for a role. Every other permission needs view: ticking any
// of them ticks view, unticking view clears the set. The caller stores the
// result with the user or role it edits.

#include "uAdministratorCheck.h"
#include "uAppCodeForm.h"
#include "uUser.h"

class TAppLabel;

inline constexpr int UserPermissionFormClientWidth = 480;
inline constexpr int UserPermissionFormClientHeight = 400;
inline constexpr int UserPermissionFormLogoSize = 44;
inline constexpr int UserPermissionFormTitlePointSize = 16;
inline constexpr int UserPermissionFormButtonWidth = 120;

// One tick or untick of `APermission` on `ACurrent`: a permission the
// function does not offer changes nothing; ticking adds it; unticking view
// empties the set, unticking another removes only it; the result holds view
// when it is not empty and only what the function offers.
TUserPermissions ApplyPermissionTick(TUserPermissions ACurrent, TUserPermissions AAvailable,
                                     TUserPermission APermission, bool AChecked);

class TfrmUserPermission : public TAppCodeForm {
  Q_OBJECT
public:
  explicit TfrmUserPermission(QWidget* owner = nullptr);
  ~TfrmUserPermission() override;

  // True with the edited set in APermissions when the dialog closed with OK;
  // the set stays as it was otherwise. "Zatwierdź" asks ACheck whether the
  // acting user still administers.
  static bool Execute(const TAppFunction& AFunction, TUserPermissions& APermissions, const QString& AUserName,
                      bool AForRole, const TAdministratorCheck& ACheck);

  void LoadPermissions(const TAppFunction& AFunction, TUserPermissions APermissions, const QString& AUserName,
                       bool AForRole);
  void SetPermission(TUserPermission APermission, bool AChecked);
  void SetAdministratorCheck(TAdministratorCheck ACheck) { FAdministratorCheck = std::move(ACheck); }
  // "Zatwierdź": closes with OK unless the check refuses (its reason stays
  // on the status line).
  bool Confirm();

  TUserPermissions Permissions() const { return FPermissions; }
  const TAppFunction& AppFunction() const { return FFunction; }
  QCheckBox* CheckBox(TUserPermission APermission) const;

  void ThemeChanged() override;

  QCheckBox* chkView = nullptr;
  QCheckBox* chkAdd = nullptr;
  QCheckBox* chkEdit = nullptr;
  QCheckBox* chkDelete = nullptr;
  QCheckBox* chkPrint = nullptr;
  QCheckBox* FSendCheck = nullptr;
  QCheckBox* FReceiveCheck = nullptr;
  QPushButton* btnAll = nullptr;
  QPushButton* btnNone = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  TAppLabel* lblHint = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PermissionChange(TUserPermission APermission, bool AChecked);
  void Refresh();
  void ShowStatus();

  TAppFunction FFunction;
  TUserPermissions FPermissions;
  TAdministratorCheck FAdministratorCheck = TAdministratorCheck::Refusing();
  bool FUpdating = false;
};
