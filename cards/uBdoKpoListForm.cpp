#include "uBdoKpoListForm.h"

#include "uAppGridSearch.h"
#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoSettingsForm.h"

#include <QPushButton>

namespace {

enum {
  colNr,
  colNumber,
  colStatus,
  colCode,
  colDescription,
  colPlanned,
  colReal,
  colSender,
  colReceiver,
  colVehicle,
  colModified
};

struct TActionButton {
  TBdoKpoAction Action;
  const char16_t* Caption; // null: the action's own caption
  TAppIcon Icon;
};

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

TfrmBdoKpoList::TfrmBdoKpoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty przekazania odpadów"), AContext.Subtitle()),
      FCore(this, AContext, AToday) {
  setObjectName(QStringLiteral("frmBdoKpoList"));
  FEditor = [this](TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
    return TfrmBdoKpo::Execute(FCore.Context(), &FCore.Api(), AKpo, AMode);
  };
  FActionEditor = [this](const TBdoKpo& AKpo, TBdoKpoAction AAction) {
    return TfrmBdoKpoAction::Execute(FCore.Context(), &FCore.Api(), AKpo, AAction);
  };
  FConfirm = BdoAskConfirm();
  FSettingsEditor = [this] { return TfrmBdoSettings::Execute(FCore.Context()); };
  resize(BdoKpoListClientWidth, BdoKpoListClientHeight);

  TAppLayoutGroup* buttons = AddPanel(Body(), ldHorizontal);
  FNewButton = AddButton(buttons, QStringLiteral("Nowa karta"), aiAdd, [this] { NewCard(); }, 0);
  FOpenButton = AddButton(buttons, QStringLiteral("Otwórz"), aiEdit, [this] { OpenCard(); }, 0);
  for (const TActionButton& b : ActionButtons)
    FCore.AddActionButton(buttons, b.Action, b.Caption ? QString::fromUtf16(b.Caption) : KpoActionCaption(b.Action),
                          b.Icon, [this](TBdoKpoAction AAction) { Execute(AAction); });
  FRefreshButton = AddButton(buttons, QStringLiteral("Odśwież"), aiRefresh, [this] {
    const int index = SelectedIndex();
    LoadCards(index >= 0 ? FItems[index].KpoId : QString());
  }, 0);
  FMunicipalButton = AddButton(buttons, QStringLiteral("Odpady komunalne (KPOK)..."), aiWaste, [this] {
    if (FMunicipalList)
      FMunicipalList(FCore.Context());
  }, 0);
  FSettingsButton = AddButton(buttons, QStringLiteral("Ustawienia BDO..."), aiSettings, [this] { EditSettings(); }, 0);

  TAppLayoutGroup* filters = AddPanel(Body(), ldHorizontal);
  FCore.AddFilters(filters, [this] { LoadCards(QString()); });
  FGrid = AddGrid(Body(), FView, 360);
  FGridSearch = new TAppGridSearch(this, filters, {FView}, 200);
  AddGridColumn(FView, QStringLiteral("Nr"), TAppValueType::Integer, 0, true);
  AddGridColumn(FView, QStringLiteral("Numer karty"), TAppValueType::String, 150, false);
  AddGridColumn(FView, QStringLiteral("Status"), TAppValueType::String, 160, false);
  AddGridColumn(FView, QStringLiteral("Kod odpadu"), TAppValueType::String, 80, false);
  AddGridColumn(FView, QStringLiteral("Rodzaj odpadu"), TAppValueType::String, 220, false);
  AddGridDateTimeColumn(FView, QStringLiteral("Planowany transport"), 120);
  AddGridDateTimeColumn(FView, QStringLiteral("Rzeczywisty transport"), 120);
  AddGridColumn(FView, QStringLiteral("Przekazujący"), TAppValueType::String, 170, false);
  AddGridColumn(FView, QStringLiteral("Przejmujący"), TAppValueType::String, 170, false);
  AddGridColumn(FView, QStringLiteral("Pojazd"), TAppValueType::String, 90, false);
  AddGridDateTimeColumn(FView, QStringLiteral("Ostatnia zmiana"), 120);
  FKeyed = std::make_unique<TBdoKeyedGrid>(FView, colNr);
  FKeyed->OnFocusChanged = [this] {
    ShowDetails();
    UpdateActions();
  };
  FView->OnCellDblClick = [this](int, int) {
    RunGuarded([this] { OpenCard(); });
    return true;
  };
  FView->OnKeyDown = [this](QKeyEvent* AEvent) {
    if (!IsPlainEnter(AEvent))
      return false;
    RunGuarded([this] { OpenCard(); });
    return true;
  };
  FDetailsLabel = AddLabel(Body(), QString(), false);
  FDetailsLabel->setWordWrap(true);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);

