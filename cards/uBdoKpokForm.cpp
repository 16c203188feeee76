/*
 * Edits one municipal waste transfer card on top of a shared transfer editor, which calls back
 * into this class through the hooks given to Start. The mode fixed at construction decides which
 * fields are open, how the card is checked and which register call sends it. Values flow from
 * FCard to the controls in the show hooks and back in ReadOwn, while a picked commune is written
 * straight to the card. Check and Send each switch on the same mode, so a new mode needs a case in
 * both, in KpokStepOf and in ApplyOwn where it opens fields.
 */
#include "uBdoKpokForm.h"

#include <QLineEdit>

namespace {

// The shared editor knows steps, not this class's modes. With no default in the switch a compiler
// can warn about a mode left out; one that matches no case falls to the view step.
TBdoTransferStep KpokStepOf(TBdoKpokFormMode AMode) {
  switch (AMode) {
  case kkmPlanned: return btsPlanned;
  case kkmApproved: return btsApproved;
  case kkmRevise: return btsRevise;
  case kkmCarrier: return btsCarrier;
  case kkmTransport: return btsTransport;
  case kkmView: break;
  }
  return btsView;
}

// The clock is read once, so the date, hour and minute belong to the same instant even around
// midnight. Seconds and milliseconds are dropped: 14:37:52 becomes 14:37:00.
QDateTime CurrentMinute() {
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime minute = now;
  minute.setTime(QTime(now.time().hour(), now.time().minute()));
  return minute;
}

} // namespace

TfrmBdoKpok::TfrmBdoKpok(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                         const TBdoKpok& AKpok, TBdoKpokFormMode AMode)
    : TBdoTransferEditor(AOwner, QStringLiteral("Karta przekazania odpadów komunalnych"), AContext, AApi,
                         AKpok, AMode, KpokStepOf(AMode), "Kpok") {
  setObjectName(QStringLiteral("frmBdoKpok"));
  // PickCommune calls this hook instead of opening the form itself, so the picker can be replaced
  // without changing the editor.
  FCommunePick = TfrmBdoCommunePick::DefaultPick(FContext, QStringLiteral("Gmina, z której odebrano odpady"));
  // The hooks use this class's own members, which do not exist until the base part is built, so
  // they are handed over here and not through the base constructor. They capture this and are
  // valid for as long as the form lives.
  Start({.Step = &KpokStepOf,
         .IsNew = &KpokIsNew,
         .Normalize = &NormalizeKpok,
         .NewTitle = QStringLiteral("Nowa karta przekazania odpadów komunalnych"),
         .ViewTitle = QStringLiteral("Karta przekazania odpadów komunalnych"),
         .PlannedSuffix = [this] { return QStringLiteral(" - ") + KpokSubtypeName(FCard.Subtype); },
         .DescriptionsGroup = QStringLiteral("Rodzaj odpadu"),
         .AddHeading =
             [this](TAppLayoutGroup* ACardTab) {
               FSubtypeLabel = AddLabel(
                   ACardTab, QStringLiteral("Podtyp karty: ") + KpokSubtypeHint(FCard.Subtype), true);
               FSubtypeLabel->setWordWrap(true);
             },
         .AddPlace = [this](TAppLayoutGroup* ACardTab) { AddPlace(ACardTab); },
         .AddTimes =
             [this](TAppLayoutGroup* ATimes) {
               FReceiptEndingTime = AddDate(ATimes, QStringLiteral("Zakończenie odbioru odpadów:"));
               FReceiptEndingTime->SetShowTime(true);
               FReceiptEndingTime->setFixedWidth(BdoDateTimeEditWidth);
             },
         .AddMore = [this](TAppLayoutGroup* AMore) { AddInfo(AMore); },
         .ShowParties =
             [this] {
               // A card may hold a commune's id without its name; the row then shows the id after
               // "TERYT". The first argument tells whether there is a commune at all, and it
               // depends on the id alone.
               FCommune.Show(!FCard.CommuneId.isEmpty(), FCard.CommuneName.isEmpty()
                                                             ? QStringLiteral("TERYT ") + FCard.CommuneId
                                                             : FCard.CommuneName);
             },
         .ShowOwn =
             [this] {
               FCommuneArea->setText(FCard.CommuneArea);
               // Confirming the transport needs an ending time, so an unset one is offered as the
               // current minute. A time already on the card is kept, and in the other modes an
               // unset time stays unset.
               FReceiptEndingTime->SetDateTime(FMode == kkmTransport && !FCard.ReceiptEndingTime.isValid()
                                                   ? CurrentMinute()
                                                   : FCard.ReceiptEndingTime);
             },
         .ReadOwn =
             [this](TBdoKpok& AKpok) {
               // The commune's id and name are not read back here, because PickCommune has already
               // put them on the card.
               AKpok.CommuneArea = FCommuneArea->text();
               AKpok.ReceiptEndingTime = FReceiptEndingTime->DateTime();
             },
         .MassEdited =
             [this](const TBdoKpok& AKpok) { return KpokMassOnCard(AKpok.Subtype) || FMode == kkmRevise; },
         .ApplyOwn = [this] { ApplyOwn(); },
         .InitialFocus = [this] { return InitialFocus(); },
         .OwnField = [this](TBdoKpoField AField) -> std::optional<TBdoFieldPlace> {
           // Fields other than these two get nullopt, which says that this class has no place of
           // its own for them.
           if (AField == bkfNone)
             return TBdoFieldPlace{2, FInfo};
           if (AField == bkfCommune)
             return TBdoFieldPlace{0, FCommuneButton};
           return std::nullopt;
         },
         .Check = [this](const TBdoKpok& AKpok) { return Check(AKpok); },
         .Send = [this](TBdoKpok& AKpok) { Send(AKpok); }},
        BdoKpokFormClientWidth, BdoKpokFormClientHeight);
}

