/*
 * Edits one waste transfer card in a mode that decides which fields are open, which check runs and
 * which register call saves it. The constructor hands the shared editor a table of callbacks for
 * the parts that belong to this card alone. ShowOwn carries those fields from FCard to the
 * controls and ReadOwn carries them back into a card, so the two must agree on how combo positions
 * map to processes. Check and Send then choose by FMode.
 */
#include "uBdoKpoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The switch has no default, so a compiler can warn when a new mode is not handled; kfmView leaves
// it for the shared return.
TBdoTransferStep StepOf(TBdoKpoFormMode AMode) {
  switch (AMode) {
  case kfmPlanned: return btsPlanned;
  case kfmApproved: return btsApproved;
  case kfmRevise: return btsRevise;
  case kfmCarrier: return btsCarrier;
  case kfmView: break;
  }
  return btsView;
}

} // namespace

TfrmBdoKpo::TfrmBdoKpo(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
                       TBdoKpoFormMode AMode)
    : TBdoTransferEditor(AOwner, QStringLiteral("Karta przekazania odpadów"), AContext, AApi, AKpo, AMode,
                         StepOf(AMode), "Kpo") {
  setObjectName(QStringLiteral("frmBdoKpo"));
  // Loaded before Start gets the callbacks, because AddMore fills the combo from this list and
  // ShowOwn and ReadOwn count positions in it.
  FProcesses = FContext.Repository->WasteProcesses();
  // The named members have to follow the order of their declaration in the struct. The lambdas
  // hold this, so they are valid only as long as the form.
  Start({.Step = &StepOf,
         .IsNew = &IsNewKpo,
         .Normalize = &NormalizeKpo,
         .NewTitle = QStringLiteral("Nowa karta przekazania odpadów"),
         .ViewTitle = QStringLiteral("Karta przekazania odpadów"),
         .AddMore = [this](TAppLayoutGroup* AMore) { AddMore(AMore); },
         .ShowOwn = [this] { ShowOwn(); },
         .ReadOwn = [this](TBdoKpo& AKpo) { ReadOwn(AKpo); },
         .MassEdited = [](const TBdoKpo&) { return true; },
         .ApplyOwn = [this] { ApplyOwn(); },
         .UpdateOwn =
             [this] {
               // The place of origin can be entered only while the box above it is ticked.
               SetControlEnabled(FTeryt, FGenerating->isChecked());
               SetControlEnabled(FGeneratingInfo, FGenerating->isChecked());
             },
         .InitialFocus = [this]() -> QWidget* { return FMass; },
         .OwnField = [this](TBdoKpoField AField) -> std::optional<TBdoFieldPlace> {
           if (AField == bkfGenerating)
             return TBdoFieldPlace{2, FTeryt};
           return std::nullopt;
         },
         .Check = [this](const TBdoKpo& AKpo) { return Check(AKpo); },
         .Send = [this](TBdoKpo& AKpo) { Send(AKpo); }},
        BdoKpoFormClientWidth, BdoKpoFormClientHeight);
}

TfrmBdoKpo::~TfrmBdoKpo() = default;

bool TfrmBdoKpo::Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
  return Run<TfrmBdoKpo>(AContext, AApi, AKpo, AMode);
}

void TfrmBdoKpo::AddMore(TAppLayoutGroup* AMore) {
  // The entry for no process takes position 0, so process i of the list stands at position i + 1.
  QStringList processes{QStringLiteral("(bez procesu)")};
  for (const TBdoWasteProcess& process : FProcesses)
    processes << TrimText(process.CodeName + QLatin1Char(' ') + process.Name);
  FProcess = AddCombo(AMore, QStringLiteral("Proces przetwarzania:"), processes, 500);
  FCertificate = AddText(AMore, QStringLiteral("Numer certyfikatu i numery pojemników:"), 500, 0);
  AddInfo(AMore);
  FGenerating = AddCheck(AMore, QStringLiteral("Odpady wytworzone w wyniku świadczenia usług / działalności "
                                               "w zakresie obiektów liniowych"));
  connect(FGenerating, &QCheckBox::toggled, this, Guarded([this] { UpdateDependent(); }));
  FTeryt = AddText(AMore, QStringLiteral("Miejsce wytworzenia (kod TERYT gminy):"), 20, 160);
  FGeneratingInfo = AddText(AMore, QStringLiteral("Dodatkowe informacje o miejscu:"), 500, 0);
}

