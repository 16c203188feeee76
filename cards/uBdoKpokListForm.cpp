/*
 * Sets up the window that lists municipal waste transfer cards of one subtype, with a shared list
 * core doing the work. The constructor gives the core its editor hooks, then calls Build with the
 * municipal register calls, the texts for a card and a function that adds the subtype combo to the
 * filters. The combo is this window's own part of the filter: search, new cards and the filter
 * text read it through SelectedSubtype. A change of the combo, or SetFilter from outside, ends in
 * a load by the core.
 */
#include "uBdoKpokListForm.h"

#include "uAppMdi.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoKeokListForm.h"
#include "uBdoKpoActionForm.h"
#include "uBdoSettingsForm.h"
#include "uBdoWindowClient.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// The card's mass in a line, else AToCome: the receiver gives a receive
// card's mass, while a transfer card's is on the card, so one its read did
// not carry is not known.
QString KpokMassText(const TBdoKpok& ACard, const QString& AToCome) {
  // A known mass wins whatever the subtype: 0.5 gives "masa 0,5000 Mg". Zero counts as no mass,
  // and the subtype then decides which text stands in for it.
  if (ACard.WasteMass > 0)
    return QStringLiteral("masa ") + FormatBdoMass(ACard.WasteMass, true);
  return KpokMassOnCard(ACard.Subtype) ? BdoCardMassText(ACard, AToCome) : AToCome;
}

} // namespace

TfrmBdoKpokList::TfrmBdoKpokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday,
                                 bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty przekazania odpadów komunalnych"),
                   AContext.Subtitle()),
      FCore(this, AContext, AToday) {
  setObjectName(QStringLiteral("frmBdoKpokList"));
  FCore.Editor = [this](TBdoKpok& AKpok, TBdoKpokFormMode AMode) {
    TBdoApi* api = nullptr;
    TBdoMunicipalApi* municipal = nullptr;
    // Take fills both clients, but this editor works with the municipal one alone. If Take fails,
    // the editor is not opened.
    return FCore.Client().Take(this, api, &municipal) &&
           TfrmBdoKpok::Execute(FCore.Context(), municipal, AKpok, AMode);
  };
  FCore.ActionEditor = [this](const TBdoKpok& AKpok, TBdoKpoAction AAction) {
    TBdoApi* api = nullptr;
    TBdoMunicipalApi* municipal = nullptr;
    if (!FCore.Client().Take(this, api, &municipal))
      return false;
    // The decision form works on a TBdoKpo, so the card goes in converted. The callback carries
    // the decision back to the municipal client, since these cards have register calls of their
    // own.
    return TfrmBdoKpoAction::Execute(FCore.Context(), api, KpokToKpo(AKpok), AAction,
                                     [municipal](TBdoKpoAction ADecision, const TBdoKpoActionData& AData) {
                                       SendDecision(*municipal, ADecision, AData);
                                     });
  };
  FCore.SettingsEditor = [this] { return TfrmBdoSettings::Execute(FCore.Context()); };
  FCore.OtherList = &TfrmBdoKeokList::Open;
  resize(BdoKpokListClientWidth, BdoKpokListClientHeight);

  const auto addSubtype = [this](TAppLayoutGroup* AFilters) {
    // The order of the items matters: SelectedSubtype reads index 1 as a transfer card, and
    // SetFilter uses the subtype's enum value as the index.
    FSubtype = AddCombo(AFilters, QStringLiteral("Podtyp:"),
                        {KpokSubtypeName(bksReceive), KpokSubtypeName(bksTransfer)}, 140);
    {
      const QSignalBlocker blocker(FSubtype);
      FSubtype->setCurrentIndex(0);
    }
    // Connected after the first item is set, so building the window does not start a load from
    // here; later changes of the combo do.
    connect(FSubtype, &QComboBox::currentIndexChanged, this,
            Guarded([this] { FCore.LoadCards(QString(), true); }));
  };
  FCore.Build(
      {.Id = &TBdoKpok::KpokId,
       .Allowed = &KpokAllowedActions,
       .View = kkmView,
       .Planned = kkmPlanned,
       .Approved = kkmApproved,
       .Revise = kkmRevise,
       .Carrier = kkmCarrier,
       .Transport = kkmTransport,
       // The receive card's transport is confirmed with the end of the receipt.
       .TransportInEditor = [](const TBdoKpok& ACard) { return ACard.Subtype == bksReceive; },
       .OtherCaption = QStringLiteral("Karty ewidencji (KEOK)..."),
       .PrintKind = QStringLiteral("KPOK"),
       .FilterWidths = {240, 130, 200},
       .SearchWidth = 180,
       .LeadingFilter = [this] { return BdoLowerText(KpokSubtypeName(SelectedSubtype())); },
       .Search =
           [this](TBdoWindowClient& AClient, TBdoCardRole ARole, int AYear, TBdoCardStatuses AStatuses) {
             // The subtype is part of the query, so the list holds one subtype at a time and a
             // change of it needs a new search.
             TBdoKpokFilter filter = TBdoKpokFilter::ForYear(SelectedSubtype(), AYear);
             filter.Statuses = AStatuses;
             return AClient.Municipal().SearchKpok(ARole, filter);
           },
       .Read =
           [](TBdoWindowClient& AClient, const TBdoKpok& AItem) {
             return AClient.Municipal().GetKpok(AItem.KpokId, AItem.Status, AItem.Role);
           },
       .ReadName = QStringLiteral("Pobieranie karty przekazania odpadów komunalnych"),
       .Complete =
           [this](TBdoWindowClient& AClient, TBdoKpok& ACard, const TBdoKpok& AItem) {
             // The listed row's subtype replaces whatever the read card has. The mass text, the
             // printout and the way its transport is confirmed all depend on it.
             ACard.Subtype = AItem.Subtype;
             // The register's card names no carrier but the own company.
             if (!FCore.IsOwnCarrier(ACard.CarrierCompanyId))
               ACard.CarrierName.clear();
             // The name is looked up from the id, and without an id it is emptied so that no name
             // stands alone.
             ACard.CommuneName =
                 ACard.CommuneId.isEmpty() ? QString() : AClient.Municipal().CommuneName(ACard.CommuneId);
           },
       .MakeNew = [this] { return NewKpok(SelectedSubtype(), bcrSender); },
       .Details =
           [](const TBdoKpok& ACard) {
             return QStringLiteral(" (%1): ").arg(BdoLowerText(KpokSubtypeName(ACard.Subtype))) +
                    KpokMassText(ACard, QStringLiteral("masa - podaje przejmujący"));
           },
       .Place =
           [](const TBdoKpok& ACard) {
             // Each part brings its own leading comma, because the text continues a line: a
             // commune "Nowa" with the area "centrum" gives ", gmina Nowa, obszar centrum", and a
             // card with neither gives nothing. A commune without a name shows its id.
             QString text;
             if (!ACard.CommuneId.isEmpty())
               text += QStringLiteral(", gmina ") +
                       (ACard.CommuneName.isEmpty() ? ACard.CommuneId : ACard.CommuneName);
             if (!ACard.CommuneArea.isEmpty())
               text += QStringLiteral(", obszar ") + ACard.CommuneArea;
             return text;
           },
       .ApproveMass =
           [](const TBdoKpok& ACard) { return KpokMassText(ACard, QStringLiteral("masę poda przejmujący")); },
       .Print =
           [](TBdoWindowClient& AClient, const TBdoKpok& ACard, bool AConfirmation) {
             // The printout of the card needs its subtype, while the confirmation is found by the
             // id alone.
             return AConfirmation ? AClient.Municipal().PrintKpokConfirmation(ACard.KpokId)
                                  : AClient.Municipal().PrintKpok(ACard.KpokId, ACard.Subtype);
           },
       .Delete = [](TBdoWindowClient& AClient, const QString& AId) { AClient.Municipal().DeleteKpok(AId); },
       .Approve = [](TBdoWindowClient& AClient, const QString& AId) { AClient.Municipal().ApproveKpok(AId); },
       .GenerateConfirmation = [](TBdoWindowClient& AClient,
                                  const QString& AId) { AClient.Municipal().GenerateConfirmation(AId); },
       .ConfirmTransport =
           [](TBdoWindowClient& AClient, const QString& AId) {
             // Receive cards are confirmed in the editor, as TransportInEditor says, so this path
             // serves the others. They have no end of receipt to give, hence the null time.
             AClient.Municipal().ConfirmTransport(AId, QDateTime());
           }},
      Body(), addSubtype, ALoad);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  AfterConstruction();
}

