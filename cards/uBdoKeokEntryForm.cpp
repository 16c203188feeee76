/*
 * Shows a modal window that builds one of four kinds of municipal waste entry and creates it in
 * the register. The mode picks the controls to build; controls that a mode does not use stay null.
 * For every mode but the processed one, completed transfer cards are then loaded into a grid for
 * the way chosen in the combo. Saving copies the controls into an entry, validates it and sends it
 * through a guard for creates whose outcome is in doubt. The window closes with mrOk only after
 * that succeeds, and the static Execute functions then hand the created entry to the caller.
 */
#include "uBdoKeokEntryForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoKeoReceiveForm.h"
#include "uBdoQuestions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int KeokTextLength = 500;
// The order is the combo order: the Build methods list the names by looping over these arrays, and
// ChosenWay turns the combo index back into a way. Index 1 is thus bkrKpo for received waste and
// bktKpo for transferred waste.
constexpr TBdoKeokReceiveWay ReceiveWays[] = {bkrKpok, bkrKpo, bkrNotObligated};
constexpr TBdoKeokTransferWay TransferWays[] = {bktKpok, bktKpo, bktNaturalPersons, bktOwnerExempt};
// These serve both as the value that LoadCards compares to choose a register query and as the text
// shown when no cards are found.
const QString Kpok = QStringLiteral("KPOK");
const QString Kpo = QStringLiteral("KPO");

// The processed mode breaks out to the final return, so the function has a result for every path.
QString KeokEntryTitle(TBdoKeokEntryMode AMode) {
  switch (AMode) {
  case kekCollected: return QStringLiteral("Odebrane odpady komunalne");
  case kekReceived: return QStringLiteral("Przyjęte odpady komunalne");
  case kekTransferred: return QStringLiteral("Przekazane odpady komunalne");
  case kekProcessed: break;
  }
  return QStringLiteral("Przetwarzane odpady komunalne");
}

// What a doubtful create of the mode may have made, kept per card.
const char* KeokDoubtKind(TBdoKeokEntryMode AMode) {
  // The string goes into the doubt key together with the card's id, so the four modes need
  // different strings: a doubtful received entry must not be taken for a transferred one on the
  // same card.
  switch (AMode) {
  case kekCollected: return "KeokCollected";
  case kekReceived: return "KeokReceived";
  case kekTransferred: return "KeokTransferred";
  case kekProcessed: break;
  }
  return "KeokProcessed";
}

// Trimming matters when the description is empty: "Karta 12, 20 03 01 " would otherwise keep its
// trailing space.
QString EntrySubtitle(const TBdoKeok& AKeok) {
  return TrimText(
      QStringLiteral("Karta %1, %2 %3").arg(AKeok.CardNumber, AKeok.WasteCode, AKeok.WasteCodeDescription));
}

// A null combo or one with nothing selected gives index -1 and so falls back to the first way. The
// array must be the one that filled the combo, or the index points at the wrong way.
template <typename TWay, std::size_t N> TWay ChosenWay(const QComboBox* ACombo, const TWay (&AWays)[N]) {
  const int index = ACombo ? ACombo->currentIndex() : -1;
  return index >= 0 && index < int(N) ? AWays[index] : AWays[0];
}

// One body for the four Execute functions; AResult names the getter that matches the entry type.
// AEntry is reset before the window opens, so after a cancel the caller holds a default entry and
// not its earlier content.
template <typename TEntry> bool RunEntry(const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                         const TBdoKeok& AKeok, TBdoKeokEntryMode AMode, TEntry& AEntry,
                                         const TEntry& (TfrmBdoKeokEntry::*AResult)() const) {
  AEntry = TEntry();
  InitializeAppearance();
  TfrmBdoKeokEntry form(nullptr, AContext, AApi, AKeok, AMode);
  if (form.exec() != mrOk)
    return false;
  // The getter refers into the form, which is destroyed on return, so the entry has to be copied
  // out here.
  AEntry = (form.*AResult)();
  return true;
}

} // namespace

