/*
 * Builds and drives the parts that transfer-card list windows share: a filter row, a card grid and
 * a command row, all placed on the form handed in. The filters decide what a window reads; the
 * cards it gets go into the grid, and the focused card, together with role, rights and settings,
 * decides which buttons can be used. A clicked action goes back to the window, which runs it
 * through Execute so that refusals, the reload and the closing status text come in one order.
 * AddFilters has to come before SetFilter, and AddCardGrid before FillCards, as those use the
 * created controls without a null test.
 */
#include "uBdoCardList.h"

#include "uAppGrid.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeyedGrid.h"
#include "uBdoKeys.h"
#include "uBdoQuestions.h"
#include "uBdoWindowChecks.h"
#include "uBdoYears.h"
#include "uPolishPlural.h"

#include <QComboBox>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The order is binding: SelectedRole reads the combo index through this array, while SetFilter
// writes the enum value straight in as the index. Both agree only while each role stands at the
// position of its own value.
const TBdoCardRole Roles[] = {bcrSender, bcrReceiver, bcrCarrier};

struct TActionButton {
  TBdoKpoAction Action;
  const char16_t* Caption; // null: the action's own caption
  TAppIcon Icon;
};

// The buttons appear in the row in this order. Only deleting and revising carry a caption of their
// own here; the others take the text of KpoActionCaption, which Execute also uses in its messages.
const TActionButton ActionButtons[] = {
    {bkaDelete, u"Usuń", aiDelete},
    {bkaApprove, nullptr, aiOk},
    {bkaGenerateConfirmation, nullptr, aiVerify},
    {bkaWithdraw, nullptr, aiCancel},
    {bkaConfirmReceive, nullptr, aiOk},
    {bkaReject, nullptr, aiCancel},
    {bkaConfirmTransport, nullptr, aiOk},
    {bkaRevise, u"Korekta", aiEdit},
    {bkaPrint, nullptr, aiPrint},
    {bkaPrintConfirmation, nullptr, aiPrint},
};

} // namespace

// Names the Polish locale outright, so the result does not follow the default locale of the
// machine; a Turkish one, for instance, would lower "I" to a dotless "ı".
QString BdoLowerText(const QString& AText) {
  return QLocale(QLocale::Polish, QLocale::Poland).toLower(AText);
}

// The constant false lets a caller refuse and leave in one statement, as Execute does.
bool RefuseNoCard(TAppCodeForm* AForm) {
  AForm->SetStatus(QStringLiteral("Zaznacz kartę na liście."), true);
  return false;
}

// An invalid AToday falls back to the system date. The day is taken once, so a window left open
// past midnight keeps the day it was opened with.
TBdoCardListCore::TBdoCardListCore(TAppCodeForm* AForm, const TBdoContext& AContext, const QDate& AToday)
    : FForm(AForm), FContext(AContext), FToday(AToday.isValid() ? AToday : QDate::currentDate()),
      FClient(AContext) {}

// AOnChange is copied into the handler of each combo and called there without a test, so it must
// not be empty.
void TBdoCardListCore::AddFilters(TAppLayoutGroup* ARow, std::function<void()> AOnChange,
                                  const TBdoCardFilterWidths& AWidths) {
  QStringList roles;
  for (TBdoCardRole role : Roles)
    roles << QStringLiteral("Firma jako ") + BdoLowerText(CardRoleName(role));
  FRole = FForm->AddCombo(ARow, QStringLiteral("Karty:"), roles, AWidths.Role);
  FYear = FForm->AddCombo(ARow, QStringLiteral("Rok transportu:"), {}, AWidths.Year);
  FillBdoYearCombo(FYear, FToday.year(), true, FToday.year());
  QStringList statuses{QStringLiteral("Wszystkie statusy")};
  // The status value doubles as the combo index: "Wszystkie statusy" takes 0 and bcsPlanned lands
  // on 1. SelectedStatuses and SetFilter cast between the two, so the statuses must stay
  // contiguous and in this order.
  for (int s = bcsPlanned; s <= bcsWithdrawn; ++s)
    statuses << CardStatusName(static_cast<TBdoCardStatus>(s));
  FStatus = FForm->AddCombo(ARow, QStringLiteral("Status:"), statuses, AWidths.Status);
  for (QComboBox* combo : {FRole, FYear, FStatus}) {
    const QSignalBlocker blocker(combo);
    // The year keeps what FillBdoYearCombo left; index 0 there is the entry SetFilter uses for
    // year 0, meaning all years.
    if (combo != FYear)
      combo->setCurrentIndex(0);
    // Connected after the starting index is set, so building the row does not run AOnChange. With
    // FForm as context the connection ends when the form is destroyed.
    QObject::connect(combo, &QComboBox::currentIndexChanged, FForm, Guarded([AOnChange] { AOnChange(); }));
  }
}

