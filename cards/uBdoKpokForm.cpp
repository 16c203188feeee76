#include "uBdoKpokForm.h"

#include "uAppEditors.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString OwnTransportMissing = QStringLiteral(
    "Pobierz miejsca prowadzenia działalności w ustawieniach BDO - identyfikator firmy w BDO jest "
    "potrzebny do własnego transportu.");

// The base window is made only for a mode that can work with what was handed in.
QString CheckedTitle(const TBdoMunicipalApi* AApi, TBdoKpokFormMode AMode) {
  if (!AApi && AMode != kkmView)
    throw EArgumentNilException(
        QStringLiteral("Karta przekazania odpadów komunalnych wymaga klienta API BDO."));
  return QStringLiteral("Karta przekazania odpadów komunalnych");
}

QDateTime CurrentMinute() {
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime minute = now;
  minute.setTime(QTime(now.time().hour(), now.time().minute()));
  return minute;
}

} // namespace

TfrmBdoKpok::TfrmBdoKpok(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                         const TBdoKpok& AKpok, TBdoKpokFormMode AMode)
    : TAppCodeForm(AOwner, CheckedTitle(AApi, AMode), AContext.Subtitle()), FContext(AContext), FApi(AApi),
      FKpok(AKpok), FMode(AMode) {
  setObjectName(QStringLiteral("frmBdoKpok"));
  FCompanyPick = [this](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
    return TfrmBdoCompanyPick::Execute(
        FContext, AWithEup, ACompany, AEup,
        AWithEup ? QStringLiteral("Przejmujący odpady") : QStringLiteral("Transportujący odpady"));
  };
  FCommunePick = TfrmBdoCommunePick::DefaultPick(FContext, QStringLiteral("Gmina, z której odebrano odpady"));
  FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
  FConfirm = BdoAskConfirm();
  resize(BdoKpokFormClientWidth, BdoKpokFormClientHeight);
  BuildLayout();
  LoadControls();
  ApplyMode();
  UpdateDependentControls();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKpok::~TfrmBdoKpok() = default;

bool TfrmBdoKpok::Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKpok& AKpok,
                          TBdoKpokFormMode AMode) {
  InitializeAppearance();
  TfrmBdoKpok form(nullptr, AContext, AApi, AKpok, AMode);
  if (form.exec() != mrOk)
    return false;
  AKpok = form.Kpok();
  return true;
}

