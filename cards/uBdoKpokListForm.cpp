#include "uBdoKpokListForm.h"

#include "uAppGridSearch.h"
#include "uAppMdi.h"
#include "uAppWindowServices.h"
#include "uBdoApi.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoActionForm.h"
#include "uBdoSettingsForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QString MassText(double AMass) { return QStringLiteral("masa ") + FormatBdoMass(AMass, true); }

} // namespace

TfrmBdoKpokList::TfrmBdoKpokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty przekazania odpadów komunalnych"), AContext.Subtitle()),
      FCore(this, AContext, AToday) {
  setObjectName(QStringLiteral("frmBdoKpokList"));
  FEditor = [this](TBdoKpok& AKpok, TBdoKpokFormMode AMode) {
    TBdoApi* api = nullptr;
    TBdoMunicipalApi* municipal = nullptr;
    return FCore.Client().Take(this, api, &municipal) &&
           TfrmBdoKpok::Execute(FCore.Context(), municipal, AKpok, AMode);
  };
  FActionEditor = [this](const TBdoKpok& AKpok, TBdoKpoAction AAction) {
    TBdoApi* api = nullptr;
    TBdoMunicipalApi* municipal = nullptr;
    if (!FCore.Client().Take(this, api, &municipal))
      return false;
    return TfrmBdoKpoAction::Execute(FCore.Context(), api, KpokToKpo(AKpok), AAction,
                                     [this, municipal](TBdoKpoAction ADecision, const TBdoKpoActionData& AData) {
                                       SendDecision(*municipal, ADecision, AData);
                                     });
  };
  FConfirm = BdoAskConfirm();
  FSettingsEditor = [this] { return TfrmBdoSettings::Execute(FCore.Context()); };
  FRecordCards = &TfrmBdoKeokList::Open;
  resize(BdoKpokListClientWidth, BdoKpokListClientHeight);

  TBdoCardListCore::TCommands commands;
  commands.New = [this] { NewCard(); };
  commands.Open = [this] { OpenCard(); };
  commands.Run = [this](TBdoKpoAction AAction) { Execute(AAction); };
  commands.Refresh = [this] {
    const int index = SelectedIndex();
    LoadCards(index >= 0 ? FItems[index].KpokId : QString());
  };
  commands.Other = [this] {
    if (FRecordCards)
      FRecordCards(FCore.Context());
  };
  commands.Settings = [this] { EditSettings(); };
  FCommands = FCore.AddCommandRow(Body(), QStringLiteral("Karty ewidencji (KEOK)..."), commands);
  FNewButton = FCommands.New;
  FOpenButton = FCommands.Open;
  FRefreshButton = FCommands.Refresh;
  FRecordCardsButton = FCommands.Other;
  FSettingsButton = FCommands.Settings;

  TAppLayoutGroup* filters = AddPanel(Body(), ldHorizontal);
  FSubtype = AddCombo(filters, QStringLiteral("Podtyp:"),
                      {KpokSubtypeName(bksReceive), KpokSubtypeName(bksTransfer)}, 140);
  {
    const QSignalBlocker blocker(FSubtype);
    FSubtype->setCurrentIndex(0);
  }
  connect(FSubtype, &QComboBox::currentIndexChanged, this, Guarded([this] { LoadCards(QString()); }));
  FCore.AddFilters(filters, [this] { LoadCards(QString()); }, TBdoCardFilterWidths{240, 130, 200});
  FCore.AddCardGrid(Body(), 360, [this] {
    ShowDetails();
    UpdateActions();
  }, [this] { OpenCard(); });
  FGrid = FCore.Grid();
  FView = FCore.View();
  FGridSearch = new TAppGridSearch(this, filters, {FView}, 180);
  FDetailsLabel = AddLabel(Body(), QString(), false);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);

  UpdateActions();
  if (FCore.CheckReady() && ALoad)
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKpokList::~TfrmBdoKpokList() {
  // Before the widgets go: the search still watches its box.
  delete FGridSearch;
}

void TfrmBdoKpokList::Open(const TBdoContext& AContext) {
  const TBdoContext context = AContext;
  TAppMdi::Open(QStringLiteral("BDO_KPOK"),
                [context]() -> QWidget* { return new TfrmBdoKpokList(nullptr, context, QDate(), true); });
}

void TfrmBdoKpokList::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  FCore.ThemeChanged();
}

// ---------------------------------------------------------------------------
// Loading and showing

TBdoKpokSubtype TfrmBdoKpokList::SelectedSubtype() const {
  return FSubtype && FSubtype->currentIndex() == 1 ? bksTransfer : bksReceive;
}

