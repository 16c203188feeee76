#include "uBdoCardList.h"

#include "uAppCodeForm.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QComboBox>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QString LowerPl(const QString& AText) { return QLocale(QLocale::Polish, QLocale::Poland).toLower(AText); }

const TBdoCardRole Roles[] = {bcrSender, bcrReceiver, bcrCarrier};

} // namespace

void SetBdoWarningStatus(TAppCodeForm* AForm, const QString& AText) {
  AForm->SetStatus(AText, false);
  QPalette palette = AForm->StatusLabel()->palette();
  palette.setColor(QPalette::WindowText, WarningTextColor());
  AForm->StatusLabel()->setPalette(palette);
}

bool RefuseNoCard(TAppCodeForm* AForm) {
  AForm->SetStatus(QStringLiteral("Zaznacz kartę na liście."), true);
  return false;
}

TBdoCardListCore::TBdoCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday)
    : FForm(AForm), FContext(AContext), FToday(AToday.isValid() ? AToday : QDate::currentDate()),
      FClient(AContext) {}

void TBdoCardListCore::AddFilters(TAppLayoutGroup* ARow, std::function<void()> AOnChange) {
  QStringList roles;
  for (TBdoCardRole role : Roles)
    roles << QStringLiteral("Firma jako ") + LowerPl(CardRoleName(role));
  FRole = FForm->AddCombo(ARow, QStringLiteral("Karty:"), roles, 260);
  FYear = FForm->AddCombo(ARow, QStringLiteral("Rok transportu:"), {}, 140);
  FillBdoYearCombo(FYear, FToday.year(), true, FToday.year());
  QStringList statuses{QStringLiteral("Wszystkie statusy")};
  for (int s = bcsPlanned; s <= bcsWithdrawn; ++s)
    statuses << CardStatusName(static_cast<TBdoCardStatus>(s));
  FStatus = FForm->AddCombo(ARow, QStringLiteral("Status:"), statuses, 220);
  for (QComboBox* combo : {FRole, FYear, FStatus}) {
    const QSignalBlocker blocker(combo);
    if (combo != FYear)
      combo->setCurrentIndex(0);
    QObject::connect(combo, &QComboBox::currentIndexChanged, FForm, Guarded([AOnChange] { AOnChange(); }));
  }
}

TBdoCardRole TBdoCardListCore::SelectedRole() const {
  const int index = FRole ? FRole->currentIndex() : -1;
  return index >= 0 && index < 3 ? Roles[index] : bcrSender;
}

int TBdoCardListCore::SelectedYear() const { return FYear ? SelectedBdoYear(FYear) : 0; }

TBdoCardStatuses TBdoCardListCore::SelectedStatuses() const {
  const int index = FStatus ? FStatus->currentIndex() : -1;
  if (index < 1 || index > bcsWithdrawn)
    return {};
  return {static_cast<TBdoCardStatus>(index)};
}

void TBdoCardListCore::SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus) {
  const QSignalBlocker role(FRole), year(FYear), status(FStatus);
  FRole->setCurrentIndex(static_cast<int>(ARole));
  FYear->setCurrentIndex(AYear == 0 ? 0 : FYear->findText(QString::number(AYear)));
  FStatus->setCurrentIndex(AStatus >= bcsPlanned && AStatus <= bcsWithdrawn ? static_cast<int>(AStatus) : 0);
}

QString TBdoCardListCore::FilterText() const {
  const int year = SelectedYear();
  return QStringLiteral("%1, %2").arg(LowerPl(CardRoleName(SelectedRole())),
                                      year > 0 ? QString::number(year) : QStringLiteral("wszystkie lata"));
}

bool TBdoCardListCore::CheckReady() {
  QString refusal;
  if (!FContext.Access.CanView())
    refusal = QStringLiteral("Nie masz uprawnień do BDO.");
  else if (!FContext.Access.CanReceive())
    refusal = FContext.Access.ReceiveDeniedReason();
  else {
    const QString missing = ValidateBdoSettings(NormalizeBdoSettings(FContext.Settings()));
    if (!missing.isEmpty())
      refusal = QStringLiteral("Uzupełnij ustawienia BDO: ") + missing;
  }
  if (refusal.isEmpty())
    return true;
  FForm->SetStatus(refusal, true);
  return false;
}