void TfrmBdoKpok::BuildLayout() {
  FTabs = AddGroup(Body(), QString(), ldTabbed);
  FTabs->SetAlignHorz(ahClient);
  FTabs->SetAlignVert(avClient);
  const auto onChange = [this] { UpdateDependentControls(); };

  FCardTab = AddGroup(FTabs, QStringLiteral("Karta"), ldVertical);
  FSubtypeLabel = AddLabel(FCardTab, QStringLiteral("Podtyp karty: ") + KpokSubtypeHint(FKpok.Subtype), true);
  FSubtypeLabel->setWordWrap(true);
  TAppLayoutGroup* parties = AddGroup(FCardTab, QStringLiteral("Przejmujący i transportujący"), ldVertical);
  FReceiver = AddBdoPartyRow(this, parties, QStringLiteral("Przejmujący"));
  FReceiverButton = FReceiver.AddButton(this, QStringLiteral("Wybierz przejmującego..."), aiContractor,
                                        [this] { PickReceiver(); });
  FCarrier = AddBdoPartyRow(this, parties, QStringLiteral("Transportujący"));
  FCarrierButton = FCarrier.AddButton(this, QStringLiteral("Wybierz transportującego..."), aiVehicle,
                                      [this] { PickCarrier(); });
  FOwnTransportButton =
      FCarrier.AddButton(this, QStringLiteral("Własny transport"), aiVehicle, [this] { UseOwnTransport(); });

  TAppLayoutGroup* commune = AddGroup(FCardTab, QStringLiteral("Gmina, z której odebrano odpady"), ldVertical);
  FCommune = AddBdoPartyRow(this, commune, QStringLiteral("Gmina"));
  FCommuneButton =
      FCommune.AddButton(this, QStringLiteral("Wybierz gminę..."), aiSearch, [this] { PickCommune(); });
  FCommuneArea = AddText(commune, QStringLiteral("Obszar gminy:"), 200, 300);

  TAppLayoutGroup* waste = AddGroup(FCardTab, QStringLiteral("Odpad"), ldVertical);
  FWasteCode = AddBdoPartyRow(this, waste, QStringLiteral("Kod odpadu"));
  FWasteCodeButton = FWasteCode.AddButton(this, QStringLiteral("Wybierz kod odpadu..."), aiSearch,
                                          [this] { PickWasteCode(); });
  FMass = AddNumber(waste, QStringLiteral("Masa odpadów [Mg]:"), 4, 140);

  FTransportTab = AddGroup(FTabs, QStringLiteral("Transport"), ldVertical);
  FTransport.Build(this, FTransportTab, onChange);
  FReceiptEndingTime = AddDate(FTransport.TimeGroup, QStringLiteral("Zakończenie odbioru odpadów:"));
  FReceiptEndingTime->SetShowTime(true);
  FReceiptEndingTime->setFixedWidth(BdoDateTimeEditWidth);

  FMoreTab = AddGroup(FTabs, QStringLiteral("Dodatkowe"), ldVertical);
  TAppLayoutGroup* kind = AddGroup(FMoreTab, QStringLiteral("Rodzaj odpadu"), ldVertical);
  FDescriptions.Build(this, kind, onChange);
  FInfo = AddMemo(FMoreTab, QStringLiteral("Informacje dodatkowe:"), 70);

  QString saveCaption = QStringLiteral("Zapisz w BDO");
  if (FMode == kkmCarrier)
    saveCaption = QStringLiteral("Wygeneruj potwierdzenie");
  else if (FMode == kkmTransport)
    saveCaption = QStringLiteral("Potwierdź transport");
  FSaveButton = AddFooterButton(saveCaption, aiSave, [this] { Save(); }, mrNone);
  FCancelButton = AddFooterButton(FMode == kkmView ? QStringLiteral("Zamknij") : QStringLiteral("Anuluj"),
                                  aiCancel, {}, mrCancel);
}

void TfrmBdoKpok::ShowParties() {
  FReceiver.Show(!FKpok.ReceiverCompanyId.isEmpty(), FKpok.ReceiverName);
  FCarrier.Show(!FKpok.CarrierCompanyId.isEmpty(), FKpok.CarrierName);
  FCommune.Show(!FKpok.CommuneId.isEmpty(),
                FKpok.CommuneName.isEmpty() ? QStringLiteral("TERYT ") + FKpok.CommuneId : FKpok.CommuneName);
  FWasteCode.Show(FKpok.WasteCodeId != 0,
                  TrimText(FKpok.WasteCode + QLatin1Char(' ') + FKpok.WasteCodeDescription));
}

void TfrmBdoKpok::LoadControls() {
  ShowParties();
  FCommuneArea->setText(FKpok.CommuneArea);
  FMass->SetValue(FKpok.WasteMass);
  FTransport.Show(FKpok, FMode == kkmApproved || FMode == kkmCarrier);
  FReceiptEndingTime->SetDateTime(FMode == kkmTransport && !FKpok.ReceiptEndingTime.isValid()
                                      ? CurrentMinute()
                                      : FKpok.ReceiptEndingTime);
  FDescriptions.Show(FKpok);
  FInfo->setPlainText(FKpok.AdditionalInfo);
}

