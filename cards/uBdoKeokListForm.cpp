/*
 * Configures a shared list core to show the yearly municipal waste cards, with four tabs for the
 * entries of a card. The window itself supplies mostly member pointers, texts and small lambdas;
 * searching, reading, deleting and printing go from the core to the municipal client through them.
 * The card and entry windows are plugged in as editors, which the core reaches through pointers to
 * this window's members. A listed card carries less than one read on its own, so the Read and
 * TakeRead functions merge the two in both directions.
 */
#include "uBdoKeokListForm.h"

#include "uAppMdi.h"
#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoKeoListForm.h"
#include "uBdoKeokCardForm.h"
#include "uBdoKeokEntryForm.h"
#include "uBdoKeyedGrid.h"
#include "uBdoKpokListForm.h"
#include "uBdoQuestions.h"
#include "uBdoUpdateBodies.h"
#include "uBdoWindowClient.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using enum TBdoColumnKind;

} // namespace

// The core is given the addresses of FCardEditor, FConfirm and FOpenTransferCards, which are
// assigned only in the body below. It must therefore not call them while it is being constructed,
// and a handler assigned later takes effect without telling the core.
TfrmBdoKeokList::TfrmBdoKeokList(QWidget* AOwner, const TBdoContext& AContext, const QDate& AToday,
                                 bool ALoad)
    : TAppCodeForm(AOwner, QStringLiteral("BDO - karty ewidencji odpadów komunalnych"), AContext.Subtitle()),
      FCore(this, AContext, AToday,
            {.Id = &TBdoKeok::KeokId,
             .CountText = QStringLiteral("Kart ewidencji odpadów komunalnych w %1 r.: %2."),
             .DeleteQuestion = QStringLiteral("Usunąć kartę ewidencji odpadów komunalnych %1 (%2) z BDO?"),
             .PrintKind = QStringLiteral("KEOK"),
             .Api = [](TBdoWindowClient& AClient) -> TBdoMunicipalApi& { return AClient.Municipal(); },
             .Search = &TBdoMunicipalApi::SearchKeok,
             .Read =
                 [](TBdoMunicipalApi& AApi, const TBdoKeok& AListed) {
                   // The card read by id is the base and the list row only fills its gaps. If the
                   // read has an empty commune name and the row says "Gdynia", the result says
                   // "Gdynia"; a name that was read wins over the row.
                   TBdoKeok card = AApi.GetKeok(AListed.KeokId);
                   // What the list carried where the card's read did not.
                   BdoTakeCarried(card, AListed);
                   // Editing, deleting and loading entries all depend on the id, so it must not be
                   // lost when the read does not repeat it.
                   if (card.KeokId.isEmpty())
                     card.KeokId = AListed.KeokId;
                   if (card.WasteCode.isEmpty())
                     card.WasteCode = AListed.WasteCode;
                   if (card.WasteCodeDescription.isEmpty())
                     card.WasteCodeDescription = AListed.WasteCodeDescription;
                   if (card.CommuneName.isEmpty())
                     card.CommuneName = AListed.CommuneName;
                   // Zero stands for an absent code id, as the empty string does for the texts
                   // above.
                   if (card.WasteCodeId == 0)
                     card.WasteCodeId = AListed.WasteCodeId;
                   // Taken from the row without a test, unlike the fields above: the list's answer
                   // replaces whatever the read put there.
                   card.CanBeDeleted = AListed.CanBeDeleted;
                   return card;
                 },
             .YearOf = [](TBdoMunicipalApi& AApi, const QString& AId) { return AApi.GetKeok(AId).Year; },
             .TakeRead =
                 [](TBdoKeok& AListed, const TBdoKeok& ARead) {
                   // Known from then on where the card's read carried it.
                   BdoTakeCarried(AListed, ARead);
                   // Activities and mass are overwritten outright because their columns stay blank
                   // until the card is read. The code and its id below are only filled in where
                   // the row has none.
                   AListed.Activities = ARead.Activities;
                   AListed.InitialWasteMass = ARead.InitialWasteMass;
                   if (AListed.WasteCodeId == 0)
                     AListed.WasteCodeId = ARead.WasteCodeId;
                   if (AListed.WasteCode.isEmpty())
                     AListed.WasteCode = ARead.WasteCode;
                 },
             .MakeNew = &NewKeok,
             .Delete = &TBdoMunicipalApi::DeleteKeok,
             .Print = &TBdoMunicipalApi::PrintKeok,
             .Editor = &FCardEditor,
             .Confirm = &FConfirm,
             .DescriptionWidth = 260,
             .Columns =
                 {{.Caption = u"Gmina pochodzenia",
                   .Width = 200,
                   .Value = [](const TBdoKeok& ACard, bool) { return ACard.CommuneName; }},
                  {.Caption = u"Działalność",
                   .Width = 160,
                   .Value =
                       [](const TBdoKeok& ACard, bool ARead) {
                         // Each flag carries three things: the name, whether it is set, and
                         // whether it is unknown according to the card's Unread data. An activity
                         // the read did not carry can so be told from one that is off.
                         std::vector<TBdoFlagOfCell> flags;
                         for (TBdoKeokActivity a : {bkkReceive, bkkCollecting, bkkSalvage, bkkNeutralization})
                           flags.push_back({KeokActivityName(a), ACard.Activities.Contains(a),
                                            BdoNotKnown(ACard.Unread, KeokActivityMember(a))});
                         // Before the card is read the cell is empty, since a default set of
                         // activities would look like a card without any.
                         return ARead ? BdoFlagsCell(flags) : QString();
                       }},
                  {.Caption = u"Masa na początek roku [Mg]",
                   .Kind = Mass,
                   .Width = 120,
                   .Value =
                       [](const TBdoKeok& ACard, bool ARead) {
                         // An empty QVariant leaves the cell blank for an unread card; formatting
                         // the default mass would show a figure nobody had read.
                         return ARead ? BdoMassCell(ACard.InitialWasteMass) : QVariant();
                       }}},
             .OtherCaption = QStringLiteral("Karty przekazania (KPOK)..."),
             .OtherList = &FOpenTransferCards}) {
  setObjectName(QStringLiteral("frmBdoKeokList"));

  // Each editor takes the client inside a guarded call: settings changed
  // elsewhere end on the status line.
  FCardEditor = FCore.GuardedEditor(&TfrmBdoKeokCard::Execute);
  // The editors must match the entry type of their tab, because AddTabs passes the address of each
  // one next to that type's load and delete functions.
  FCollectedEditor = FCore.GuardedEditor(&TfrmBdoKeokEntry::ExecuteCollected);
  FReceivedEditor = FCore.GuardedEditor(&TfrmBdoKeokEntry::ExecuteReceived);
  FTransferredEditor = FCore.GuardedEditor(&TfrmBdoKeokEntry::ExecuteTransferred);
  FProcessedEditor = FCore.GuardedEditor(&TfrmBdoKeokEntry::ExecuteProcessed);
  FConfirm = BdoAskConfirm();
  // This is the target of the core's other-list button, set up above with the KPOK caption.
  FOpenTransferCards = &TfrmBdoKpokList::Open;

  resize(BdoKeokListClientWidth, BdoKeokListClientHeight);
  // The tabs are registered before Build, so the core knows all four when it builds the window.
  // The first load comes last, when there are controls to fill.
  AddTabs();
  FTransferCardsButton = FCore.Build(this);
  UpdateButtons();
  // With ALoad false neither the readiness check nor the load runs, so the window opens empty.
  if (ALoad && FCore.CheckReady())
    LoadCards(QString());
  AfterConstruction();
}