// Without a combo or a chosen item the sender is assumed, so callers get a valid role in any
// state.
TBdoCardRole TBdoCardListCore::SelectedRole() const {
  const int index = FRole ? FRole->currentIndex() : -1;
  return index >= 0 && index < 3 ? Roles[index] : bcrSender;
}

int TBdoCardListCore::SelectedYear() const { return FYear ? SelectedBdoYear(FYear) : 0; }

// An empty set means no restriction by status, not that nothing matches. It comes from index 0,
// from no selection (-1) and from a missing combo.
TBdoCardStatuses TBdoCardListCore::SelectedStatuses() const {
  const int index = FStatus ? FStatus->currentIndex() : -1;
  if (index < 1 || index > bcsWithdrawn)
    return {};
  return {static_cast<TBdoCardStatus>(index)};
}

void TBdoCardListCore::SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus) {
  // Without the blockers one call could start up to three reloads, the first ones with a
  // half-changed filter. Since AOnChange stays silent, the caller has to read the list itself.
  const QSignalBlocker role(FRole), year(FYear), status(FStatus);
  FRole->setCurrentIndex(static_cast<int>(ARole));
  FYear->setCurrentIndex(AYear == 0 ? 0 : FYear->findText(QString::number(AYear)));
  FStatus->setCurrentIndex(AStatus >= bcsPlanned && AStatus <= bcsWithdrawn ? static_cast<int>(AStatus) : 0);
}

// The status filter is left out of this text. Year 0 with the sender role gives "przekazujący,
// wszystkie lata".
QString TBdoCardListCore::FilterText(const QString& ALeading) const {
  const int year = SelectedYear();
  const QString text =
      QStringLiteral("%1, %2").arg(BdoLowerText(CardRoleName(SelectedRole())),
                                   year > 0 ? QString::number(year) : QStringLiteral("wszystkie lata"));
  return ALeading.isEmpty() ? text : ALeading + QStringLiteral(", ") + text;
}

bool TBdoCardListCore::CheckReady() { return CheckBdoLoad(FForm, FContext); }

void TBdoCardListCore::AddCardGrid(TAppLayoutGroup* AParent, int AHeight, std::function<void()> AOnFocus,
                                   std::function<void()> AOnOpen) {
  FGrid = FForm->AddGrid(AParent, FView, AHeight);
  // In the order of TColumn.
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  TAppCodeForm::AddGridIdentifyingColumn(FView, QStringLiteral("Numer karty"), 150);
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Status"), TAppValueType::String, 160, false);
  TAppCodeForm::AddGridIdentifyingColumn(FView, QStringLiteral("Kod odpadu"), 80);
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String, 220, false);
  TAppCodeForm::AddGridDateTimeColumn(FView, QStringLiteral("Planowany transport"), 120);
  TAppCodeForm::AddGridDateTimeColumn(FView, QStringLiteral("Rzeczywisty transport"), 120);
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Przekazujący"), TAppValueType::String, 170, false);
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Przejmujący"), TAppValueType::String, 170, false);
  TAppCodeForm::AddGridColumn(FView, QStringLiteral("Pojazd"), TAppValueType::String, 90, false);
  TAppCodeForm::AddGridDateTimeColumn(FView, QStringLiteral("Ostatnia zmiana"), 120);
  // FillCardRow writes no value into colKey; that column is handed to the keyed grid. FKeyed is
  // null until this line, which FocusedIndex and FocusIndex allow for.
  FKeyed = std::make_unique<TBdoKeyedGrid>(FView, colKey);
  FKeyed->OnFocusChanged = std::move(AOnFocus);
  // Both handlers hold their own copy of AOnOpen, because they outlive this call and a reference
  // to the parameter would dangle.
  FView->OnCellDblClick = [AOnOpen](int, int) {
    RunGuarded([&] { AOnOpen(); });
    return true;
  };
  FView->OnKeyDown = [AOnOpen](QKeyEvent* AEvent) {
    if (!IsPlainEnter(AEvent))
      return false;
    RunGuarded([&] { AOnOpen(); });
    return true;
  };
}

// ACount is the length of the caller's own list, so the result can index it directly. With row 5
// focused and a list of 3 cards the answer is -1, not 5.
int TBdoCardListCore::FocusedIndex(int ACount) const {
  const int index = FKeyed ? FKeyed->FocusedIndex() : -1;
  return index >= 0 && index < ACount ? index : -1;
}

bool TBdoCardListCore::FocusIndex(int AIndex) { return FKeyed && AIndex >= 0 && FKeyed->FocusIndex(AIndex); }