void TfrmBdoKpok::ApplyMode() {
  const bool planned = FMode == kkmPlanned;
  const bool approved = FMode == kkmApproved;
  const bool revise = FMode == kkmRevise;
  const bool carrier = FMode == kkmCarrier;
  const bool transport = FMode == kkmTransport;
  const bool view = FMode == kkmView;

  SetControlEnabled(FReceiverButton, planned);
  SetControlEnabled(FCarrierButton, planned);
  SetControlEnabled(FOwnTransportButton, planned && !FContext.Settings().BdoCompanyId.isEmpty());
  SetControlEnabled(FCommuneButton, planned || approved);
  SetBdoReadOnly(FCommuneArea, !(planned || approved));
  const bool wasteEditable = planned || approved || revise;
  SetControlEnabled(FWasteCodeButton, wasteEditable);
  SetBdoReadOnly(FMass, !wasteEditable);
  FDescriptions.SetReadOnly(!wasteEditable);
  SetControlVisible(FMass, KpokMassOnCard(FKpok.Subtype) || revise || FKpok.WasteMass > 0);
  SetBdoReadOnly(FTransport.PlannedTime, !planned);
  SetControlVisible(FTransport.RealTime, approved || carrier || transport || view);
  SetBdoReadOnly(FTransport.RealTime, !(approved || carrier));
  SetControlVisible(FReceiptEndingTime, transport || FKpok.ReceiptEndingTime.isValid());
  SetBdoReadOnly(FReceiptEndingTime, !transport);
  FTransport.SetMeansReadOnly(!(planned || approved || carrier));
  SetBdoReadOnly(FInfo, !(planned || approved));
  SetControlVisible(FSaveButton, !view);

  const QString subtype = KpokSubtypeName(FKpok.Subtype);
  QString title;
  switch (FMode) {
  case kkmPlanned:
    title = (KpokIsNew(FKpok) ? QStringLiteral("Nowa karta przekazania odpadów komunalnych - ")
                              : QStringLiteral("Karta planowana - ")) +
            subtype;
    break;
  case kkmApproved: title = QStringLiteral("Karta zatwierdzona ") + FKpok.CardNumber; break;
  case kkmRevise: title = QStringLiteral("Korekta karty odrzuconej ") + FKpok.CardNumber; break;
  case kkmCarrier: title = QStringLiteral("Potwierdzenie transportującego ") + FKpok.CardNumber; break;
  case kkmTransport: title = QStringLiteral("Potwierdzenie transportu ") + FKpok.CardNumber; break;
  case kkmView:
    title = TrimText(QStringLiteral("Karta przekazania odpadów komunalnych ") + FKpok.CardNumber);
    break;
  }
  SetTitle(title, FContext.Subtitle());
  FTabs->SelectPage(carrier || transport ? 1 : 0);

  if (!view && !FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
}

void TfrmBdoKpok::UpdateDependentControls() {
  FDescriptions.UpdateEnabled(this);
  FTransport.UpdateEnabled(this);
}

QWidget* TfrmBdoKpok::InitialFocusControl() {
  switch (FMode) {
  case kkmPlanned:
    if (FKpok.ReceiverCompanyId.isEmpty())
      return FReceiverButton;
    break;
  case kkmRevise: return FMass;
  case kkmCarrier: return FTransport.RealTime;
  case kkmTransport: return FReceiptEndingTime;
  case kkmApproved:
  case kkmView: break;
  }
  return FCommuneArea;
}

bool TfrmBdoKpok::PickReceiver() {
  TBdoCompany company;
  TBdoEup eup;
  if (!FCompanyPick || !FCompanyPick(true, company, eup))
    return false;
  FKpok = EditedKpok();
  FKpok.ReceiverCompanyId = NormalizeBdoId(company.CompanyId);
  FKpok.ReceiverEupId = NormalizeBdoId(eup.EupId);
  FKpok.ReceiverName = BdoReceiverName(company, eup);
  ShowParties();
  return true;
}

bool TfrmBdoKpok::PickCarrier() {
  TBdoCompany company;
  TBdoEup eup;
  if (!FCompanyPick || !FCompanyPick(false, company, eup))
    return false;
  FKpok = EditedKpok();
  FKpok.CarrierCompanyId = NormalizeBdoId(company.CompanyId);
  FKpok.CarrierName = company.Name;
  ShowParties();
  return true;
}

bool TfrmBdoKpok::PickCommune() {
  TBdoCommune commune;
  if (!FCommunePick || !FCommunePick(commune))
    return false;
  FKpok = EditedKpok();
  FKpok.CommuneId = commune.Id;
  FKpok.CommuneName = commune.DisplayText();
  ShowParties();
  return true;
}

bool TfrmBdoKpok::PickWasteCode() {
  TBdoWasteCode code;
  if (!FWasteCodePick || !FWasteCodePick(code))
    return false;
  FKpok = EditedKpok();
  FKpok.WasteCodeId = code.Id;
  FKpok.WasteCode = code.Code;
  FKpok.WasteCodeDescription = code.Description;
  ShowParties();
  return true;
}

void TfrmBdoKpok::UseOwnTransport() {
  const TBdoSettings settings = FContext.Settings();
  if (TrimText(settings.BdoCompanyId).isEmpty()) {
    SetStatus(OwnTransportMissing, true);
    return;
  }
  FKpok = EditedKpok();
  FKpok.CarrierCompanyId = NormalizeBdoId(settings.BdoCompanyId);
  FKpok.CarrierName = FContext.Company.Name + QStringLiteral(" (własny transport)");
  ShowParties();
}

TBdoKpok TfrmBdoKpok::EditedKpok() const {
  TBdoKpok kpok = FKpok;
  kpok.CommuneArea = FCommuneArea->text();
  if (KpokMassOnCard(kpok.Subtype) || FMode == kkmRevise)
    kpok.WasteMass = RoundBdoMass(FMass->Value());
  FTransport.Read(kpok);
  kpok.ReceiptEndingTime = FReceiptEndingTime->DateTime();
  FDescriptions.Read(kpok);
  kpok.AdditionalInfo = FInfo->toPlainText();
  return NormalizeKpok(kpok);
}

TBdoValidationResult TfrmBdoKpok::Check(const TBdoKpok& AKpok) const {
  switch (FMode) {
  case kkmPlanned: return ValidateKpok(AKpok, false);
  case kkmApproved: return ValidateKpok(AKpok, true);
  case kkmRevise: return ValidateKpokRevise(AKpok);
  case kkmCarrier: return ValidateKpokCarrier(AKpok);
  case kkmTransport:
  case kkmView: break;
  }
  return TBdoValidationResult::Ok();
}

void TfrmBdoKpok::FocusField(TBdoKpoField AField) {
  QWidget* control = nullptr;
  int tab = 0;
  switch (AField) {
  case bkfNone: tab = 2; control = FInfo; break;
  case bkfReceiver:
  case bkfReceiverEup: control = FReceiverButton; break;
  case bkfCarrier: control = FCarrierButton; break;
  case bkfWasteCode: control = FWasteCodeButton; break;
  case bkfMass: control = FMass; break;
  case bkfCommune: control = FCommuneButton; break;
  case bkfPlannedTime: tab = 1; control = FTransport.PlannedTime; break;
  case bkfRealTime: tab = 1; control = FTransport.RealTime; break;
  case bkfTransport: tab = 1; control = FTransport.Vehicle; break;
  case bkfOtherTransport: tab = 1; control = FTransport.OtherTransport; break;
  case bkfExtended: tab = 2; control = FDescriptions.ExtendedText; break;
  case bkfReclassification: tab = 2; control = FDescriptions.ReclassificationText; break;
  case bkfGenerating: break;
  }
  FTabs->SelectPage(tab);
  FocusControl(control);
}

void TfrmBdoKpok::Send(TBdoKpok& AKpok) {
  switch (FMode) {
  case kkmPlanned:
    if (KpokIsNew(AKpok)) {
      AKpok.KpokId = FApi->PlanKpok(AKpok);
    } else {
      FApi->UpdatePlannedKpok(AKpok);
    }
    break;
  case kkmApproved: FApi->UpdateApprovedKpok(AKpok); break;
  case kkmRevise: FApi->ReviseKpok(AKpok); break;
  case kkmCarrier: FApi->GenerateConfirmationByCarrier(AKpok); break;
  case kkmTransport: FApi->ConfirmTransport(AKpok.KpokId, AKpok.ReceiptEndingTime); break;
  case kkmView: break;
  }
}

bool TfrmBdoKpok::Save() {
  if (FMode == kkmView)
    return false;
  TBdoKpok kpok = EditedKpok();
  if (!RunBdoCardSave(this, FContext.Access, [&] { return Check(kpok); },
                      [this](TBdoKpoField AField) { FocusField(AField); }, FMode == kkmPlanned && KpokIsNew(kpok),
                      FCreate, FConfirm, [&] { Send(kpok); }))
    return false;
  FKpok = kpok;
  if (FMode == kkmRevise || FMode == kkmCarrier)
    FKpok.Status = bcsConfirmationGenerated;
  else if (FMode == kkmTransport)
    FKpok.Status = bcsTransportConfirmation;
  done(mrOk);
  return true;
}
