/*
 * Edits the permission set of one program function in a modal dialog. FPermissions is the single
 * truth and the check boxes only mirror it: a click goes through PermissionChange and
 * SetPermission to ApplyPermissionTick, and Refresh then writes the resulting set back to the
 * boxes, the buttons and the status line. LoadPermissions has to run before the set means
 * anything, because everything is cut to what the loaded function offers. Execute wraps the whole
 * run and hands the set back only after Confirm has closed the dialog with mrOk.
 */
#include "uUserPermissionForm.h"

#include "uAppFormFit.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QEvent>
#include <QPalette>

namespace {

// LoadPermissions and Refresh walk this list and use the box that CheckBox returns without a null
// test, so a permission added here also needs a box in the constructor and a case in CheckBox.
constexpr TUserPermission AllPermissions[UserPermissionCount] = {upView,  upAdd,  upEdit,   upDelete,
                                                                 upPrint, upSend, upReceive};

} // namespace

TUserPermissions ApplyPermissionTick(TUserPermissions ACurrent, TUserPermissions AAvailable,
                                     TUserPermission APermission, bool AChecked) {
  if (!AAvailable.Contains(APermission))
    return ACurrent;
  TUserPermissions result = ACurrent;
  // Excluding view alone would not last: with edit still in the set, NormalizePermissions would
  // put view back. So unticking view empties the set. Ticking edit on an empty set gives {edit},
  // which the normalization turns into {view, edit}.
  if (AChecked)
    result.Include(APermission);
  else if (APermission == upView)
    result = TUserPermissions();
  else
    result.Exclude(APermission);
  // The mask comes last so that a view added by the normalization is also held to what the
  // function offers.
  return NormalizePermissions(result) & AAvailable;
}