// The order in the body matters: controls are built first, cards are loaded into them, the enabled
// states are set, and only then are the combo signals connected.
TfrmBdoKeokEntry::TfrmBdoKeokEntry(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                   const TBdoKeok& AKeok, TBdoKeokEntryMode AMode)
    : TAppCodeForm(AOwner, KeokEntryTitle(AMode), EntrySubtitle(AKeok)), FContext(AContext),
      FApi(RequireArgument(
          AApi, QStringLiteral("Wpis karty ewidencji odpadów komunalnych wymaga klienta API BDO."))),
      FKeok(AKeok), FMode(AMode), FCreate(BdoEntryMayExistNote(), AContext.CreateDoubts,
                                          BdoCreateDoubtKey(KeokDoubtKind(AMode), AKeok.KeokId)) {
  setObjectName(QStringLiteral("frmBdoKeokEntry"));
  FConfirm = BdoAskConfirm();
  // The Edited functions start from copies of these members, which is how the card's id gets into
  // the entry that is sent. Only the one for the current mode is ever filled further.
  FCollected.KeokId = FReceived.KeokId = FTransferred.KeokId = FProcessed.KeokId = FKeok.KeokId;
  switch (FMode) {
  case kekCollected: BuildCollected(); break;
  case kekReceived: BuildReceived(); break;
  case kekTransferred: BuildTransferred(); break;
  case kekProcessed: BuildProcessed(); break;
  }
  // With mrNone the button does not close the window by itself. Save does that on success, so a
  // rejected entry stays on screen for correction.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz w BDO"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  // A processed entry has no card list, so there is nothing to load.
  if (FMode != kekProcessed)
    LoadCards();
  UpdateCardControls();
  // Connected after the first load, so setting the initial index in the Build methods does not run
  // ComboChanged before the card list exists.
  if (FWay)
    connect(FWay, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboChanged(); }));
  if (FKind)
    connect(FKind, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboChanged(); }));
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

// Defined here because the header only forward-declares TBdoCompletedCardList, and the unique_ptr
// needs the complete type to delete it.
TfrmBdoKeokEntry::~TfrmBdoKeokEntry() = default;

// Sets FView along with FGrid, so it has to run before the card list is created on that view.
void TfrmBdoKeokEntry::AddCardGrid(const QString& ACaption) {
  FCardGroup = AddGroup(Body(), ACaption, ldVertical);
  FCardGroup->SetAlignVert(avClient);
  FGrid = AddGrid(FCardGroup, FView, 200);
}

// Collected waste always rests on a KPOK card, so there is no way combo and no date field. FWay
// and FDate stay null, and the receive date comes from the chosen card in EditedCollected.
void TfrmBdoKeokEntry::BuildCollected() {
  resize(900, 540);
  AddLabel(
      Body(),
      QStringLiteral("Odpady odebrane od właścicieli nieruchomości - na podstawie karty przekazania odpadów "
                     "komunalnych (KPOK), na której firma przekazała odebrane odpady."),
      true);
  AddCardGrid(QStringLiteral("Zrealizowane karty KPOK - firma jako przekazujący"));
  TAppLayoutGroup* entry = AddGroup(Body(), QStringLiteral("Wpis"), ldVertical);
  FMass = AddNumber(entry, QStringLiteral("Masa odebranych odpadów [Mg]:"), 4, 140);
  FMass->SetValue(0);
  FInfo = AddText(entry, QStringLiteral("Informacje dodatkowe:"), KeokTextLength, 0);
  FCards =
      std::make_unique<TBdoCompletedCardList>(FView, QStringLiteral("Kontrahent"), false, FMass, nullptr);
}

// Unlike the other two card modes, the company is the receiving side here; LoadCards makes the
// same distinction when it picks the query.
void TfrmBdoKeokEntry::BuildReceived() {
  resize(900, 600);
  TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Przyjęte odpady"), ldVertical);
  QStringList ways;
  for (TBdoKeokReceiveWay way : ReceiveWays)
    ways << KeokReceiveWayName(way);
  FWay = AddCombo(group, QStringLiteral("Sposób przyjęcia:"), ways, 440);
  FWay->setCurrentIndex(0);
  AddCardGrid(QStringLiteral("Zrealizowane karty - firma jako przejmujący"));
  TAppLayoutGroup* entry = AddGroup(Body(), QStringLiteral("Wpis"), ldVertical);
  FMass = AddNumber(entry, QStringLiteral("Masa przyjętych odpadów [Mg]:"), 4, 140);
  FMass->SetValue(0);
  FDate = AddDate(entry, QStringLiteral("Data przyjęcia:"));
  FDate->SetDate(QDate::currentDate());
  FInstallation = AddText(entry, QStringLiteral("Nazwa instalacji:"), KeokTextLength, 0);
  FInfo = AddText(entry, QStringLiteral("Informacje dodatkowe:"), KeokTextLength, 0);
  FCards = std::make_unique<TBdoCompletedCardList>(FView, QStringLiteral("Kontrahent"), true, FMass, FDate);
}