  SetControlVisible(FSettingsButton, !AContext.Access.Settings.IsEmpty());
  UpdateActions();
  if (FCore.CheckReady() && ALoad)
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKpoList::~TfrmBdoKpoList() {
  // Before the widgets go: the search still watches its box.
  delete FGridSearch;
}

void TfrmBdoKpoList::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  FCore.ThemeChanged();
}

// ---------------------------------------------------------------------------
// Loading and showing

bool TfrmBdoKpoList::LoadCards(const QString& ASelectId) {
  if (!FCore.CheckReady()) {
    FItems.clear();
    FDetails.clear();
    FillGrid(QString());
    return false;
  }
  TBdoKpoFilter filter = TBdoKpoFilter::ForYear(FCore.SelectedYear());
  filter.Statuses = FCore.SelectedStatuses();
  const TBdoCardRole role = FCore.SelectedRole();
  TBdoList<TBdoKpo> found;
  if (!RunBdoCall(this, [&] { found = FCore.Api().SearchAllKpo(role, filter); }, QString()))
    return false;
  FItems = std::move(found.Items);
  FDetails.clear();
  FillGrid(ASelectId);
  // Written last, after whatever the details fetch left there.
  FCore.ShowLoaded(static_cast<int>(FItems.size()), found.Capped);
  return true;
}

void TfrmBdoKpoList::FillGrid(const QString& ASelectId) {
  const QString wanted = ASelectId.isEmpty() ? QString() : NormalizeBdoId(ASelectId);
  int keep = -1;
  if (!wanted.isEmpty())
    for (int i = 0; i < FItems.size(); ++i)
      if (FItems[i].KpoId == wanted) {
        keep = i;
        break;
      }
  FKeyed->Fill(static_cast<int>(FItems.size()), [this](int i) {
    const TBdoKpo& kpo = FItems[i];
    SetGridValue(FView, i, colNumber, kpo.CardNumber);
    SetGridValue(FView, i, colStatus, kpo.StatusText.isEmpty() ? CardStatusName(kpo.Status) : kpo.StatusText);
    SetGridValue(FView, i, colCode, kpo.WasteCode);
    SetGridValue(FView, i, colDescription, kpo.WasteCodeDescription);
    SetGridDate(FView, i, colPlanned, kpo.PlannedTransportTime);
    SetGridDate(FView, i, colReal, kpo.RealTransportTime);
    SetGridValue(FView, i, colSender, kpo.SenderName);
    SetGridValue(FView, i, colReceiver, kpo.ReceiverName);
    SetGridValue(FView, i, colVehicle, kpo.VehicleRegNumber);
    SetGridDate(FView, i, colModified, kpo.LastModifiedAt);
  }, keep);
}

int TfrmBdoKpoList::SelectedIndex() const {
  const int index = FKeyed->FocusedIndex();
  return index >= 0 && index < FItems.size() ? index : -1;
}

bool TfrmBdoKpoList::SelectCard(const QString& AKpoId) {
  const QString id = NormalizeBdoId(AKpoId);
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].KpoId == id)
      return FKeyed->FocusIndex(i);
  return false;
}