TBdoCardListCore::TCommandButtons TBdoCardListCore::AddCommandRow(TAppLayoutGroup* AParent,
                                                                  const QString& AOtherCaption,
                                                                  const TCommands& ACommands) {
  TAppLayoutGroup* row = FForm->AddPanel(AParent, ldHorizontal);
  row->SetWrapMode(wmImmediateChildren);
  TCommandButtons buttons;
  buttons.New = FForm->AddButton(row, QStringLiteral("Nowa karta"), aiAdd, ACommands.New, 0);
  buttons.Open = FForm->AddButton(row, QStringLiteral("Otwórz"), aiEdit, ACommands.Open, 0);
  for (const TActionButton& b : ActionButtons)
    AddActionButton(row, b.Action, b.Caption ? QString::fromUtf16(b.Caption) : KpoActionCaption(b.Action),
                    b.Icon, ACommands.Run);
  buttons.Refresh = FForm->AddButton(row, QStringLiteral("Odśwież"), aiRefresh, ACommands.Refresh, 0);
  buttons.Other = FForm->AddButton(row, AOtherCaption, aiWaste, ACommands.Other, 0);
  buttons.Settings =
      FForm->AddButton(row, QStringLiteral("Ustawienia BDO..."), aiSettings, ACommands.Settings, 0);
  // Decided once, when the row is built; UpdateCommands does not touch this button again.
  FForm->SetControlVisible(buttons.Settings, !FContext.Access.Settings.IsEmpty());
  return buttons;
}

// Call it after a change of focus, role or settings. Completeness is worked out anew on each call,
// from normalised settings, and shared by "Nowa karta" and the action buttons.
void TBdoCardListCore::UpdateCommands(const TCommandButtons& AButtons, bool AFocused, bool AOtherShown,
                                      TBdoKpoActions ASelected) {
  const bool sender = SelectedRole() == bcrSender;
  const bool complete = IsBdoSettingsComplete(NormalizeBdoSettings(FContext.Settings()));
  FForm->SetControlVisible(AButtons.New, sender);
  FForm->SetControlEnabled(AButtons.New, sender && FContext.Access.CanEdit() && complete);
  FForm->SetControlEnabled(AButtons.Open, AFocused);
  FForm->SetControlVisible(AButtons.Other, AOtherShown);
  UpdateActionButtons(ASelected, complete);
}

QPushButton* TBdoCardListCore::AddActionButton(TAppLayoutGroup* ARow, TBdoKpoAction AAction,
                                               const QString& ACaption, TAppIcon AIcon,
                                               std::function<void(TBdoKpoAction)> AOnClick) {
  QPushButton* button = FForm->AddButton(
      ARow, ACaption, AIcon, [AAction, AOnClick] { AOnClick(AAction); }, 0);
  button->setProperty("tag", static_cast<int>(AAction));
  // The action is the array index and is not checked here, so it must lie between 0 and
  // bkaPrintConfirmation. A second button for the same action replaces the first, which
  // UpdateActionButtons then no longer reaches.
  FButtons[AAction] = button;
  return button;
}

QPushButton* TBdoCardListCore::ActionButton(TBdoKpoAction AAction) const {
  return AAction >= 0 && AAction <= bkaPrintConfirmation ? FButtons[AAction] : nullptr;
}

QString TBdoCardListCore::RightsRefusal(TBdoKpoAction AAction) const {
  const TBdoAccess& access = FContext.Access;
  switch (AAction) {
  case bkaPrint:
  case bkaPrintConfirmation:
    return access.Bdo.Contains(upPrint) ? QString() : MissingPermissionMessage(upPrint);
  // Deleting takes two rights, tested in turn: a user lacking both is told about upDelete only.
  case bkaDelete:
    if (!access.Bdo.Contains(upDelete))
      return MissingPermissionMessage(upDelete);
    return access.Bdo.Contains(upSend) ? QString() : MissingPermissionMessage(upSend);
  default: return access.ReadOnlyReason();
  }
}

// Visibility depends on the role alone, so moving the focus between cards changes only which
// buttons are enabled.
void TBdoCardListCore::UpdateActionButtons(TBdoKpoActions ASelected, bool ASettingsComplete) {
  const TBdoCardRole role = SelectedRole();
  for (int a = 0; a <= bkaPrintConfirmation; ++a) {
    const auto action = static_cast<TBdoKpoAction>(a);
    QPushButton* button = FButtons[a];
    if (!button)
      continue;
    const bool print = action == bkaPrint || action == bkaPrintConfirmation;
    bool visible = print;
    // Stops at the first status that allows the action; a printout starts out visible and skips
    // the search.
    for (int s = bcsPlanned; s <= bcsWithdrawn && !visible; ++s)
      visible = AllowedCardActions(role, static_cast<TBdoCardStatus>(s)).Contains(action);
    const bool allowed = ASelected.Contains(action) && RightsRefusal(action).isEmpty();
    FForm->SetControlVisible(button, visible);
    FForm->SetControlEnabled(button, allowed && (print || ASettingsComplete));
  }
}