// The date field counts only for ways without a card: UpdateCardControls disables it for the
// others and EditedTransferred then leaves the date out.
void TfrmBdoKeokEntry::BuildTransferred() {
  resize(900, 580);
  TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Przekazane odpady"), ldVertical);
  QStringList ways;
  for (TBdoKeokTransferWay way : TransferWays)
    ways << KeokTransferWayName(way);
  FWay = AddCombo(group, QStringLiteral("Sposób przekazania:"), ways, 440);
  FWay->setCurrentIndex(0);
  AddCardGrid(QStringLiteral("Zrealizowane karty - firma jako przekazujący"));
  TAppLayoutGroup* entry = AddGroup(Body(), QStringLiteral("Wpis"), ldVertical);
  FMass = AddNumber(entry, QStringLiteral("Masa przekazanych odpadów [Mg]:"), 4, 140);
  FMass->SetValue(0);
  FDate = AddDate(entry, QStringLiteral("Data przekazania (bez karty):"));
  FDate->SetDate(QDate::currentDate());
  FInfo = AddText(entry, QStringLiteral("Informacje dodatkowe:"), KeokTextLength, 0);
  FCards = std::make_unique<TBdoCompletedCardList>(FView, QStringLiteral("Kontrahent"), false, FMass, FDate);
}

// The callback stores the two combos before it calls ReloadProcesses, which reads the kind from
// one and fills the other. The remaining controls are taken over once Build has returned.
void TfrmBdoKeokEntry::BuildProcessed() {
  TBdoTreatmentFields fields;
  fields.Build(this, FContext, [&] {
    FKind = fields.Kind;
    FProcess = fields.Process;
    ReloadProcesses();
  });
  FMass = fields.Mass;
  FDate = fields.Date;
  FInstallation = fields.Installation;
  FPcb = fields.Pcb;
}

bool TfrmBdoKeokEntry::ExecuteCollected(const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                        const TBdoKeok& AKeok, TBdoKeokCollected& AEntry) {
  return RunEntry<TBdoKeokCollected>(AContext, AApi, AKeok, kekCollected, AEntry,
                                     &TfrmBdoKeokEntry::Collected);
}

bool TfrmBdoKeokEntry::ExecuteReceived(const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                       const TBdoKeok& AKeok, TBdoKeokReceived& AEntry) {
  return RunEntry<TBdoKeokReceived>(AContext, AApi, AKeok, kekReceived, AEntry, &TfrmBdoKeokEntry::Received);
}

bool TfrmBdoKeokEntry::ExecuteTransferred(const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                          const TBdoKeok& AKeok, TBdoKeokTransferred& AEntry) {
  return RunEntry<TBdoKeokTransferred>(AContext, AApi, AKeok, kekTransferred, AEntry,
                                       &TfrmBdoKeokEntry::Transferred);
}

bool TfrmBdoKeokEntry::ExecuteProcessed(const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                        const TBdoKeok& AKeok, TBdoKeokProcessed& AEntry) {
  return RunEntry<TBdoKeokProcessed>(AContext, AApi, AKeok, kekProcessed, AEntry,
                                     &TfrmBdoKeokEntry::Processed);
}

// ---------------------------------------------------------------------------
// Cards

bool TfrmBdoKeokEntry::WayNeedsCard() const {
  switch (FMode) {
  case kekCollected: return true;
  case kekReceived: return KeokReceiveWayNeedsCard(ChosenWay(FWay, ReceiveWays));
  case kekTransferred: return KeokTransferWayNeedsCard(ChosenWay(FWay, TransferWays));
  case kekProcessed: break;
  }
  return false;
}

