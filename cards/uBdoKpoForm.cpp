#include "uBdoKpoForm.h"

#include "uAppTheme.h"
#include "uAppWindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

const QString NewCardTitle = QStringLiteral("Nowa karta przekazania odpadów");
const QString OwnTransportMissing = QStringLiteral(
    "Pobierz miejsca prowadzenia działalności w ustawieniach BDO - identyfikator firmy w BDO jest "
    "potrzebny do własnego transportu.");
// The base window is made only for a mode that can work with what was handed in.
QString CheckedTitle(const TBdoApi* AApi, TBdoKpoFormMode AMode) {
  if (!AApi && AMode != kfmView)
    throw EArgumentNilException(QStringLiteral("Karta przekazania odpadów wymaga klienta API BDO."));
  return QStringLiteral("Karta przekazania odpadów");
}

} // namespace

TfrmBdoKpo::TfrmBdoKpo(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi, const TBdoKpo& AKpo,
                       TBdoKpoFormMode AMode)
    : TAppCodeForm(AOwner, CheckedTitle(AApi, AMode), AContext.Subtitle()), FContext(AContext), FApi(AApi),
      FKpo(AKpo), FMode(AMode) {
  setObjectName(QStringLiteral("frmBdoKpo"));
  FProcesses = FContext.Repository->WasteProcesses();
  FCompanyPick = [this](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
    return TfrmBdoCompanyPick::Execute(
        FContext, AWithEup, ACompany, AEup,
        AWithEup ? QStringLiteral("Przejmujący odpady") : QStringLiteral("Transportujący odpady"));
  };
  FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
  FConfirm = BdoAskConfirm();
  resize(BdoKpoFormClientWidth, BdoKpoFormClientHeight);
  BuildLayout();
  ShowCard();
  ApplyMode();
  UpdateDependent();
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKpo::~TfrmBdoKpo() = default;

bool TfrmBdoKpo::Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKpo& AKpo, TBdoKpoFormMode AMode) {
  InitializeAppearance();
  TfrmBdoKpo form(nullptr, AContext, AApi, AKpo, AMode);
  if (form.exec() != mrOk)
    return false;
  AKpo = form.Kpo();
  return true;
}

void TfrmBdoKpo::BuildLayout() {
  FTabs = AddGroup(Body(), QString(), ldTabbed);
  FTabs->SetAlignHorz(ahClient);
  FTabs->SetAlignVert(avClient);
  const auto onChange = [this] { UpdateDependent(); };

  FCardTab = AddGroup(FTabs, QStringLiteral("Karta"), ldVertical);
  TAppLayoutGroup* parties = AddGroup(FCardTab, QStringLiteral("Przejmujący i transportujący"), ldVertical);
  FReceiver = AddBdoPartyRow(this, parties, QStringLiteral("Przejmujący"));
  FReceiverButton = FReceiver.AddButton(this, QStringLiteral("Wybierz przejmującego..."), aiContractor,
                                        [this] { PickReceiver(); });
  FCarrier = AddBdoPartyRow(this, parties, QStringLiteral("Transportujący"));
  FCarrierButton = FCarrier.AddButton(this, QStringLiteral("Wybierz transportującego..."), aiVehicle,
                                      [this] { PickCarrier(); });
  FOwnTransportButton =
      FCarrier.AddButton(this, QStringLiteral("Własny transport"), aiVehicle, [this] { UseOwnTransport(); });

  TAppLayoutGroup* waste = AddGroup(FCardTab, QStringLiteral("Odpad"), ldVertical);
  FWasteCode = AddBdoPartyRow(this, waste, QStringLiteral("Kod odpadu"));
  FWasteCodeButton = FWasteCode.AddButton(this, QStringLiteral("Wybierz kod odpadu..."), aiSearch,
                                          [this] { PickWasteCode(); });
  FMass = AddNumber(waste, QStringLiteral("Masa odpadów [Mg]:"), 4, 140);
  FDescriptions.Build(this, waste, onChange);

  FTransportTab = AddGroup(FTabs, QStringLiteral("Transport"), ldVertical);
  FTransport.Build(this, FTransportTab, onChange);

  FMoreTab = AddGroup(FTabs, QStringLiteral("Dodatkowe"), ldVertical);
  QStringList processes{QStringLiteral("(bez procesu)")};
  for (const TBdoWasteProcess& process : FProcesses)
    processes << TrimText(process.CodeName + QLatin1Char(' ') + process.Name);
  FProcess = AddCombo(FMoreTab, QStringLiteral("Proces przetwarzania:"), processes, 500);
  FCertificate = AddText(FMoreTab, QStringLiteral("Numer certyfikatu i numery pojemników:"), 500, 0);
  FInfo = AddMemo(FMoreTab, QStringLiteral("Informacje dodatkowe:"), 70);
  FGenerating = AddCheck(FMoreTab, QStringLiteral("Odpady wytworzone w wyniku świadczenia usług / działalności "
                                                  "w zakresie obiektów liniowych"));
  connect(FGenerating, &QCheckBox::toggled, this, Guarded(onChange));
  FTeryt = AddText(FMoreTab, QStringLiteral("Miejsce wytworzenia (kod TERYT gminy):"), 20, 160);
  FGeneratingInfo = AddText(FMoreTab, QStringLiteral("Dodatkowe informacje o miejscu:"), 500, 0);

  FSaveButton = AddFooterButton(
      FMode == kfmCarrier ? QStringLiteral("Wygeneruj potwierdzenie") : QStringLiteral("Zapisz w BDO"), aiSave,
      [this] { Save(); }, mrNone);
  FCancelButton = AddFooterButton(FMode == kfmView ? QStringLiteral("Zamknij") : QStringLiteral("Anuluj"),
                                  aiCancel, {}, mrCancel);
}

