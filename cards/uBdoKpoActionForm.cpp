/*
 * Asks for what one decision on a transfer card needs, checks it and sends it. The constructor
 * builds only the controls of the chosen action, so the pointers of the others stay null and
 * FAction decides which may be read. Save validates, gathers the input with CollectData, hands it
 * to Send and closes the dialog only after the call succeeded.
 */
#include "uBdoKpoActionForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The dialog is made only for a decision it can take and send.
QString CheckedTitle(const TBdoApi* AApi, TBdoKpoAction AAction, const TBdoKpo& AKpo) {
  // Called while the base class arguments are built, so a bad call throws before any window
  // exists.
  if (!AApi)
    throw EArgumentNilException(QStringLiteral("Decyzja na karcie wymaga klienta API BDO."));
  // The switches below treat their default branch as the rejection or the receipt; this check
  // keeps a fourth action from ending up there.
  if (AAction != bkaWithdraw && AAction != bkaConfirmReceive && AAction != bkaReject)
    throw EArgumentException(QStringLiteral("Nieobsługiwane działanie na karcie przekazania odpadów."));
  return KpoActionCaption(AAction) + QStringLiteral(" - ") + AKpo.CardNumber;
}

QString CardLine(const TBdoKpo& AKpo) {
  const QString mass =
      BdoCardMassText(AKpo, AKpo.WasteMass > 0 ? QStringLiteral("masa ") + FormatBdoMass(AKpo.WasteMass, true)
                                               : QStringLiteral("karta bez masy"));
  // The call with several arguments fills all places in one pass, so a percent sign with a digit
  // in the description is not taken for a place.
  return QStringLiteral("%1, %2 - %3, %4")
      .arg(AKpo.CardNumber, AKpo.WasteCode, AKpo.WasteCodeDescription, mass);
}

} // namespace