TfrmUserPermission::TfrmUserPermission(QWidget* owner)
    : TAppCodeForm(owner, QStringLiteral("Uprawnienia"), QString()) {
  setObjectName(QStringLiteral("frmUserPermission"));
  resize(UserPermissionFormClientWidth, UserPermissionFormClientHeight);
  Logo()->setFixedSize(UserPermissionFormLogoSize, UserPermissionFormLogoSize);
  QFont titleFont = TitleText()->font();
  titleFont.setPointSize(UserPermissionFormTitlePointSize);
  TitleText()->setFont(titleFont);

  TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Uprawnienia do funkcji"), ldVertical);
  group->setObjectName(QStringLiteral("grpPermissions"));
  auto addCheck = [&](TUserPermission permission, const char* name) {
    QCheckBox* check = AddCheck(group, PermissionCaption(permission));
    check->setObjectName(QLatin1String(name));
    // The slot outlives this constructor, so it captures the permission by value. The toggled
    // signal also fires for setChecked calls made in code, which is why PermissionChange tests
    // FUpdating.
    connect(check, &QCheckBox::toggled, this,
            Guarded([this, permission](bool checked) { PermissionChange(permission, checked); }));
    return check;
  };
  chkView = addCheck(upView, "chkView");
  chkAdd = addCheck(upAdd, "chkAdd");
  chkEdit = addCheck(upEdit, "chkEdit");
  chkDelete = addCheck(upDelete, "chkDelete");
  chkPrint = addCheck(upPrint, "chkPrint");
  TAppLayoutGroup* buttons = AddPanel(group, ldHorizontal);
  // The handler reads FFunction at click time, so it follows whatever function was loaded last. It
  // replaces the set directly, and Refresh brings the boxes into line.
  btnAll = AddButton(
      buttons, QStringLiteral("Wszystkie"), aiAdd,
      [this] {
        FPermissions = FFunction.Available;
        Refresh();
      },
      UserPermissionFormButtonWidth);
  btnAll->setObjectName(QStringLiteral("btnAll"));
  btnNone = AddButton(
      buttons, QStringLiteral("Brak"), aiDelete,
      [this] {
        FPermissions = TUserPermissions();
        Refresh();
      },
      UserPermissionFormButtonWidth);
  btnNone->setObjectName(QStringLiteral("btnNone"));
  lblHint = AddLabel(group, QString(), false);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setWordWrap(true);
  lblHint->installEventFilter(this);
  FSendCheck = addCheck(upSend, "chkSend");
  FReceiveCheck = addCheck(upReceive, "chkReceive");

  // The button carries mrNone because Confirm itself calls done, and only after the check has
  // allowed it.
  btnOk = AddFooterButton(
      QStringLiteral("Zatwierdź"), aiOk, [this] { Confirm(); }, mrNone);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  // Gives the form a valid state even before a caller loads a real function. LoadPermissions
  // touches the boxes, both set buttons and the hint, so it can run only after they are created.
  TAppFunction empty;
  empty.Available = StandardPermissions;
  LoadPermissions(empty, TUserPermissions(), QString(), false);
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmUserPermission::~TfrmUserPermission() = default;

bool TfrmUserPermission::Execute(const TAppFunction& AFunction, TUserPermissions& APermissions,
                                 const QString& AUserName, bool AForRole, const TAdministratorCheck& ACheck) {
  InitializeAppearance();
  TfrmUserPermission form(nullptr);
  form.LoadPermissions(AFunction, APermissions, AUserName, AForRole);
  // Without this call the form keeps the TAdministratorCheck::Refusing() it starts with.
  form.SetAdministratorCheck(ACheck);
  if (form.exec() != mrOk)
    return false;
  APermissions = form.FPermissions;
  return true;
}

bool TfrmUserPermission::Confirm() {
  // The reason is filled by Allows. A refusal leaves the dialog open with the ticks intact, and
  // its text stays until the next ShowStatus overwrites the status line.
  if (QString reason; !FAdministratorCheck.Allows(reason)) {
    SetStatus(reason, true);
    return false;
  }
  done(mrOk);
  return true;
}

QCheckBox* TfrmUserPermission::CheckBox(TUserPermission APermission) const {
  switch (APermission) {
  case upView: return chkView;
  case upAdd: return chkAdd;
  case upEdit: return chkEdit;
  case upDelete: return chkDelete;
  case upPrint: return chkPrint;
  case upSend: return FSendCheck;
  case upReceive: return FReceiveCheck;
  }
  return nullptr;
}

void TfrmUserPermission::LoadPermissions(const TAppFunction& AFunction, TUserPermissions APermissions,
                                         const QString& AUserName, bool AForRole) {
  // The function is stored first because the next line masks the incoming set with its Available.
  FFunction = AFunction;
  FPermissions = NormalizePermissions(APermissions) & FFunction.Available;

  // A function without a caption is titled by its code.
  const QString title = FFunction.Caption.isEmpty() ? FFunction.Code : FFunction.Caption;
  QStringList parts;
  if (!FFunction.Group.isEmpty())
    parts << QStringLiteral("Grupa: ") + FFunction.Group;
  if (!AUserName.isEmpty())
    parts << (AForRole ? QStringLiteral("Rola: ") : QStringLiteral("Użytkownik: ")) + AUserName;
  TitleText()->setText(title);
  SubtitleText()->setText(parts.join(QStringLiteral(" · ")));
  lblHint->setText(QStringLiteral("Podgląd udostępnia funkcję w menu. Pozostałe uprawnienia wymagają "
                                  "podglądu - zaznaczenie dowolnego z nich zaznacza podgląd, odznaczenie "
                                  "podglądu czyści pozostałe. ") +
                   (AForRole ? QStringLiteral("Zmiany zostaną zapisane razem z rolą.")
                             : QStringLiteral("Zmiany zostaną zapisane razem z użytkownikiem.")));
  setWindowTitle(QStringLiteral("Uprawnienia - ") + title);

  // A permission that is not offered keeps its box but disabled, with a tooltip telling why. Send
  // and receive are hidden as well when not offered.
  for (TUserPermission permission : AllPermissions) {
    QCheckBox* check = CheckBox(permission);
    const bool offered = FFunction.Available.Contains(permission);
    SetControlEnabled(check, offered);
    check->setToolTip(offered ? QString() : QStringLiteral("Uprawnienie niedostępne dla tej funkcji."));
  }
  SetControlVisible(FSendCheck, FFunction.Available.Contains(upSend));
  SetControlVisible(FReceiveCheck, FFunction.Available.Contains(upReceive));
  Refresh();
}

void TfrmUserPermission::SetPermission(TUserPermission APermission, bool AChecked) {
  // Refresh runs even when the set did not change, because the click has already flipped the box
  // and it must return to what FPermissions says.
  FPermissions = ApplyPermissionTick(FPermissions, FFunction.Available, APermission, AChecked);
  Refresh();
}

void TfrmUserPermission::PermissionChange(TUserPermission APermission, bool AChecked) {
  if (FUpdating)
    return;
  SetPermission(APermission, AChecked);
}

void TfrmUserPermission::Refresh() {
  // Each setChecked that changes a box emits toggled. Without the flag every such signal would
  // re-enter SetPermission and start a nested Refresh.
  FUpdating = true;
  for (TUserPermission permission : AllPermissions)
    CheckBox(permission)->setChecked(FPermissions.Contains(permission));
  FUpdating = false;
  // Each button is enabled only while it would change the set.
  btnAll->setEnabled(FPermissions != FFunction.Available);
  btnNone->setEnabled(!FPermissions.IsEmpty());
  ShowStatus();
}

void TfrmUserPermission::ShowStatus() {
  SetStatus(QStringLiteral("Uprawnienia: ") + PermissionsText(FPermissions), false);
  // An empty set is shown in the warning colour. ThemeChanged calls this method again so that the
  // colour is taken from the new theme.
  SetTextColour(StatusLabel(), FPermissions.IsEmpty() ? WarningTextColor() : InfoTextColor());
}

bool TfrmUserPermission::eventFilter(QObject* watched, QEvent* event) {
  // The hint asks for the height of its lines at the width it has, not at
  // the narrow width of its own size hint: the window has no spare height.
  if (watched == lblHint && event->type() == QEvent::Resize) {
    const int height = lblHint->heightForWidth(lblHint->width());
    // heightForWidth returns -1 when the label has no width-dependent height, hence the test for a
    // positive value. Comparing with the current maximum stops the loop in which setting the
    // height causes a resize that sets it again.
    if (height > 0 && lblHint->maximumHeight() != height) {
      lblHint->setMaximumHeight(height);
      // The window shrinks only when fitted.
      if (isVisible())
        TAppFormFit::QueueFit(this);
    }
  }
  // The resize event is passed on, not consumed, so the label still handles it.
  return TAppCodeForm::eventFilter(watched, event);
}

void TfrmUserPermission::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  ShowStatus();
}
