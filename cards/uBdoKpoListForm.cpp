#include "uBdoKpoListForm.h"

#include "uAppGridSearch.h"
#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoKpoActionForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoSettingsForm.h"

#include <QPushButton>

TfrmBdoKpoList::TfrmBdoKpoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty przekazania odpadów"), AContext.Subtitle()),
      FCore(this, AContext, AToday) {
  setObjectName(QStringLiteral("frmBdoKpoList"));
  FEditor = [this](TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
    TBdoApi* api = nullptr;
    return FCore.Client().Take(this, api) && TfrmBdoKpo::Execute(FCore.Context(), api, AKpo, AMode);
  };
  FActionEditor = [this](const TBdoKpo& AKpo, TBdoKpoAction AAction) {
    TBdoApi* api = nullptr;
    return FCore.Client().Take(this, api) && TfrmBdoKpoAction::Execute(FCore.Context(), api, AKpo, AAction);
  };
  FConfirm = BdoAskConfirm();
  FSettingsEditor = [this] { return TfrmBdoSettings::Execute(FCore.Context()); };
  FMunicipalList = &TfrmBdoKpokList::Open;
  resize(BdoKpoListClientWidth, BdoKpoListClientHeight);

  TBdoCardListCore::TCommands commands;
  commands.New = [this] { NewCard(); };
  commands.Open = [this] { OpenCard(); };
  commands.Run = [this](TBdoKpoAction AAction) { Execute(AAction); };
  commands.Refresh = [this] {
    const int index = SelectedIndex();
    LoadCards(index >= 0 ? FItems[index].KpoId : QString());
  };
  commands.Other = [this] {
    if (FMunicipalList)
      FMunicipalList(FCore.Context());
  };
  commands.Settings = [this] { EditSettings(); };
  FCommands = FCore.AddCommandRow(Body(), QStringLiteral("Odpady komunalne (KPOK)..."), commands);
  FNewButton = FCommands.New;
  FOpenButton = FCommands.Open;
  FRefreshButton = FCommands.Refresh;
  FMunicipalButton = FCommands.Other;
  FSettingsButton = FCommands.Settings;

  TAppLayoutGroup* filters = AddPanel(Body(), ldHorizontal);
  FCore.AddFilters(filters, [this] { LoadCards(QString()); });
  FCore.AddCardGrid(Body(), 360, [this] {
    ShowDetails();
    UpdateActions();
  }, [this] { OpenCard(); });
  FGrid = FCore.Grid();
  FView = FCore.View();
  FGridSearch = new TAppGridSearch(this, filters, {FView}, 200);
  FDetailsLabel = AddLabel(Body(), QString(), false);
  FDetailsLabel->setWordWrap(true);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);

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
  FCore.ShowLoaded(static_cast<int>(FItems.size()), found.Capped, found.MalformedMessage());
  return true;
}

void TfrmBdoKpoList::FillGrid(const QString& ASelectId) { FCore.FillCards(FItems, ASelectId, &TBdoKpo::KpoId); }

int TfrmBdoKpoList::SelectedIndex() const { return FCore.FocusedIndex(static_cast<int>(FItems.size())); }

bool TfrmBdoKpoList::SelectCard(const QString& AKpoId) {
  return FCore.FocusIndex(TBdoCardListCore::IndexOfCard(FItems, AKpoId, &TBdoKpo::KpoId));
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
  FCore.CompleteDetails(card, item);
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
  QString text = QStringLiteral("Karta %1: masa %2")
                     .arg(TBdoCardListCore::NumberText(card.CardNumber), FormatBdoMass(card.WasteMass, true));
  if (card.CorrectedWasteMass > 0)
    text += QStringLiteral(", masa po korekcie przejmującego ") + FormatBdoMass(card.CorrectedWasteMass, true);
  text += TBdoCardListCore::RemarksText(card.Status, card.Remarks);
  FDetailsLabel->setText(text + QLatin1Char('.'));
}

void TfrmBdoKpoList::UpdateActions() {
  FCore.UpdateCommands(FCommands, SelectedIndex() >= 0, static_cast<bool>(FMunicipalList), SelectedActions());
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
  const auto mode = FCore.OpenMode(KpoAllowedActions(card), kfmView, kfmPlanned, kfmApproved);
  if (!FEditor)
    return false;
  const bool saved = FEditor(card, mode);
  if (mode == kfmView || !saved)
    return false;
  LoadCards(card.KpoId);
  return true;
}

bool TfrmBdoKpoList::Execute(TBdoKpoAction AAction) {
  return FCore.Execute(AAction, FCore.Target(FItems, &TBdoKpo::KpoId, &KpoAllowedActions),
                       [this, AAction] { return RunAction(AAction); },
                       [this](const QString& AKeepId) { return LoadCards(AKeepId); });
}

bool TfrmBdoKpoList::Ask(const QString& AQuestion) { return TBdoCardListCore::Ask(FConfirm, AQuestion); }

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
    return FCore.OpenPrintout(
        BdoPrintoutName(main ? QStringLiteral("KPO") : QStringLiteral("Potwierdzenie KPO"), number), bytes);
  }
  case bkaDelete:
    if (!Ask(TBdoCardListCore::DeleteQuestion()))
      return false;
    return call([&](TBdoApi& AApi) { AApi.DeleteKpo(id); });
  case bkaApprove:
    if (!Ask(TBdoCardListCore::ApproveQuestion(QStringLiteral("masa ") + FormatBdoMass(card.WasteMass, true),
                                               card.WasteCode)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.ApproveKpo(id); });
  case bkaGenerateConfirmation:
    if (card.Role == bcrCarrier)
      return FEditor && FEditor(card, kfmCarrier);
    if (!Ask(TBdoCardListCore::ConfirmationQuestion(number)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.GenerateConfirmation(id); });
  case bkaConfirmTransport:
    if (!Ask(TBdoCardListCore::TransportQuestion(number)))
      return false;
    return call([&](TBdoApi& AApi) { AApi.ConfirmTransport(id); });
  }
  return false;
}

bool TfrmBdoKpoList::EditSettings() {
  return FCore.EditSettings(FSettingsEditor, [this](const QString& AId) { return LoadCards(AId); });
}