bool TfrmBdoKpokList::LoadCards(const QString& ASelectId) {
  if (!FCore.CheckReady()) {
    FItems.clear();
    FDetails.clear();
    FillGrid(QString());
    return false;
  }
  TBdoKpokFilter filter = TBdoKpokFilter::ForYear(SelectedSubtype(), FCore.SelectedYear());
  filter.Statuses = FCore.SelectedStatuses();
  const TBdoCardRole role = FCore.SelectedRole();
  TBdoList<TBdoKpok> found;
  if (!RunBdoCall(this, [&] { found = MunicipalApi().SearchKpok(role, filter); }, QString()))
    return false;
  FItems = std::move(found.Items);
  FDetails.clear();
  FillGrid(ASelectId);
  // Written last, after whatever the details fetch left there.
  FCore.ShowLoaded(static_cast<int>(FItems.size()), found.Capped, found.MalformedMessage(),
                   BdoLowerText(KpokSubtypeName(filter.Subtype)));
  return true;
}

void TfrmBdoKpokList::FillGrid(const QString& ASelectId) { FCore.FillCards(FItems, ASelectId, &TBdoKpok::KpokId); }

int TfrmBdoKpokList::SelectedIndex() const { return FCore.FocusedIndex(static_cast<int>(FItems.size())); }

bool TfrmBdoKpokList::SelectCard(const QString& AKpokId) {
  return FCore.FocusIndex(TBdoCardListCore::IndexOfCard(FItems, AKpokId, &TBdoKpok::KpokId));
}

TBdoKpoActions TfrmBdoKpokList::SelectedActions() const {
  const int index = SelectedIndex();
  return index >= 0 ? KpokAllowedActions(FItems[index]) : TBdoKpoActions{};
}

QPushButton* TfrmBdoKpokList::ActionButton(TBdoKpoAction AAction) const { return FCore.ActionButton(AAction); }

TBdoKpok TfrmBdoKpokList::CardDetails(int AIndex) {
  const TBdoKpok& item = FItems[AIndex];
  if (const auto it = FDetails.constFind(item.KpokId); it != FDetails.constEnd())
    return *it;
  TBdoMunicipalApi& api = MunicipalApi();
  TBdoKpok card = api.GetKpok(item.KpokId, item.Status, item.Role);
  FCore.CompleteDetails(card, item);
  card.Subtype = item.Subtype;
  if (card.KpokId.isEmpty())
    card.KpokId = item.KpokId;
  if (card.CardNumber.isEmpty())
    card.CardNumber = item.CardNumber;
  // The register's card names no carrier but the own company.
  if (!FCore.IsOwnCarrier(card.CarrierCompanyId))
    card.CarrierName.clear();
  card.CommuneName = card.CommuneId.isEmpty() ? QString() : api.CommuneName(card.CommuneId);
  FDetails.insert(item.KpokId, card);
  return card;
}

void TfrmBdoKpokList::ShowDetails() {
  const int index = SelectedIndex();
  if (index < 0) {
    FDetailsLabel->setText(FItems.isEmpty() ? QStringLiteral("Brak kart dla wybranych filtrów.") : QString());
    return;
  }
  TBdoKpok card;
  if (!RunBdoCall(this, [&] { card = CardDetails(index); }, QString())) {
    FDetailsLabel->setText(QString());
    return;
  }
  QString text = QStringLiteral("Karta %1 (%2): ")
                     .arg(TBdoCardListCore::NumberText(card.CardNumber), BdoLowerText(KpokSubtypeName(card.Subtype)));
  text += card.WasteMass > 0 ? MassText(card.WasteMass) : QStringLiteral("masa - podaje przejmujący");
  if (card.CorrectedWasteMass > 0)
    text += QStringLiteral(", masa po korekcie przejmującego ") + FormatBdoMass(card.CorrectedWasteMass, true);
  if (!card.CommuneId.isEmpty())
    text += QStringLiteral(", gmina ") + (card.CommuneName.isEmpty() ? card.CommuneId : card.CommuneName);
  if (!card.CommuneArea.isEmpty())
    text += QStringLiteral(", obszar ") + card.CommuneArea;
  text += TBdoCardListCore::RemarksText(card.Status, card.Remarks);
  FDetailsLabel->setText(text + QLatin1Char('.'));
}

void TfrmBdoKpokList::UpdateActions() {
  FCore.UpdateCommands(FCommands, SelectedIndex() >= 0, static_cast<bool>(FRecordCards), SelectedActions());
}

void TfrmBdoKpokList::SetFilter(TBdoKpokSubtype ASubtype, TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus) {
  {
    const QSignalBlocker blocker(FSubtype);
    FSubtype->setCurrentIndex(static_cast<int>(ASubtype));
    FCore.SetFilter(ARole, AYear, AStatus);
  }
  LoadCards(QString());
}

// ---------------------------------------------------------------------------
// Commands