TfrmBdoKeokList::~TfrmBdoKeokList() = default;

void TfrmBdoKeokList::Open(const TBdoContext& AContext) {
  // The factory holds its own copy of the context and does not depend on how long the caller's
  // reference lives.
  const TBdoContext context = AContext;
  TAppMdi::Open(QStringLiteral("BDO_KEOK"),
                [context]() -> QWidget* { return new TfrmBdoKeokList(nullptr, context, QDate(), true); });
}

// Each tab is typed by its entry, so the columns, the list member, the editor and the register
// calls have to agree on that type to compile. SumText takes the number of entries and their total
// mass: entries of 1.5 and 2.25 Mg give 2 and 3.75.
void TfrmBdoKeokList::AddTabs() {
  FCore.AddTab(TCore::TEntryTab<TBdoKeokCollected>{
      .Caption = u"Odebrane",
      .SumText = u"Wpisów: %1, odebrano razem %2.",
      .Columns = {{.Caption = u"Karta KPOK", .Width = 160, .Value = &TBdoKeokCollected::KpokCardNumber},
                  {.Caption = u"Masa [Mg]",
                   .Kind = Mass,
                   .Value = BdoMassValue(&TBdoKeokCollected::WasteMass)},
                  {.Caption = u"Data odbioru",
                   .Kind = Date,
                   .Width = 110,
                   .Value = &TBdoKeokCollected::ReceiveDate}},
      .Entries = &FCollected,
      .Load = &TBdoMunicipalApi::KeokCollected,
      .Mass = &TBdoKeokCollected::WasteMass,
      .Editor = &FCollectedEditor,
      .DeleteQuestion =
          [](const TBdoKeokCollected& AEntry) {
            // The question names the KPOK card and the mass, which tell apart entries made on the
            // same day.
            return BdoEntryDeleteQuestion(u"Odebrane odpady", AEntry.KpokCardNumber, AEntry.WasteMass);
          },
      .Delete = &TBdoMunicipalApi::DeleteKeokCollected});
  // The way has its own column here because received waste may come without a card, and the card
  // number is then blank.
  FCore.AddTab(TCore::TEntryTab<TBdoKeokReceived>{
      .Caption = u"Przyjęte",
      .SumText = u"Wpisów: %1, przyjęto razem %2.",
      .Columns = {{.Caption = u"Sposób przyjęcia",
                   .Width = 260,
                   .Value = [](const TBdoKeokReceived& AEntry) { return KeokReceiveWayName(AEntry.Way); }},
                  {.Caption = u"Karta", .Width = 150, .Value = &TBdoKeokReceived::CardNumber},
                  {.Caption = u"Masa [Mg]",
                   .Kind = Mass,
                   .Value = BdoMassValue(&TBdoKeokReceived::WasteMass)},
                  {.Caption = u"Data przyjęcia",
                   .Kind = Date,
                   .Width = 110,
                   .Value = &TBdoKeokReceived::ReceiveDate},
                  {.Caption = u"Instalacja", .Width = 200, .Value = &TBdoKeokReceived::InstallationName}},
      .Entries = &FReceived,
      .Load = &TBdoMunicipalApi::KeokReceived,
      .Mass = &TBdoKeokReceived::WasteMass,
      .Editor = &FReceivedEditor,
      .DeleteQuestion =
          [](const TBdoKeokReceived& AEntry) {
            return BdoEntryDeleteQuestion(u"Przyjęte odpady", AEntry.CardNumber, AEntry.WasteMass);
          },
      .Delete = &TBdoMunicipalApi::DeleteKeokReceived});
  // Two date columns are needed: the entry window sends no transfer date when the way rests on a
  // card, so that column alone may say nothing about when the waste moved.
  FCore.AddTab(TCore::TEntryTab<TBdoKeokTransferred>{
      .Caption = u"Przekazane",
      .SumText = u"Wpisów: %1, przekazano razem %2.",
      .Columns =
          {{.Caption = u"Sposób przekazania",
            .Width = 260,
            .Value = [](const TBdoKeokTransferred& AEntry) { return KeokTransferWayName(AEntry.Way); }},
           {.Caption = u"Karta", .Width = 150, .Value = &TBdoKeokTransferred::CardNumber},
           {.Caption = u"Masa [Mg]", .Kind = Mass, .Value = BdoMassValue(&TBdoKeokTransferred::WasteMass)},
           {.Caption = u"Data przekazania",
            .Kind = Date,
            .Width = 110,
            .Value = &TBdoKeokTransferred::TransferDate},
           {.Caption = u"Data transportu",
            .Kind = Date,
            .Width = 110,
            .Value = &TBdoKeokTransferred::TransportDate}},
      .Entries = &FTransferred,
      .Load = &TBdoMunicipalApi::KeokTransferred,
      .Mass = &TBdoKeokTransferred::WasteMass,
      .Editor = &FTransferredEditor,
      .DeleteQuestion =
          [](const TBdoKeokTransferred& AEntry) {
            // Names the way and not the card number, which would leave the question without a
            // subject for an entry made without a card.
            return BdoEntryDeleteQuestion(u"Przekazane odpady", KeokTransferWayName(AEntry.Way),
                                          AEntry.WasteMass);
          },
      .Delete = &TBdoMunicipalApi::DeleteKeokTransferred});
  // The columns come from a template shared by treatment entries; only the date member and its
  // column kind are given here.
  FCore.AddTab(TCore::TEntryTab<TBdoKeokProcessed>{
      .Caption = u"Przetwarzane",
      .SumText = u"Wpisów: %1, przetworzono razem %2.",
      .Columns = BdoTreatmentColumns<TBdoKeokProcessed>(&TBdoKeokProcessed::ProcessedDate, Date),
      .Entries = &FProcessed,
      .Load = &TBdoMunicipalApi::KeokProcessed,
      .Mass = &TBdoKeokProcessed::WasteMass,
      .Editor = &FProcessedEditor,
      .DeleteQuestion =
          [](const TBdoKeokProcessed& AEntry) {
            // Processed entries name no transfer card, so the treatment kind identifies the entry
            // in the question.
            return BdoEntryDeleteQuestion(u"Przetwarzane odpady", TreatmentKindName(AEntry.Kind),
                                          AEntry.WasteMass);
          },
      .Delete = &TBdoMunicipalApi::DeleteKeokProcessed});
}