TfrmBdoKpokList::~TfrmBdoKpokList() = default;

void TfrmBdoKpokList::Open(const TBdoContext& AContext) {
  // The factory keeps its own copy of the context, so it does not depend on the caller's object
  // still existing when the window is made.
  const TBdoContext context = AContext;
  TAppMdi::Open(QStringLiteral("BDO_KPOK"),
                [context]() -> QWidget* { return new TfrmBdoKpokList(nullptr, context, QDate(), true); });
}

void TfrmBdoKpokList::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  FCore.ThemeChanged();
}

TBdoKpokSubtype TfrmBdoKpokList::SelectedSubtype() const {
  // Falls back to the receive subtype while the combo does not exist yet, and also when nothing is
  // selected (index -1).
  return FSubtype && FSubtype->currentIndex() == 1 ? bksTransfer : bksReceive;
}

void TfrmBdoKpokList::SetFilter(TBdoKpokSubtype ASubtype, TBdoCardRole ARole, int AYear,
                                TBdoCardStatus AStatus) {
  {
    // With the combo's signal blocked, its handler cannot load cards for the new subtype with the
    // old role, year and status. The single load after the block sees the whole new filter. The
    // combo must exist by then, so this is for a built window.
    const QSignalBlocker blocker(FSubtype);
    FSubtype->setCurrentIndex(static_cast<int>(ASubtype));
    FCore.SetFilter(ARole, AYear, AStatus);
  }
  FCore.LoadCards(QString(), true);
}

// The decision form names its decisions for both kinds of card; these three have a municipal call
// here, and other values send nothing.
void TfrmBdoKpokList::SendDecision(TBdoMunicipalApi& AApi, TBdoKpoAction AAction,
                                   const TBdoKpoActionData& AData) {
  switch (AAction) {
  case bkaWithdraw: AApi.WithdrawKpok(AData.CardId, AData.WithdrawReasons); break;
  case bkaConfirmReceive: AApi.ConfirmReceive(AData.CardId, AData.Mass, AData.Remarks); break;
  case bkaReject: AApi.RejectKpok(AData.CardId, AData.Rejection); break;
  default: break;
  }
}