TBdoKpoActions TfrmBdoKpoList::SelectedActions() const {
  const int index = SelectedIndex();
  return index >= 0 ? KpoAllowedActions(FItems[index]) : TBdoKpoActions{};
}

QPushButton* TfrmBdoKpoList::ActionButton(TBdoKpoAction AAction) const { return FCore.ActionButton(AAction); }

TBdoKpo TfrmBdoKpoList::CardDetails(int AIndex) {
  const TBdoKpo& item = FItems[AIndex];
  if (const auto it = FDetails.constFind(item.KpoId); it != FDetails.constEnd())
    return *it;
  TBdoKpo card = FCore.Api().GetKpo(item.KpoId, item.Status, item.Role);
  card.Role = item.Role;
  card.StatusText = item.StatusText;
  card.SenderName = item.SenderName;
  card.ReceiverName = item.ReceiverName;
  card.WasteCode = item.WasteCode;
  card.WasteCodeDescription = item.WasteCodeDescription;
  card.LastModifiedAt = item.LastModifiedAt;
  if (card.Status == bcsUnknown)
    card.Status = item.Status;
  const TBdoSettings settings = FCore.Context().Settings();
  if (!card.CarrierCompanyId.isEmpty() && card.CarrierCompanyId == settings.BdoCompanyId)
    card.CarrierName = FCore.Context().Company.Name + QStringLiteral(" (własny transport)");
  FDetails.insert(item.KpoId, card);
  return card;
}

void TfrmBdoKpoList::ShowDetails() {
  const int index = SelectedIndex();
  if (index < 0) {
    FDetailsLabel->setText(FItems.isEmpty() ? QStringLiteral("Brak kart dla wybranych filtrów.") : QString());
    return;
  }
  TBdoKpo card;
  if (!RunBdoCall(this, [&] { card = CardDetails(index); }, QString())) {
    FDetailsLabel->setText(QString());
    return;
  }
  QString text = QStringLiteral("Karta %1: masa %2").arg(card.CardNumber, FormatBdoMass(card.WasteMass, true));
  if (card.CorrectedWasteMass > 0)
    text += QStringLiteral(", masa po korekcie przejmującego ") + FormatBdoMass(card.CorrectedWasteMass, true);
  if (!card.Remarks.isEmpty())
    text += QStringLiteral(". Uwagi przejmującego: ") + card.Remarks;
  if (!card.RejectionRemark.isEmpty())
    text += QStringLiteral(". Odrzucenie: ") + card.RejectionRemark;
  FDetailsLabel->setText(text + QLatin1Char('.'));
}

void TfrmBdoKpoList::UpdateActions() {
  const bool sender = FCore.SelectedRole() == bcrSender;
  SetControlVisible(FNewButton, sender);
  SetControlEnabled(FNewButton, sender && FCore.Ready());
  SetControlEnabled(FOpenButton, SelectedIndex() >= 0);
  SetControlVisible(FMunicipalButton, static_cast<bool>(FMunicipalList));
  FCore.UpdateActionButtons(SelectedActions());
}