void TBdoCardListCore::ShowLoaded(int ACount, bool ACapped, const QString& AMalformed,
                                  const QString& ALeadingFilter) {
  const QString count = QStringLiteral("Kart: %1 (%2).").arg(ACount).arg(FilterText(ALeadingFilter));
  // The returned text is kept because ThemeChanged compares it with the status line.
  FWarning = ShowBdoCardCount(
      FForm, count, ACount, ACapped,
      AMalformed.isEmpty() ? QString() : AMalformed + QStringLiteral(" Lista kart jest niepełna."));
}

void TBdoCardListCore::ThemeChanged() {
  // Repaints only while the line still shows this very warning; a later message or an error is
  // left alone.
  if (!FWarning.isEmpty() && !FForm->StatusIsError() && FForm->StatusText() == FWarning)
    SetBdoWarning(FForm, FWarning);
}

// ATarget holds its own copy of the id, so it stays valid when ARun or AReload replaces the card
// list.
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
  // A run that was not done leaves the status line as ARun left it and reads nothing again. An
  // empty ARun counts as not done.
  if (!done || AAction == bkaPrint || AAction == bkaPrintConfirmation)
    return done;
  const QString doneText = QStringLiteral("Wykonano w BDO: %1.").arg(KpoActionCaption(AAction));
  // The closing text is set after the reload, since a reload may write to the status line too. On
  // failure that message is read first and joined to the new one: the action did happen, so the
  // result is still true.
  if (AReload && AReload(AAction == bkaDelete ? QString() : ATarget.Id))
    FForm->SetStatus(doneText, false);
  else
    FForm->SetStatus(doneText + QStringLiteral(" Nie udało się odświeżyć listy: ") + FForm->StatusText(),
                     true);
  return true;
}

bool TBdoCardListCore::IsOwnCarrier(const QString& ACarrierCompanyId) const {
  // Without the test for empty, a card with no carrier would match settings that hold no company
  // id yet. The comparison is exact, with no normalising.
  return !ACarrierCompanyId.isEmpty() && ACarrierCompanyId == FContext.Settings().BdoCompanyId;
}

bool TBdoCardListCore::EditSettings(const std::function<bool()>& AEditor,
                                    const std::function<bool(const QString&)>& AReload) {
  if (!AEditor || !AEditor())
    return false;
  // Must precede the reload, which would otherwise still use the client made from the old
  // settings.
  FClient.Reset();
  AReload(QString());
  return true;
}

QString TBdoCardListCore::DeleteQuestion() { return QStringLiteral("Usunąć kartę planowaną z BDO?"); }

QString TBdoCardListCore::ApproveQuestion(const QString& AMassText, const QString& AWasteCode) {
  return QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie widoczna dla "
                        "przejmującego i transportującego (%1, kod %2).")
      .arg(AMassText, AWasteCode);
}

QString TBdoCardListCore::ConfirmationQuestion(const QString& ANumberText) {
  return QStringLiteral(
             "Wygenerować potwierdzenie dla karty %1? Potwierdzenie towarzyszy odpadom w transporcie.")
      .arg(ANumberText);
}

QString TBdoCardListCore::TransportQuestion(const QString& ANumberText) {
  return QStringLiteral("Potwierdzić transport odpadów z karty %1?").arg(ANumberText);
}

bool TBdoCardListCore::Ask(const TBdoConfirmFunc& AConfirm, const QString& AQuestion) {
  return !AConfirm || AConfirm(AQuestion, QString());
}

bool TBdoCardListCore::OpenPrintout(const QString& AName, const QByteArray& ABytes) {
  return RunBdoCall(
      FForm, [&] { OpenBdoDocument(AName, ABytes); }, QString());
}

QString TBdoCardListCore::NumberText(const QString& ACardNumber) {
  return ACardNumber.isEmpty() ? QStringLiteral("planowana") : ACardNumber;
}

// Starts with ". " because it is appended to a details sentence: a rejected card with the remark
// "mokre" gives ". Uwagi przejmującego: mokre".
QString TBdoCardListCore::RemarksText(TBdoCardStatus AStatus, const QString& ARemarks) {
  if (ARemarks.isEmpty())
    return {};
  QString caption = QStringLiteral("Uwagi");
  switch (AStatus) {
  case bcsWithdrawn: caption = QStringLiteral("Uwagi przekazującego"); break;
  case bcsRejected:
  case bcsReceiveConfirmation:
  case bcsTransportConfirmation: caption = QStringLiteral("Uwagi przejmującego"); break;
  default: break;
  }
  return QStringLiteral(". ") + caption + QStringLiteral(": ") + ARemarks;
}