void TfrmBdoKpo::ShowLabels() {
  FReceiver.Show(!FKpo.ReceiverCompanyId.isEmpty(), FKpo.ReceiverName);
  FCarrier.Show(!FKpo.CarrierCompanyId.isEmpty(), FKpo.CarrierName);
  FWasteCode.Show(FKpo.WasteCodeId != 0, TrimText(FKpo.WasteCode + QLatin1Char(' ') + FKpo.WasteCodeDescription));
}

void TfrmBdoKpo::ShowCard() {
  ShowLabels();
  FMass->SetValue(FKpo.WasteMass);
  FDescriptions.Show(FKpo);
  FTransport.Show(FKpo, FMode == kfmApproved || FMode == kfmCarrier);
  FCertificate->setText(FKpo.CertificateNumberAndBoxNumbers);
  FInfo->setPlainText(FKpo.AdditionalInfo);
  {
    const QSignalBlocker blocker(FGenerating);
    FGenerating->setChecked(FKpo.IsWasteGenerating);
  }
  FTeryt->setText(FKpo.WasteGeneratedTerytPk);
  FGeneratingInfo->setText(FKpo.WasteGeneratingAdditionalInfo);

  int index = 0;
  for (int i = 0; i < FProcesses.size(); ++i)
    if (FProcesses[i].Id == FKpo.WasteProcessId)
      index = i + 1;
  if (index == 0 && FKpo.WasteProcessId > 0) {
    // The local list lacks the card's process: keep it, so a save does not drop it.
    FForeignProcessId = FKpo.WasteProcessId;
    FProcess->addItem(QStringLiteral("Proces spoza słownika (id %1)").arg(FForeignProcessId));
    index = FProcess->count() - 1;
  }
  FProcess->setCurrentIndex(index);
}

