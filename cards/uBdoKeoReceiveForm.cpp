/*
 * Builds one dialog in two shapes, chosen by FMode: a collected entry with a way, a list of
 * transfer cards and a mass, or a treated entry with a kind and a process. The constructor builds
 * the fields of one mode, so the widgets of the other stay null and code used by both has to test
 * the mode or the pointer. Saving reads the fields into a copy of the entry, validates it, sends
 * it through FCreate and closes the dialog when the create succeeded. The static Execute methods
 * wrap this for callers and hand back the entry the client returned.
 */
#include "uBdoKeoReceiveForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoKeoEntryForm.h"
#include "uBdoQuestions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int ReceiveTextLength = 500;
// The combo is filled in this order and ChosenWay maps its index back through the same array, so
// reordering it keeps both in step; the first element is the way preselected.
constexpr TBdoCollectionWay CollectionWays[] = {bcwKpo, bcwKpok, bcwImport, bcwNotObligated};

} // namespace

// RequireArgument runs in the initializer list, so a missing client is refused before this form
// builds its fields. The key given to FCreate joins the mode and the card id, which keeps a
// doubtful collected entry apart from a treated one on the same card.
TfrmBdoKeoReceive::TfrmBdoKeoReceive(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi,
                                     const TBdoKeo& AKeo, TBdoKeoReceiveMode AMode)
    : TAppCodeForm(AOwner,
                   AMode == krmCollected ? QStringLiteral("Przyjęte odpady")
                                         : QStringLiteral("Przetwarzane odpady"),
                   BdoKeoEntrySubtitle(AKeo)),
      FContext(AContext), FApi(RequireArgument(AApi, QString::fromUtf16(BdoKeoEntryNeedsApi))), FKeo(AKeo),
      FMode(AMode),
      FCreate(BdoEntryMayExistNote(), AContext.CreateDoubts,
              BdoCreateDoubtKey(AMode == krmCollected ? "KeoCollected" : "KeoTreated", AKeo.KeoId)) {
  setObjectName(QStringLiteral("frmBdoKeoReceive"));
  FConfirm = BdoAskConfirm();
  // The Edited methods start from copies of these two entries, so this is where an entry gets the
  // id of the card it belongs to.
  FCollected.KeoId = FTreated.KeoId = FKeo.KeoId;
  if (FMode == krmCollected)
    BuildCollected();
  else
    BuildTreated();
  // The button carries mrNone because Save ends the dialog itself with done(mrOk); a refused or
  // failed save thus leaves the form open with its input.
  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz w BDO"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  UpdateControls();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKeoReceive::~TfrmBdoKeoReceive() = default;

void TfrmBdoKeoReceive::BuildCollected() {
  resize(900, 580);
  TAppLayoutGroup* wayGroup = AddGroup(Body(), QStringLiteral("Przyjęte odpady"), ldVertical);
  QStringList ways;
  for (TBdoCollectionWay way : CollectionWays)
    ways << CollectionWayName(way);
  FWay = AddCombo(wayGroup, QStringLiteral("Sposób przejęcia:"), ways, 420);
  FWay->setCurrentIndex(0);
  TAppLayoutGroup* cards = AddGroup(
      Body(), QStringLiteral("Zrealizowane karty przekazania odpadów - firma jako przejmujący"), ldVertical);
  FGrid = AddGrid(cards, FView, 220);
  TAppLayoutGroup* entry = AddGroup(Body(), QStringLiteral("Wpis"), ldVertical);
  FMass = AddNumber(entry, QStringLiteral("Masa przyjętych odpadów [Mg]:"), 4, 140);
  FMass->SetValue(0);
  FDate = AddDate(entry, QStringLiteral("Data przejęcia:"));
  FDate->SetDate(QDate::currentDate());
  FInstallation = AddText(entry, QStringLiteral("Nazwa instalacji:"), ReceiveTextLength, 0);
  FInstallation->setText(FKeo.InstallationName);
  FInfo = AddText(entry, QStringLiteral("Informacje dodatkowe:"), ReceiveTextLength, 0);
  // The card list is handed the view, the mass and the date field, so all three must exist by now,
  // and LoadCards in turn needs FCards.
  FCards = std::make_unique<TBdoCompletedCardList>(FView, QStringLiteral("Przekazujący"), true, FMass, FDate);
  LoadCards();
  // Connected after the first load, so the setup above does not trigger it. Cards are fetched
  // again just when the new way needs another kind than the one shown; two ways of the same kind
  // keep the list.
  connect(FWay, &QComboBox::currentIndexChanged, this, Guarded([this] {
            if (BdoWayCardKind(ChosenWay()) != FCardsKind)
              LoadCards();
            UpdateControls();
          }));
}

void TBdoTreatmentFields::Build(TAppCodeForm* AForm, const TBdoContext& AContext,
                                const std::function<void()>& AFillProcesses) {
  AForm->resize(720, 440);
  TAppLayoutGroup* group = AForm->AddGroup(AForm->Body(), QStringLiteral("Przetwarzane odpady"), ldVertical);
  QStringList kinds;
  for (TBdoTreatmentKind kind : BdoTreatmentKinds)
    kinds << TreatmentKindName(kind);
  Kind = AForm->AddCombo(group, QStringLiteral("Rodzaj przetwarzania:"), kinds, 420);
  Kind->setCurrentIndex(0);
  Process = AForm->AddCombo(group, QStringLiteral("Proces przetwarzania:"), {}, 500);
  // The callback runs when Kind and Process exist but the later fields are still null, so it may
  // use these two alone.
  AFillProcesses();
  Mass = AForm->AddNumber(group, QStringLiteral("Masa przetworzonych odpadów [Mg]:"), 4, 140);
  Mass->SetValue(0);
  Date = AForm->AddDate(group, QStringLiteral("Data przetworzenia:"));
  Date->SetDate(QDate::currentDate());
  Installation = AForm->AddText(group, QStringLiteral("Nazwa instalacji:"), ReceiveTextLength, 0);
  Pcb = AForm->AddNumber(group, QStringLiteral("Zawartość PCB [%] (odpady z PCB):"), 2, 100);
  Pcb->SetValue(0);
  if (AContext.Repository->WasteProcesses().isEmpty())
    AForm->SetStatus(
        QStringLiteral("Brak słownika procesów przetwarzania - pobierz słowniki w ustawieniach BDO "
                       "(Sprawdź połączenie)."),
        true);
}

void TfrmBdoKeoReceive::BuildTreated() {
  TBdoTreatmentFields fields;
  // FillProcesses reads FKind and FProcess, so the callback copies both pointers into the form
  // before calling it; the remaining ones are taken over once Build has returned.
  fields.Build(this, FContext, [&] {
    FKind = fields.Kind;
    FProcess = fields.Process;
    FillProcesses();
  });
  FMass = fields.Mass;
  FDate = fields.Date;
  FInstallation = fields.Installation;
  FInstallation->setText(FKeo.InstallationName);
  FPcb = fields.Pcb;
  connect(FKind, &QComboBox::currentIndexChanged, this, Guarded([this] {
            FillProcesses();
            UpdateControls();
          }));
}

bool TfrmBdoKeoReceive::ExecuteCollected(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                                         TBdoKeoCollected& AEntry) {
  AEntry = TBdoKeoCollected();
  InitializeAppearance();
  TfrmBdoKeoReceive form(nullptr, AContext, AApi, AKeo, krmCollected);
  // Save calls done(mrOk) after FCollected has received the client's reply, so the entry copied
  // out below is the register's and not merely the typed one.
  if (form.exec() != mrOk)
    return false;
  AEntry = form.Collected();
  return true;
}

bool TfrmBdoKeoReceive::ExecuteTreated(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKeo& AKeo,
                                       TBdoKeoTreated& AEntry) {
  AEntry = TBdoKeoTreated();
  InitializeAppearance();
  TfrmBdoKeoReceive form(nullptr, AContext, AApi, AKeo, krmTreated);
  if (form.exec() != mrOk)
    return false;
  AEntry = form.Treated();
  return true;
}

TBdoCollectionWay TfrmBdoKeoReceive::ChosenWay() const { return BdoChosenWay(FWay, CollectionWays); }

bool TfrmBdoKeoReceive::LoadCards() {
  return BdoLoadWayCards(
      this, FCards.get(), FApi, FKeo, BdoWayCardKind(ChosenWay()), true,
      QStringLiteral("Brak zrealizowanych, nieużytych kart %1 z kodem %2 przejętych w %3 r."), FCardsKind);
}

// In treated mode FCards is never created; the static empty list then gives callers a reference
// that stays valid.
const QList<TBdoKpoForKeo>& TfrmBdoKeoReceive::Cards() const {
  static const QList<TBdoKpoForKeo> none;
  return FCards ? FCards->Cards() : none;
}

int TfrmBdoKeoReceive::SelectedCardIndex() const { return FCards ? FCards->SelectedIndex() : -1; }

bool TfrmBdoKeoReceive::SelectCard(int AIndex) { return FCards && FCards->Select(AIndex); }

TBdoTreatmentKind BdoChosenTreatmentKind(const QComboBox* AKind) {
  const int index = AKind->currentIndex();
  // Index 4 gives btrNeutralization, the last of the five kinds, while -1 falls back to
  // btrRecycle.
  return index >= 0 && index < int(std::size(BdoTreatmentKinds)) ? BdoTreatmentKinds[index] : btrRecycle;
}

void FillBdoProcessCombo(QComboBox* AProcess, QList<TBdoWasteProcess>& AShown,
                         const QList<TBdoWasteProcess>& ADictionary, TBdoTreatmentKind AKind) {
  const int chosen = AProcess->currentIndex();
  // The choice is remembered by Id because positions shift between kinds. With Ids 7 and 9 shown
  // and index 1 chosen, 9 is kept; if the new list holds 9 and 12, index 0 gets selected. This
  // must be read before AShown is cleared.
  const int chosenId = chosen >= 0 && chosen < AShown.size() ? AShown[chosen].Id : 0;
  // Holds back the combo's signals until the function ends, so listeners hear neither the refill
  // nor the restored choice.
  const QSignalBlocker blocker(AProcess);
  AShown.clear();
  AProcess->clear();
  QStringList items;
  for (const TBdoWasteProcess& process : ADictionary)
    if (ProcessMatchesTreatment(AKind, process.CodeName)) {
      AShown << process;
      items << TrimText(process.CodeName + u' ' + process.Name);
    }
  AProcess->addItems(items);
  // Qt selects the first item when items are added to an empty combo; without this reset a process
  // nobody chose would be taken as chosen.
  AProcess->setCurrentIndex(-1);
  for (int i = 0; i < AShown.size(); ++i)
    if (chosenId != 0 && AShown[i].Id == chosenId)
      AProcess->setCurrentIndex(i);
}

void TfrmBdoKeoReceive::FillProcesses() {
  FillBdoProcessCombo(FProcess, FProcesses, FContext.Repository->WasteProcesses(),
                      BdoChosenTreatmentKind(FKind));
}

void TfrmBdoKeoReceive::UpdateControls() {
  // FGrid and FWay are null in treated mode, so the mode has to be tested first.
  if (FMode == krmCollected)
    SetControlEnabled(FGrid, BdoWayCardKind(ChosenWay()) != bwcNone);
}

TBdoKeoCollected TfrmBdoKeoReceive::EditedCollected() const {
  TBdoKeoCollected entry = FCollected;
  entry.CollectionWay = ChosenWay();
  // If the cards shown are of another kind than the chosen way needs, bwcNone is passed, so the
  // selected row is not presented as a card of that way.
  BdoTakeWayCard(entry, BdoWayCardKind(entry.CollectionWay) == FCardsKind ? FCardsKind : bwcNone, Cards(),
                 SelectedCardIndex());
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.CollectedDate = BdoEditedDay(FDate);
  entry.InstallationName = TrimText(FInstallation->text());
  entry.AdditionalInfo = TrimText(FInfo->text());
  return entry;
}

TBdoKeoTreated TfrmBdoKeoReceive::EditedTreated() const {
  TBdoKeoTreated entry = FTreated;
  entry.Kind = BdoChosenTreatmentKind(FKind);
  const int process = FProcess->currentIndex();
  // A combo row and an FProcesses index mean the same process because both are filled together.
  // With no row chosen, the id becomes 0 and the text empty.
  if (process >= 0 && process < FProcesses.size()) {
    entry.WasteProcessId = FProcesses[process].Id;
    entry.WasteProcessText = FProcess->itemText(process);
  } else {
    entry.WasteProcessId = 0;
    entry.WasteProcessText.clear();
  }
  entry.WasteMass = RoundBdoMass(FMass->Value());
  entry.TreatedDate = BdoEditedDay(FDate);
  entry.InstallationName = TrimText(FInstallation->text());
  // An emptied field gives no value at all, which is kept distinct from a content of 0.
  entry.PcbContent = FPcb->HasValue() ? std::optional<double>(FPcb->Value()) : std::nullopt;
  return entry;
}

// Access is tested here as well as on the button, since Save is public and can be called directly.
bool TfrmBdoKeoReceive::Save() {
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  if (FMode == krmCollected) {
    const TBdoKeoCollected entry = EditedCollected();
    if (const QString problem = ValidateKeoCollected(entry); !problem.isEmpty()) {
      SetStatus(problem, true);
      return false;
    }
    // FCollected is assigned when the client call returns; if it throws, the old value stays and a
    // further attempt starts from the same base entry.
    if (!FCreate.Run(this, FConfirm, [&] { FCollected = FApi->CreateKeoCollected(entry); }))
      return false;
  } else {
    const TBdoKeoTreated entry = EditedTreated();
    if (const QString problem = ValidateKeoTreated(entry); !problem.isEmpty()) {
      SetStatus(problem, true);
      return false;
    }
    if (!FCreate.Run(this, FConfirm, [&] { FTreated = FApi->CreateKeoTreated(entry); }))
      return false;
  }
  done(mrOk);
  return true;
}