QPushButton* TBdoCardListCore::AddActionButton(TAppLayoutGroup* ARow, TBdoKpoAction AAction,
                                               const QString& ACaption, TAppIcon AIcon,
                                               std::function<void(TBdoKpoAction)> AOnClick) {
  QPushButton* button = FForm->AddButton(ARow, ACaption, AIcon, [AAction, AOnClick] { AOnClick(AAction); }, 0);
  button->setProperty("tag", static_cast<int>(AAction));
  FButtons[AAction] = button;
  return button;
}

QPushButton* TBdoCardListCore::ActionButton(TBdoKpoAction AAction) const {
  return AAction >= 0 && AAction <= bkaPrintConfirmation ? FButtons[AAction] : nullptr;
}

bool TBdoCardListCore::Ready() const {
  return FContext.Access.CanEdit() && IsBdoSettingsComplete(NormalizeBdoSettings(FContext.Settings()));
}

QString TBdoCardListCore::RightsRefusal(TBdoKpoAction AAction) const {
  const TBdoAccess& access = FContext.Access;
  switch (AAction) {
  case bkaPrint:
  case bkaPrintConfirmation:
    return access.Bdo.Contains(upPrint) ? QString() : MissingPermissionMessage(upPrint);
  case bkaDelete:
    if (!access.Bdo.Contains(upDelete))
      return MissingPermissionMessage(upDelete);
    return access.Bdo.Contains(upSend) ? QString() : MissingPermissionMessage(upSend);
  default:
    return access.ReadOnlyReason();
  }
}

void TBdoCardListCore::UpdateActionButtons(TBdoKpoActions ASelected) {
  const bool complete = IsBdoSettingsComplete(NormalizeBdoSettings(FContext.Settings()));
  const TBdoCardRole role = SelectedRole();
  for (int a = 0; a <= bkaPrintConfirmation; ++a) {
    const auto action = static_cast<TBdoKpoAction>(a);
    QPushButton* button = FButtons[a];
    if (!button)
      continue;
    const bool print = action == bkaPrint || action == bkaPrintConfirmation;
    bool visible = print;
    for (int s = bcsPlanned; s <= bcsWithdrawn && !visible; ++s)
      visible = AllowedCardActions(role, static_cast<TBdoCardStatus>(s)).Contains(action);
    const bool allowed = ASelected.Contains(action) && RightsRefusal(action).isEmpty();
    FForm->SetControlVisible(button, visible);
    FForm->SetControlEnabled(button, allowed && (print || complete));
  }
}

void TBdoCardListCore::ShowLoaded(int ACount, bool ACapped) {
  if (ACapped) {
    FWarning = QStringLiteral("Wyświetlono pierwsze %1 kart - zawęź filtr.").arg(ACount);
    SetBdoWarningStatus(FForm, FWarning);
  } else
    FForm->SetStatus(QStringLiteral("Kart: %1 (%2).").arg(ACount).arg(FilterText()), false);
}

void TBdoCardListCore::ThemeChanged() {
  if (!FWarning.isEmpty() && !FForm->StatusIsError() && FForm->StatusText() == FWarning)
    SetBdoWarningStatus(FForm, FWarning);
}

bool TBdoCardListCore::Execute(TBdoKpoAction AAction, const TActionTarget& ATarget,
                               const std::function<bool()>& ARun,
                               const std::function<bool(const QString& AKeepId)>& AReload) {
  if (!ATarget.Focused)
    return RefuseNoCard(FForm);
  if (!ATarget.Allowed.Contains(AAction)) {
    FForm->SetStatus(QStringLiteral("Działanie „%1” nie jest dostępne dla karty o statusie „%2”.")
                         .arg(KpoActionCaption(AAction), CardStatusName(ATarget.Status)),
                     true);
    return false;
  }
  const QString refusal = RightsRefusal(AAction);
  if (!refusal.isEmpty()) {
    FForm->SetStatus(refusal, true);
    return false;
  }
  const bool done = ARun && ARun();
  if (!done || AAction == bkaPrint || AAction == bkaPrintConfirmation)
    return done;
  const QString doneText = QStringLiteral("Wykonano w BDO: %1.").arg(KpoActionCaption(AAction));
  if (AReload && AReload(AAction == bkaDelete ? QString() : ATarget.Id))
    FForm->SetStatus(doneText, false);
  else
    FForm->SetStatus(doneText + QStringLiteral(" Nie udało się odświeżyć listy: ") + FForm->StatusText(), true);
  return true;
}

QString TBdoCardListCore::NumberText(const QString& ACardNumber) {
  return ACardNumber.isEmpty() ? QStringLiteral("planowana") : ACardNumber;
}