bool TfrmBdoKpokList::NewCard() {
  if (!FCore.Context().Access.CanEdit() || !FCore.CheckReady() || !FEditor)
    return false;
  TBdoKpok kpok = NewKpok(SelectedSubtype(), bcrSender);
  kpok.PlannedTransportTime = QDateTime(FCore.Today().addDays(1), QTime(8, 0));
  if (!FEditor(kpok, kkmPlanned))
    return false;
  LoadCards(kpok.KpokId);
  return true;
}

bool TfrmBdoKpokList::FocusedDetails(TBdoKpok& ACard) {
  const int index = SelectedIndex();
  if (index < 0)
    return RefuseNoCard(this);
  return RunBdoCall(this, [&] { ACard = CardDetails(index); }, QString());
}

bool TfrmBdoKpokList::OpenCard() {
  TBdoKpok card;
  if (!FocusedDetails(card))
    return false;
  const auto mode = FCore.OpenMode(KpokAllowedActions(card), kkmView, kkmPlanned, kkmApproved);
  if (!FEditor)
    return false;
  const bool saved = FEditor(card, mode);
  if (mode == kkmView || !saved)
    return false;
  LoadCards(card.KpokId);
  return true;
}

bool TfrmBdoKpokList::Execute(TBdoKpoAction AAction) {
  return FCore.Execute(AAction, FCore.Target(FItems, &TBdoKpok::KpokId, &KpokAllowedActions),
                       [this, AAction] { return RunAction(AAction); },
                       [this](const QString& AKeepId) { return LoadCards(AKeepId); });
}

bool TfrmBdoKpokList::Ask(const QString& AQuestion) { return TBdoCardListCore::Ask(FConfirm, AQuestion); }

void TfrmBdoKpokList::SendDecision(TBdoMunicipalApi& AApi, TBdoKpoAction AAction, const TBdoKpoActionData& AData) {
  switch (AAction) {
  case bkaWithdraw: AApi.WithdrawKpok(AData.CardId, AData.WithdrawReasons); break;
  case bkaConfirmReceive: AApi.ConfirmReceive(AData.CardId, AData.Mass, AData.Remarks); break;
  case bkaReject: AApi.RejectKpok(AData.CardId, AData.Rejection); break;
  default: break;
  }
}

bool TfrmBdoKpokList::RunAction(TBdoKpoAction AAction) {
  TBdoKpok card;
  if (!FocusedDetails(card))
    return false;
  const QString id = card.KpokId;
  const QString number = TBdoCardListCore::NumberText(card.CardNumber);
  const auto call = [this](const std::function<void(TBdoMunicipalApi&)>& AProc) {
    return RunBdoCall(this, [&] { AProc(MunicipalApi()); }, QString());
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
    return FEditor && FEditor(card, kkmRevise);
  case bkaPrint:
  case bkaPrintConfirmation: {
    const bool main = AAction == bkaPrint;
    const TBdoKpokSubtype subtype = card.Subtype;
    QByteArray bytes;
    if (!call([&](TBdoMunicipalApi& AApi) {
          bytes = main ? AApi.PrintKpok(id, subtype) : AApi.PrintKpokConfirmation(id);
        }))
      return false;
    return FCore.OpenPrintout(
        BdoPrintoutName(main ? QStringLiteral("KPOK") : QStringLiteral("Potwierdzenie KPOK"), number),
        bytes);
  }
  case bkaDelete:
    if (!Ask(TBdoCardListCore::DeleteQuestion()))
      return false;
    return call([&](TBdoMunicipalApi& AApi) { AApi.DeleteKpok(id); });
  case bkaApprove:
    if (!Ask(TBdoCardListCore::ApproveQuestion(
            card.WasteMass > 0 ? MassText(card.WasteMass) : QStringLiteral("masę poda przejmujący"), card.WasteCode)))
      return false;
    return call([&](TBdoMunicipalApi& AApi) { AApi.ApproveKpok(id); });
  case bkaGenerateConfirmation:
    if (card.Role == bcrCarrier)
      return FEditor && FEditor(card, kkmCarrier);
    if (!Ask(TBdoCardListCore::ConfirmationQuestion(number)))
      return false;
    return call([&](TBdoMunicipalApi& AApi) { AApi.GenerateConfirmation(id); });
  case bkaConfirmTransport:
    if (card.Subtype == bksReceive)
      return FEditor && FEditor(card, kkmTransport);
    if (!Ask(TBdoCardListCore::TransportQuestion(number)))
      return false;
    return call([&](TBdoMunicipalApi& AApi) { AApi.ConfirmTransport(id, QDateTime()); });
  }
  return false;
}

bool TfrmBdoKpokList::EditSettings() {
  return FCore.EditSettings(FSettingsEditor, [this](const QString& AId) { return LoadCards(AId); });
}