// Empty when the way needs no card. Otherwise every way but the KPO one means KPOK: a received
// entry at combo index 1 gives "KPO", at index 0 "KPOK".
QString TfrmBdoKeokEntry::NeededKind() const {
  if (!WayNeedsCard())
    return QString();
  switch (FMode) {
  case kekReceived: return ChosenWay(FWay, ReceiveWays) == bkrKpo ? Kpo : Kpok;
  case kekTransferred: return ChosenWay(FWay, TransferWays) == bktKpo ? Kpo : Kpok;
  default: return Kpok;
  }
}

// The static empty list gives the reference something that outlives the call when the mode has no
// card list.
const QList<TBdoKpoForKeo>& TfrmBdoKeokEntry::Cards() const {
  static const QList<TBdoKpoForKeo> none;
  return FCards ? FCards->Cards() : none;
}

bool TfrmBdoKeokEntry::LoadCards() {
  if (!FCards)
    return false;
  const QString kind = NeededKind();
  // No card is needed, so clearing the list counts as success. The kind is cleared with it, which
  // makes a later switch to a card way load again.
  if (kind.isEmpty()) {
    FCards->Clear();
    FCardsKind.clear();
    return true;
  }
  const int year = FKeok.Year;
  const bool asReceiver = FMode == kekReceived;
  // Two choices give four queries: the kind of card, and whether the company received the waste or
  // handed it over. KPOK queries go through the municipal client, KPO ones through the general
  // client it exposes.
  const auto fetch = [this, kind, year, asReceiver] {
    if (kind == Kpok)
      return asReceiver ? FApi->KpokForKeokAsReceiver(year) : FApi->KpokForKeokAsSender(year);
    return asReceiver ? FApi->Api().KpoForKeoAsReceiver(year, true) : FApi->Api().KpoForKeo(year, true);
  };
  const bool ok = FCards->Load(this, fetch, FKeok.WasteCode,
                               QStringLiteral("Brak zrealizowanych, nieużytych kart %1 z kodem %2 w %3 r.")
                                   .arg(kind, FKeok.WasteCode)
                                   .arg(year));
  // The kind is remembered only after a successful load. After a failure it is empty, so the next
  // change to a way that needs a card tries again.
  FCardsKind = ok ? kind : QString();
  return ok;
}

// Cards stay in the disabled grid after a switch to a way that needs none, so a row may still be
// selected there. Returning -1 keeps that card out of the entry.
int TfrmBdoKeokEntry::SelectedCardIndex() const {
  return FCards && WayNeedsCard() ? FCards->SelectedIndex() : -1;
}

bool TfrmBdoKeokEntry::SelectCard(int AIndex) { return FCards && FCards->Select(AIndex); }

// Fills the combo and FProcesses together. EditedProcessed looks the process up by combo index, so
// the two must keep the same order.
void TfrmBdoKeokEntry::ReloadProcesses() {
  FillBdoProcessCombo(FProcess, FProcesses, FContext.Repository->WasteProcesses(),
                      BdoChosenTreatmentKind(FKind));
}

// Serves both the way and the kind combo. Cards are fetched only when the needed kind differs from
// the loaded one: going from KPOK to a way without a card and back to KPOK reuses the list.
void TfrmBdoKeokEntry::ComboChanged() {
  if (FMode == kekProcessed)
    ReloadProcesses();
  else if (WayNeedsCard() && FCardsKind != NeededKind())
    LoadCards();
  UpdateCardControls();
}

// Only a transferred entry has its date switched off by a card; a received one keeps its date
// editable either way.
void TfrmBdoKeokEntry::UpdateCardControls() {
  if (FGrid)
    SetControlEnabled(FGrid, WayNeedsCard());
  if (FMode == kekTransferred)
    SetControlEnabled(FDate, !WayNeedsCard());
}

// ---------------------------------------------------------------------------
// Entries

QDateTime TfrmBdoKeokEntry::EditedDay() const { return FDate ? BdoEditedDay(FDate) : QDateTime(); }

TBdoKeokCollected TfrmBdoKeokEntry::EditedCollected() const {
  TBdoKeokCollected entry = FCollected;
  const int card = SelectedCardIndex();
  if (card >= 0) {
    entry.KpokId = Cards()[card].KpoId;
    entry.KpokCardNumber = Cards()[card].CardNumber;
    const QDateTime received = Cards()[card].ReceiveConfirmationTime;
    // Keeps the day and drops the time: a confirmation on 12 May at 14:35 becomes 12 May 00:00.
    // Without a valid confirmation time the date stays empty.
    entry.ReceiveDate = received.isValid() ? QDateTime(received.date(), QTime(0, 0)) : QDateTime();
  }
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.AdditionalInfo = TrimText(FInfo->text());
  return entry;
}