void TfrmBdoKpo::ApplyMode() {
  const bool planned = FMode == kfmPlanned;
  const bool approved = FMode == kfmApproved;
  const bool revise = FMode == kfmRevise;
  const bool carrier = FMode == kfmCarrier;
  const bool view = FMode == kfmView;

  SetControlEnabled(FReceiverButton, planned);
  SetControlEnabled(FCarrierButton, planned);
  SetControlEnabled(FOwnTransportButton, planned && !FContext.Settings().BdoCompanyId.isEmpty());
  SetControlEnabled(FWasteCodeButton, planned || approved || revise);
  const bool wasteEditable = planned || approved || revise;
  SetBdoReadOnly(FMass, !wasteEditable);
  FDescriptions.SetReadOnly(!wasteEditable);
  SetBdoReadOnly(FTransport.PlannedTime, !planned);
  SetControlVisible(FTransport.RealTime, approved || carrier || view);
  SetBdoReadOnly(FTransport.RealTime, !(approved || carrier));
  FTransport.SetMeansReadOnly(!(planned || approved || carrier));
  for (QWidget* control : {static_cast<QWidget*>(FProcess), static_cast<QWidget*>(FCertificate),
                           static_cast<QWidget*>(FInfo), static_cast<QWidget*>(FGenerating),
                           static_cast<QWidget*>(FTeryt), static_cast<QWidget*>(FGeneratingInfo)})
    SetBdoReadOnly(control, !(planned || approved));
  SetControlVisible(FSaveButton, !view);

  QString title;
  switch (FMode) {
  case kfmPlanned: title = IsNewKpo(FKpo) ? NewCardTitle : QStringLiteral("Karta planowana"); break;
  case kfmApproved: title = QStringLiteral("Karta zatwierdzona ") + FKpo.CardNumber; break;
  case kfmRevise: title = QStringLiteral("Korekta karty odrzuconej ") + FKpo.CardNumber; break;
  case kfmCarrier: title = QStringLiteral("Potwierdzenie transportującego ") + FKpo.CardNumber; break;
  case kfmView: title = TrimText(QStringLiteral("Karta przekazania odpadów ") + FKpo.CardNumber); break;
  }
  SetTitle(title, FContext.Subtitle());
  FTabs->SelectPage(carrier ? 1 : 0);

  if (!view && !FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
}

void TfrmBdoKpo::UpdateDependent() {
  FDescriptions.UpdateEnabled(this);
  FTransport.UpdateEnabled(this);
  SetControlEnabled(FTeryt, FGenerating->isChecked());
  SetControlEnabled(FGeneratingInfo, FGenerating->isChecked());
}

QWidget* TfrmBdoKpo::InitialFocusControl() {
  if (FMode == kfmPlanned && FKpo.ReceiverCompanyId.isEmpty())
    return FReceiverButton;
  if (FMode == kfmCarrier)
    return FTransport.RealTime;
  return FMass;
}

void TfrmBdoKpo::PickReceiver() {
  TBdoCompany company;
  TBdoEup eup;
  if (!FCompanyPick || !FCompanyPick(true, company, eup))
    return;
  FKpo = EditedKpo();
  FKpo.ReceiverCompanyId = NormalizeBdoId(company.CompanyId);
  FKpo.ReceiverEupId = NormalizeBdoId(eup.EupId);
  FKpo.ReceiverName = BdoReceiverName(company, eup);
  ShowLabels();
}

void TfrmBdoKpo::PickCarrier() {
  TBdoCompany company;
  TBdoEup eup;
  if (!FCompanyPick || !FCompanyPick(false, company, eup))
    return;
  FKpo = EditedKpo();
  FKpo.CarrierCompanyId = NormalizeBdoId(company.CompanyId);
  FKpo.CarrierName = company.Name;
  ShowLabels();
}

void TfrmBdoKpo::UseOwnTransport() {
  const TBdoSettings settings = FContext.Settings();
  if (TrimText(settings.BdoCompanyId).isEmpty()) {
    SetStatus(OwnTransportMissing, true);
    return;
  }
  FKpo = EditedKpo();
  FKpo.CarrierCompanyId = NormalizeBdoId(settings.BdoCompanyId);
  FKpo.CarrierName = FContext.Company.Name + QStringLiteral(" (własny transport)");
  ShowLabels();
}

void TfrmBdoKpo::PickWasteCode() {
  TBdoWasteCode code;
  if (!FWasteCodePick || !FWasteCodePick(code))
    return;
  FKpo = EditedKpo();
  FKpo.WasteCodeId = code.Id;
  FKpo.WasteCode = code.Code;
  FKpo.WasteCodeDescription = code.Description;
  ShowLabels();
}

TBdoKpo TfrmBdoKpo::EditedKpo() const {
  TBdoKpo kpo = FKpo;
  kpo.WasteMass = RoundBdoMass(FMass->Value());
  FDescriptions.Read(kpo);
  FTransport.Read(kpo);
  const int index = FProcess->currentIndex();
  if (index >= 1 && index <= FProcesses.size())
    kpo.WasteProcessId = FProcesses[index - 1].Id;
  else if (index > FProcesses.size() && FForeignProcessId > 0)
    kpo.WasteProcessId = FForeignProcessId;
  else
    kpo.WasteProcessId = 0;
  kpo.CertificateNumberAndBoxNumbers = FCertificate->text();
  kpo.AdditionalInfo = FInfo->toPlainText();
  kpo.IsWasteGenerating = FGenerating->isChecked();
  kpo.WasteGeneratedTerytPk = FTeryt->text();
  kpo.WasteGeneratingAdditionalInfo = FGeneratingInfo->text();
  return NormalizeKpo(kpo);
}

TBdoValidationResult TfrmBdoKpo::Check(const TBdoKpo& AKpo) const {
  switch (FMode) {
  case kfmPlanned: return ValidateKpo(AKpo, false);
  case kfmApproved: return ValidateKpo(AKpo, true);
  case kfmRevise:
    if (AKpo.WasteCodeId < 1)
      return TBdoValidationResult::Make(bkfWasteCode, QStringLiteral("Wybierz kod odpadu."));
    if (!(AKpo.WasteMass > 0))
      return TBdoValidationResult::Make(
          bkfMass, QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera."));
    return TBdoValidationResult::Ok();
  case kfmCarrier: return ValidateKpoCarrier(AKpo);
  case kfmView: break;
  }
  return TBdoValidationResult::Ok();
}

void TfrmBdoKpo::FocusField(TBdoKpoField AField) {
  QWidget* control = nullptr;
  TAppLayoutGroup* tab = FCardTab;
  switch (AField) {
  case bkfReceiver:
  case bkfReceiverEup: control = FReceiverButton; break;
  case bkfCarrier: control = FCarrierButton; break;
  case bkfWasteCode: control = FWasteCodeButton; break;
  case bkfMass: control = FMass; break;
  case bkfPlannedTime: tab = FTransportTab; control = FTransport.PlannedTime; break;
  case bkfRealTime: tab = FTransportTab; control = FTransport.RealTime; break;
  case bkfTransport: tab = FTransportTab; control = FTransport.Vehicle; break;
  case bkfOtherTransport: tab = FTransportTab; control = FTransport.OtherTransport; break;
  case bkfExtended: control = FDescriptions.ExtendedText; break;
  case bkfReclassification: control = FDescriptions.ReclassificationText; break;
  case bkfGenerating: tab = FMoreTab; control = FTeryt; break;
  case bkfNone:
  case bkfCommune: break;
  }
  FTabs->SelectPage(tab == FCardTab ? 0 : tab == FTransportTab ? 1 : 2);
  FocusControl(control);
}

void TfrmBdoKpo::Send(TBdoKpo& AKpo) {
  switch (FMode) {
  case kfmPlanned:
    if (IsNewKpo(AKpo)) {
      AKpo.KpoId = FApi->PlanKpo(AKpo);
    } else {
      FApi->UpdatePlannedKpo(AKpo);
    }
    break;
  case kfmApproved: FApi->UpdateApprovedKpo(AKpo); break;
  case kfmRevise: FApi->ReviseKpo(AKpo); break;
  case kfmCarrier: FApi->GenerateConfirmationByCarrier(AKpo); break;
  case kfmView: break;
  }
}

bool TfrmBdoKpo::Save() {
  if (FMode == kfmView)
    return false;
  TBdoKpo kpo = EditedKpo();
  if (!RunBdoCardSave(this, FContext.Access, [&] { return Check(kpo); },
                      [this](TBdoKpoField AField) { FocusField(AField); }, FMode == kfmPlanned && IsNewKpo(kpo),
                      FCreate, FConfirm, [&] { Send(kpo); }))
    return false;
  FKpo = kpo;
  if (FMode == kfmRevise || FMode == kfmCarrier)
    FKpo.Status = bcsConfirmationGenerated;
  done(mrOk);
  return true;
}