void TfrmBdoKpo::ShowOwn() {
  FCertificate->setText(FCard.CertificateNumberAndBoxNumbers);
  {
    // Setting the box would otherwise fire toggled and run UpdateDependent before the two texts
    // below are filled.
    const QSignalBlocker blocker(FGenerating);
    ShowBdoFlag(FGenerating, FCard.IsWasteGenerating, FCard.Unread, "IsWasteGenerating");
  }
  FTeryt->setText(FCard.WasteGeneratedTerytPk);
  FGeneratingInfo->setText(FCard.WasteGeneratingAdditionalInfo);

  // Position 0 means no process or no match. A match at i = 2 selects position 3.
  int index = 0;
  for (int i = 0; i < FProcesses.size(); ++i)
    if (FProcesses[i].Id == FCard.WasteProcessId)
      index = i + 1;
  // Only a real id counts as foreign; a card with id 0 stays on the entry for no process.
  if (index == 0 && FCard.WasteProcessId > 0) {
    // The local list lacks the card's process: keep it, so a save does not drop it.
    FForeignProcessId = FCard.WasteProcessId;
    FProcess->addItem(QStringLiteral("Proces spoza słownika (id %1)").arg(FForeignProcessId));
    // The added entry is last. With 5 local processes the combo had positions 0 to 5, so the
    // foreign one gets 6.
    index = FProcess->count() - 1;
  }
  FProcess->setCurrentIndex(index);
}

void TfrmBdoKpo::ReadOwn(TBdoKpo& AKpo) const {
  const int index = FProcess->currentIndex();
  // With 5 local processes, positions 1 to 5 give a listed id and 6 gives the foreign one.
  // Position 0, or -1 for no selection, writes 0 and so clears the process.
  if (index >= 1 && index <= FProcesses.size())
    AKpo.WasteProcessId = FProcesses[index - 1].Id;
  else if (index > FProcesses.size() && FForeignProcessId > 0)
    AKpo.WasteProcessId = FForeignProcessId;
  else
    AKpo.WasteProcessId = 0;
  AKpo.CertificateNumberAndBoxNumbers = FCertificate->text();
  // Has to come first, since both texts below are decided by the change of the flag together with
  // the text in the control and the one the card already holds.
  const TBdoFlagChange generating =
      ReadBdoFlagChange(FGenerating, AKpo.IsWasteGenerating, AKpo.Unread, "IsWasteGenerating");
  AKpo.WasteGeneratedTerytPk = BdoTextBesideFlag(generating, FTeryt->text(), AKpo.WasteGeneratedTerytPk);
  AKpo.WasteGeneratingAdditionalInfo =
      BdoTextBesideFlag(generating, FGeneratingInfo->text(), AKpo.WasteGeneratingAdditionalInfo);
}

void TfrmBdoKpo::ApplyOwn() {
  // A correction, a carrier's confirmation and a view show these fields but keep them locked.
  const bool editable = FMode == kfmPlanned || FMode == kfmApproved;
  for (QWidget* control : {static_cast<QWidget*>(FProcess), static_cast<QWidget*>(FCertificate),
                           static_cast<QWidget*>(FGenerating), static_cast<QWidget*>(FTeryt),
                           static_cast<QWidget*>(FGeneratingInfo)})
    SetBdoReadOnly(control, !editable);
}

TBdoValidationResult TfrmBdoKpo::Check(const TBdoKpo& AKpo) const {
  switch (FMode) {
  // Planned and approved cards share one check and differ only in its second argument.
  case kfmPlanned: return ValidateKpo(AKpo, false);
  case kfmApproved: return ValidateKpo(AKpo, true);
  case kfmRevise: return ValidateKpoRevise(AKpo);
  case kfmCarrier: return ValidateKpoCarrier(AKpo);
  case kfmView: break;
  }
  return TBdoValidationResult::Ok();
}

void TfrmBdoKpo::Send(TBdoKpo& AKpo) {
  switch (FMode) {
  case kfmPlanned:
    // A new card gets its id from the register. AKpo is a reference, so the id reaches the card
    // that was passed in.
    if (IsNewKpo(AKpo))
      AKpo.KpoId = FApi->PlanKpo(AKpo);
    else
      FApi->UpdatePlannedKpo(AKpo);
    break;
  case kfmApproved: FApi->UpdateApprovedKpo(AKpo); break;
  case kfmRevise: FApi->ReviseKpo(AKpo); break;
  case kfmCarrier: FApi->GenerateConfirmationByCarrier(AKpo); break;
  // Nothing is sent in a view, the one mode in which FApi may be null; the other branches use it
  // unchecked.
  case kfmView: break;
  }
}