void TfrmBdoKpoList::SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus) {
  FCore.SetFilter(ARole, AYear, AStatus);
  LoadCards(QString());
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKpoList::NewCard() {
  if (!FCore.Context().Access.CanEdit() || !FCore.CheckReady() || !FEditor)
    return false;
  TBdoKpo kpo;
  NewKpo(kpo, bcrSender);
  kpo.PlannedTransportTime = QDateTime(FCore.Today().addDays(1), QTime(8, 0));
  if (!FEditor(kpo, kfmPlanned))
    return false;
  LoadCards(kpo.KpoId);
  return true;
}

bool TfrmBdoKpoList::FocusedDetails(TBdoKpo& ACard) {
  const int index = SelectedIndex();
  if (index < 0)
    return RefuseNoCard(this);
  return RunBdoCall(this, [&] { ACard = CardDetails(index); }, QString());
}

bool TfrmBdoKpoList::OpenCard() {
  TBdoKpo card;
  if (!FocusedDetails(card))
    return false;
  TBdoKpoFormMode mode = kfmView;
  if (FCore.Context().Access.CanEdit()) {
    const TBdoKpoActions allowed = KpoAllowedActions(card);
    if (allowed.Contains(bkaEditPlanned))
      mode = kfmPlanned;
    else if (allowed.Contains(bkaEditApproved))
      mode = kfmApproved;
  }
  if (!FEditor)
    return false;
  const bool saved = FEditor(card, mode);
  if (mode == kfmView || !saved)
    return false;
  LoadCards(card.KpoId);
  return true;
}

bool TfrmBdoKpoList::Execute(TBdoKpoAction AAction) {
  const int index = SelectedIndex();
  TBdoCardListCore::TActionTarget target;
  if (index >= 0) {
    target.Focused = true;
    target.Allowed = KpoAllowedActions(FItems[index]);
    target.Status = FItems[index].Status;
    target.Id = FItems[index].KpoId;
  }
  return FCore.Execute(AAction, target, [this, AAction] { return RunAction(AAction); },
                       [this](const QString& AKeepId) { return LoadCards(AKeepId); });
}

bool TfrmBdoKpoList::Ask(const QString& AQuestion) {
  return !FConfirm || FConfirm(AQuestion, QString());
}

bool TfrmBdoKpoList::RunAction(TBdoKpoAction AAction) {
  TBdoKpo card;
  if (!FocusedDetails(card))
    return false;
  const QString id = card.KpoId;
  const QString number = TBdoCardListCore::NumberText(card.CardNumber);
  const auto call = [this](const std::function<void(TBdoApi&)>& AProc) {
    return RunBdoCall(this, [&] { AProc(FCore.Api()); }, QString());
  };
  switch (AAction) {
  case bkaEditPlanned:
  case bkaEditApproved:
    return false;
  case bkaWithdraw:
  case bkaConfirmReceive:
  case bkaReject:
    return FActionEditor && FActionEditor(card, AAction);
  case bkaRevise:
    return FEditor && FEditor(card, kfmRevise);
  case bkaPrint:
  case bkaPrintConfirmation: {
    const bool main = AAction == bkaPrint;
    QByteArray bytes;
    if (!call([&](TBdoApi& AApi) { bytes = main ? AApi.PrintKpo(id) : AApi.PrintKpoConfirmation(id); }))
      return false;
    return RunBdoCall(this, [&] {
      OpenBdoDocument((main ? QStringLiteral("KPO ") : QStringLiteral("Potwierdzenie KPO ")) + number, bytes);
    }, QString());
  }
  case bkaDelete:
    if (!Ask(QStringLiteral("Usunąć kartę planowaną z BDO?")))
      return false;
    return call([&](TBdoApi& AApi) { AApi.DeleteKpo(id); });
  case bkaApprove:
    if (!Ask(QStringLiteral("Zatwierdzić kartę w BDO? Po zatwierdzeniu karta otrzyma numer i będzie widoczna dla "
                            "przejmującego i transportującego (masa %1, kod %2).")
                 .arg(FormatBdoMass(card.WasteMass, true), card.WasteCode)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.ApproveKpo(id); });
  case bkaGenerateConfirmation:
    if (card.Role == bcrCarrier)
      return FEditor && FEditor(card, kfmCarrier);
    if (!Ask(QStringLiteral("Wygenerować potwierdzenie dla karty %1? Potwierdzenie towarzyszy odpadom w transporcie.")
                 .arg(number)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.GenerateConfirmation(id); });
  case bkaConfirmTransport:
    if (!Ask(QStringLiteral("Potwierdzić transport odpadów z karty %1?").arg(number)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.ConfirmTransport(id); });
  }
  return false;
}

bool TfrmBdoKpoList::EditSettings() {
  if (!FSettingsEditor || !FSettingsEditor())
    return false;
  FCore.Client().Reset();
  LoadCards(QString());
  return true;
}
