/*
 * Sets up the window that lists waste transfer cards, leaving the work to a shared list core. The
 * constructor first gives the core its hooks for opening the editors, then calls Build with the
 * card-specific values and register calls the core needs: search, read, print and the decisions.
 * Theme changes and filters from outside pass through to the core, so the window keeps no card
 * state of its own.
 */
#include "uBdoKpoListForm.h"

#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoKpoActionForm.h"
#include "uBdoKpokListForm.h"
#include "uBdoSettingsForm.h"
#include "uBdoWindowClient.h"

TfrmBdoKpoList::TfrmBdoKpoList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday, bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty przekazania odpadów"), AContext.Subtitle()),
      FCore(this, AContext, AToday) {
  setObjectName(QStringLiteral("frmBdoKpoList"));
  FCore.Editor = [this](TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
    // When Take fails, the && stops there: api stays null, the editor does not open and the hook
    // answers false, the same as for a card not sent.
    TBdoApi* api = nullptr;
    return FCore.Client().Take(this, api) && TfrmBdoKpo::Execute(FCore.Context(), api, AKpo, AMode);
  };
  FCore.ActionEditor = [this](const TBdoKpo& AKpo, TBdoKpoAction AAction) {
    TBdoApi* api = nullptr;
    return FCore.Client().Take(this, api) && TfrmBdoKpoAction::Execute(FCore.Context(), api, AKpo, AAction);
  };
  FCore.SettingsEditor = [this] { return TfrmBdoSettings::Execute(FCore.Context()); };
  FCore.OtherList = &TfrmBdoKpokList::Open;
  resize(BdoKpoListClientWidth, BdoKpoListClientHeight);

  // One wording of the mass serves both the details line and the approve question. The lambda
  // captures nothing and is copied into both hooks, so it may outlive this constructor.
  const auto mass = [](const TBdoKpo& ACard) {
    return BdoCardMassText(ACard, QStringLiteral("masa ") + FormatBdoMass(ACard.WasteMass, true));
  };
  FCore.Build(
      {.Id = &TBdoKpo::KpoId,
       .Allowed = &KpoAllowedActions,
       .View = kfmView,
       .Planned = kfmPlanned,
       .Approved = kfmApproved,
       .Revise = kfmRevise,
       .Carrier = kfmCarrier,
       .OtherCaption = QStringLiteral("Odpady komunalne (KPOK)..."),
       .PrintKind = QStringLiteral("KPO"),
       .Search =
           [](TBdoWindowClient& AClient, TBdoCardRole ARole, int AYear, TBdoCardStatuses AStatuses) {
             // The year makes the filter and the statuses then narrow it; the role is passed
             // beside the filter, not in it.
             TBdoKpoFilter filter = TBdoKpoFilter::ForYear(AYear);
             filter.Statuses = AStatuses;
             return AClient.Api().SearchAllKpo(ARole, filter);
           },
       .Read =
           [](TBdoWindowClient& AClient, const TBdoKpo& AItem) {
             // The row's status and role go along with its id, so AItem must be a card as the list
             // holds it, not a bare id.
             return AClient.Api().GetKpo(AItem.KpoId, AItem.Status, AItem.Role);
           },
       .ReadName = QStringLiteral("Pobieranie karty przekazania odpadów"),
       .MakeNew =
           [] {
             TBdoKpo kpo;
             // A card started here is one the company sends, whatever role the list is filtered
             // by.
             NewKpo(kpo, bcrSender);
             return kpo;
           },
       .Details = [mass](const TBdoKpo& ACard) { return QStringLiteral(": ") + mass(ACard); },
       .ApproveMass = mass,
       .Print =
           [](TBdoWindowClient& AClient, const TBdoKpo& ACard, bool AConfirmation) {
             return AConfirmation ? AClient.Api().PrintKpoConfirmation(ACard.KpoId)
                                  : AClient.Api().PrintKpo(ACard.KpoId);
           },
       .Delete = [](TBdoWindowClient& AClient, const QString& AId) { AClient.Api().DeleteKpo(AId); },
       .Approve = [](TBdoWindowClient& AClient, const QString& AId) { AClient.Api().ApproveKpo(AId); },
       .GenerateConfirmation = [](TBdoWindowClient& AClient,
                                  const QString& AId) { AClient.Api().GenerateConfirmation(AId); },
       .ConfirmTransport = [](TBdoWindowClient& AClient,
                              const QString& AId) { AClient.Api().ConfirmTransport(AId); }},
      Body(), nullptr, ALoad);
  AddFooterButton(QStringLiteral("Zamknij"), aiExit, {}, mrClose);
  AfterConstruction();
}

TfrmBdoKpoList::~TfrmBdoKpoList() = default;

void TfrmBdoKpoList::ThemeChanged() {
  TAppCodeForm::ThemeChanged();
  FCore.ThemeChanged();
}

void TfrmBdoKpoList::SetFilter(TBdoCardRole ARole, int AYear, TBdoCardStatus AStatus) {
  // The core gets the whole filter before the one load, so the cards read match all three new
  // values.
  FCore.SetFilter(ARole, AYear, AStatus);
  FCore.LoadCards(QString(), true);
}