TfrmBdoKpoAction::TfrmBdoKpoAction(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi,
                                   const TBdoKpo& AKpo, TBdoKpoAction AAction)
    : TAppCodeForm(AOwner, CheckedTitle(AApi, AAction, AKpo), AContext.Subtitle()), FContext(AContext),
      FApi(AApi), FKpo(AKpo), FAction(AAction) {
  setObjectName(QStringLiteral("frmBdoKpoAction"));
  FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
  resize(BdoKpoActionClientWidth, BdoKpoActionClientHeight);

  TAppLayoutGroup* card = AddGroup(Body(), QStringLiteral("Karta"), ldVertical);
  FCardLabel = AddLabel(card, CardLine(FKpo), false);

  switch (FAction) {
  case bkaWithdraw: {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Powód wycofania karty"), ldVertical);
    // The reason's enum value is also its index in FWithdraw. A reason added after bwrCancellation
    // needs this loop, the one in WithdrawReasons and the array size changed together.
    for (int reason = bwrMistake; reason <= bwrCancellation; ++reason)
      FWithdraw[reason] = AddCheck(group, WithdrawReasonName(static_cast<TBdoWithdrawReason>(reason)));
    break;
  }
  case bkaConfirmReceive: {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Przejęcie odpadów"), ldVertical);
    FMass = AddNumber(group, QStringLiteral("Masa przejętych odpadów [Mg]:"), 4, 140);
    // A mass the register did not send is not known: asked for, not 0.
    ShowBdoReadMass(FMass, BdoNotKnown(FKpo.Unread, "WasteMass") ? std::nullopt
                                                                 : std::optional<double>(FKpo.WasteMass));
    FRemarks = AddText(group, QStringLiteral("Uwagi:"), 500, 0);
    // Must exist before ShowReceiptNote can run, which writes to it on every change of the mass.
    FNote = AddLabel(group, QString(), true);
    connect(FMass, &TAppNumberEdit::ValueChanged, this, Guarded([this] { ShowReceiptNote(); }));
    // The signal covers later edits only; this call sets the note for the mass shown at the start.
    ShowReceiptNote();
    break;
  }
  default: {
    TAppLayoutGroup* group = AddGroup(Body(), QStringLiteral("Powód odrzucenia karty"), ldVertical);
    for (int reason = brrMass; reason <= brrWasteCode; ++reason) {
      FReject[reason] = AddCheck(group, RejectReasonName(static_cast<TBdoRejectReason>(reason)));
      connect(FReject[reason], &QCheckBox::toggled, this, Guarded([this] { ApplyRejectRule(); }));
    }
    TAppLayoutGroup* row = AddPanel(group, ldHorizontal);
    FRejectCodeLabel = AddLabel(row, QStringLiteral("Właściwy kod odpadu: nie wybrano"), false);
    TrackEdited(FRejectCodeLabel);
    FRejectCodeButton = AddButton(
        row, QStringLiteral("Wybierz kod..."), aiSearch, [this] { PickRejectCode(); }, 0);
    FMass = AddNumber(group, QStringLiteral("Właściwa masa [Mg]:"), 4, 140);
    FMass->SetValue(0);
    break;
  }
  }

  // mrNone leaves the closing to Save, so a failed check or call keeps the dialog open with its
  // input.
  FSaveButton = AddFooterButton(
      KpoActionCaption(FAction), aiOk, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  // Comes after the switch because it reads the check boxes, the code button and the mass field
  // together. The boxes start unticked, so a rejection opens with both fields disabled.
  ApplyRejectRule();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKpoAction::~TfrmBdoKpoAction() = default;

bool TfrmBdoKpoAction::Execute(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
                               TBdoKpoAction AAction, const TBdoKpoActionSendProc& ASend) {
  InitializeAppearance();
  TfrmBdoKpoAction form(nullptr, AContext, AApi, AKpo, AAction);
  // Set after construction and before exec, as the constructor does not take it; an empty
  // procedure leaves the sending to FApi.
  form.FSendProc = ASend;
  return form.exec() == mrOk;
}

bool TfrmBdoKpoAction::Execute(const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
                               TBdoKpoAction AAction) {
  return Execute(AContext, AApi, AKpo, AAction, TBdoKpoActionSendProc());
}

QWidget* TfrmBdoKpoAction::InitialFocusControl() {
  switch (FAction) {
  case bkaWithdraw: return FWithdraw[bwrMistake];
  case bkaReject: return FReject[brrMass];
  default: return FMass;
  }
}

void TfrmBdoKpoAction::ShowReceiptNote() {
  QString note;
  // An unknown mass is tested first, so that the value held for it is not read as a card without
  // mass. The last case compares rounded masses, so a difference that rounding removes gives no
  // note.
  if (BdoNotKnown(FKpo.Unread, "WasteMass"))
    note = QStringLiteral("BDO nie podało masy karty - podaj masę przejętych odpadów.");
  else if (!(FKpo.WasteMass > 0))
    note = QStringLiteral("Karta bez masy (odbiór odpadów komunalnych) - podaj masę przejętych odpadów.");
  else if (RoundBdoMass(FMass->Value()) != RoundBdoMass(FKpo.WasteMass))
    note = QStringLiteral("Masa inna niż na karcie - BDO zapisze ją jako masę po korekcie przejmującego.");
  FNote->setText(note);
  SetControlVisible(FNote, !note.isEmpty());
}

void TfrmBdoKpoAction::ApplyRejectRule() {
  // The reject controls are null for the other actions, and the constructor calls this for all of
  // them.
  if (FAction != bkaReject)
    return;
  // Unticking a reason disables its field but keeps the code or mass already entered, so ticking
  // it again brings the value back.
  SetControlEnabled(FRejectCodeButton, FReject[brrWasteCode]->isChecked());
  SetControlEnabled(FMass, FReject[brrMass]->isChecked());
}

TBdoWithdrawReasons TfrmBdoKpoAction::WithdrawReasons() const {
  TBdoWithdrawReasons reasons;
  // Outside a withdrawal the boxes do not exist and the empty set is returned, which lets
  // CollectData call this for every action.
  if (FAction == bkaWithdraw)
    for (int reason = bwrMistake; reason <= bwrCancellation; ++reason)
      if (FWithdraw[reason]->isChecked())
        reasons.Include(static_cast<TBdoWithdrawReason>(reason));
  return reasons;
}

TBdoRejection TfrmBdoKpoAction::Rejection() const {
  TBdoRejection rejection;
  if (FAction != bkaReject)
    return rejection;
  for (int reason = brrMass; reason <= brrWasteCode; ++reason)
    if (FReject[reason]->isChecked())
      rejection.Reasons.Include(static_cast<TBdoRejectReason>(reason));
  // The code and mass are copied whether or not their reason is ticked; Reasons carries the ticks
  // themselves.
  rejection.WasteCodeId = FRejectCode.Id;
  rejection.WasteCode = FRejectCode.Code;
  rejection.Mass = RoundBdoMass(FMass->Value());
  return rejection;
}

bool TfrmBdoKpoAction::PickRejectCode() {
  TBdoWasteCode code;
  // A cancelled pick, or no pick function, leaves the earlier code and its label as they were,
  // because the choice goes into a local first.
  if (!FWasteCodePick || !FWasteCodePick(code))
    return false;
  FRejectCode = code;
  if (FRejectCodeLabel)
    FRejectCodeLabel->setText(QStringLiteral("Właściwy kod odpadu: ") + WasteCodeText(code));
  return true;
}

TBdoKpoActionData TfrmBdoKpoAction::CollectData() const {
  TBdoKpoActionData data;
  data.CardId = FKpo.KpoId;
  data.WithdrawReasons = WithdrawReasons();
  data.Rejection = Rejection();
  // The withdrawal has no mass field, so FMass is null there and must not be read.
  data.Mass = FAction == bkaWithdraw ? 0 : RoundBdoMass(FMass->Value());
  if (FAction == bkaConfirmReceive)
    data.Remarks = FRemarks->text();
  return data;
}

void TfrmBdoKpoAction::Send(const TBdoKpoActionData& AData) {
  // The caller's procedure replaces the register calls completely; it has to throw on failure,
  // since Save takes a normal return as sent.
  if (FSendProc) {
    FSendProc(FAction, AData);
    return;
  }
  switch (FAction) {
  case bkaWithdraw: FApi->WithdrawKpo(AData.CardId, AData.WithdrawReasons); break;
  case bkaConfirmReceive: FApi->ConfirmReceive(AData.CardId, AData.Mass, AData.Remarks); break;
  default: FApi->RejectKpo(AData.CardId, AData.Rejection); break;
  }
}

bool TfrmBdoKpoAction::Save() {
  // Checked again although the button is disabled, because Save is public and can be called
  // without it.
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  QString problem;
  switch (FAction) {
  case bkaWithdraw:
    if (WithdrawReasons().IsEmpty())
      problem = QStringLiteral("Zaznacz powód wycofania karty.");
    break;
  // Checks the same rounded mass that CollectData sends, so a value that rounds to zero is judged
  // as zero.
  case bkaConfirmReceive: problem = ValidateConfirmReceive(RoundBdoMass(FMass->Value())).Message; break;
  default: problem = ValidateRejection(Rejection()).Message; break;
  }
  if (!problem.isEmpty()) {
    SetStatus(problem, true);
    return false;
  }
  const TBdoKpoActionData data = CollectData();
  // On failure the dialog stays open and the input is kept for another try.
  if (!RunBdoCall(
          this, [&] { Send(data); }, QString()))
    return false;
  done(mrOk);
  return true;
}