TBdoKeokReceived TfrmBdoKeokEntry::EditedReceived() const {
  TBdoKeokReceived entry = FReceived;
  entry.Way = ChosenWay(FWay, ReceiveWays);
  const int card = SelectedCardIndex();
  // With no card selected the id and number stay as they are in FReceived, and it is left to the
  // validation in Create to judge the entry.
  if (card >= 0) {
    entry.CardId = Cards()[card].KpoId;
    entry.CardNumber = Cards()[card].CardNumber;
  }
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.ReceiveDate = EditedDay();
  entry.InstallationName = TrimText(FInstallation->text());
  entry.AdditionalInfo = TrimText(FInfo->text());
  return entry;
}

TBdoKeokTransferred TfrmBdoKeokEntry::EditedTransferred() const {
  TBdoKeokTransferred entry = FTransferred;
  entry.Way = ChosenWay(FWay, TransferWays);
  const int card = SelectedCardIndex();
  if (card >= 0) {
    entry.CardId = Cards()[card].KpoId;
    entry.CardNumber = Cards()[card].CardNumber;
  }
  entry.WasteMass = RoundBdoMass(FMass->Value());
  // The date control still holds a value while disabled, so it has to be left out explicitly when
  // the way needs a card.
  entry.TransferDate = WayNeedsCard() ? QDateTime() : EditedDay();
  entry.AdditionalInfo = TrimText(FInfo->text());
  return entry;
}

TBdoKeokProcessed TfrmBdoKeokEntry::EditedProcessed() const {
  TBdoKeokProcessed entry = FProcessed;
  entry.Kind = BdoChosenTreatmentKind(FKind);
  const int process = FProcess->currentIndex();
  // The bounds check covers an empty combo, where the index is -1; the process id and text then
  // stay unset.
  if (process >= 0 && process < FProcesses.size()) {
    entry.WasteProcessId = FProcesses[process].Id;
    entry.WasteProcessText = FProcess->itemText(process);
  }
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.ProcessedDate = EditedDay();
  entry.InstallationName = TrimText(FInstallation->text());
  // An empty field becomes nullopt, which keeps "not given" apart from an entered 0.
  entry.PcbContent = FPcb->HasValue() ? std::optional<double>(FPcb->Value()) : std::nullopt;
  return entry;
}

// The generic lambda gives each mode the same steps: read the controls, validate, create. A
// validation problem goes to the status line and nothing is sent.
bool TfrmBdoKeokEntry::Create() {
  const auto run = [this](auto AEdited, auto AValidate, auto ACreate, auto& AResult) {
    const auto entry = AEdited();
    if (const QString problem = AValidate(entry); !problem.isEmpty()) {
      SetStatus(problem, true);
      return false;
    }
    // The result is assigned only after the create call returns, so an exception leaves the member
    // as it was. AResult has to be the member that the mode's Execute function reads.
    return FCreate.Run(this, FConfirm, [&] { AResult = ACreate(entry); });
  };
  switch (FMode) {
  case kekCollected:
    return run([this] { return EditedCollected(); }, &ValidateKeokCollected,
               [this](const TBdoKeokCollected& AEntry) { return FApi->CreateKeokCollected(AEntry); },
               FCollected);
  case kekReceived:
    return run([this] { return EditedReceived(); }, &ValidateKeokReceived,
               [this](const TBdoKeokReceived& AEntry) { return FApi->CreateKeokReceived(AEntry); },
               FReceived);
  case kekTransferred:
    return run([this] { return EditedTransferred(); }, &ValidateKeokTransferred,
               [this](const TBdoKeokTransferred& AEntry) { return FApi->CreateKeokTransferred(AEntry); },
               FTransferred);
  case kekProcessed:
    return run([this] { return EditedProcessed(); }, &ValidateKeokProcessed,
               [this](const TBdoKeokProcessed& AEntry) { return FApi->CreateKeokProcessed(AEntry); },
               FProcessed);
  }
  return false;
}

bool TfrmBdoKeokEntry::Save() {
  // Checked again here because Save is public and can be called without the disabled button.
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  if (!Create())
    return false;
  done(mrOk);
  return true;
}