TfrmBdoKpok::~TfrmBdoKpok() = default;

bool TfrmBdoKpok::Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKpok& AKpok,
                          TBdoKpokFormMode AMode) {
  return Run<TfrmBdoKpok>(AContext, AApi, AKpok, AMode);
}

void TfrmBdoKpok::AddPlace(TAppLayoutGroup* ACardTab) {
  TAppLayoutGroup* commune =
      AddGroup(ACardTab, QStringLiteral("Gmina, z której odebrano odpady"), ldVertical);
  FCommune = AddBdoPartyRow(this, commune, QStringLiteral("Gmina"));
  FCommuneButton =
      FCommune.AddButton(this, QStringLiteral("Wybierz gminę..."), aiSearch, [this] { PickCommune(); });
  FCommuneArea = AddText(commune, QStringLiteral("Obszar gminy:"), 200, 300);
}

void TfrmBdoKpok::ApplyOwn() {
  // The commune can be changed while the card is planned or approved; a rejected card's correction
  // leaves it as it is.
  const bool editable = FMode == kkmPlanned || FMode == kkmApproved;
  const bool transport = FMode == kkmTransport;
  SetControlEnabled(FCommuneButton, editable);
  SetBdoReadOnly(FCommuneArea, !editable);
  // A mass the card already has stays visible even where it cannot be edited. For a subtype
  // without a mass on the card, 0 hides the field outside the revise mode and 2.5 shows it.
  SetControlVisible(FMass, KpokMassOnCard(FCard.Subtype) || FMode == kkmRevise || FCard.WasteMass > 0);
  SetControlVisible(FReceiptEndingTime, transport || FCard.ReceiptEndingTime.isValid());
  SetBdoReadOnly(FReceiptEndingTime, !transport);
}

QWidget* TfrmBdoKpok::InitialFocus() const {
  switch (FMode) {
  case kkmRevise: return FMass;
  case kkmTransport: return FReceiptEndingTime;
  default: return FCommuneArea;
  }
}

bool TfrmBdoKpok::PickCommune() {
  TBdoCommune commune;
  // Without a picker, or when the pick is given up, the card stays untouched.
  if (!FCommunePick || !FCommunePick(commune))
    return false;
  // The id and the name change together, so the card cannot show one commune and send another.
  ChangeCard([&](TBdoKpok& AKpok) {
    AKpok.CommuneId = commune.Id;
    AKpok.CommuneName = commune.DisplayText();
  });
  return true;
}

TBdoValidationResult TfrmBdoKpok::Check(const TBdoKpok& AKpok) const {
  switch (FMode) {
  // Planned and approved cards share one validator and differ in its second argument.
  case kkmPlanned: return ValidateKpok(AKpok, false);
  case kkmApproved: return ValidateKpok(AKpok, true);
  case kkmRevise: return ValidateKpokRevise(AKpok);
  case kkmCarrier: return ValidateKpokCarrier(AKpok);
  case kkmTransport:
  case kkmView: break;
  }
  return TBdoValidationResult::Ok();
}

void TfrmBdoKpok::Send(TBdoKpok& AKpok) {
  switch (FMode) {
  case kkmPlanned:
    // A card not yet in the register gets its id from the register. It is stored in AKpok, a
    // reference, so the caller sees the id too.
    if (KpokIsNew(AKpok))
      AKpok.KpokId = FApi->PlanKpok(AKpok);
    else
      FApi->UpdatePlannedKpok(AKpok);
    break;
  case kkmApproved: FApi->UpdateApprovedKpok(AKpok); break;
  case kkmRevise: FApi->ReviseKpok(AKpok); break;
  case kkmCarrier: FApi->GenerateConfirmationByCarrier(AKpok); break;
  // Just the id and the ending time are sent; other fields of the card do not take part in this
  // call.
  case kkmTransport: FApi->ConfirmTransport(AKpok.KpokId, AKpok.ReceiptEndingTime); break;
  case kkmView: break;
  }
}
