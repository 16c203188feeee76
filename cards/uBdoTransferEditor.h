#pragma once
// The editor of a transfer card of either kind (KPO, KPOK) over one core:
// the parties, the waste code and mass, the waste descriptions, the
// transport, the additional information and the save in each mode, with
// what differs between the kinds in a table of its own. What it saves goes
// straight to the register; nothing is kept locally.

#include "uAppCodeForm.h"
#include "uAppEditors.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoCompanyPickForm.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"
#include "uBdoWasteCodePickForm.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <utility>

// What the user does in an editor's mode, whatever the kind's own modes are.
enum TBdoTransferStep { btsPlanned, btsApproved, btsRevise, btsCarrier, btsTransport, btsView };

// A control and the tab it stands on.
using TBdoFieldPlace = std::pair<int, QWidget*>;

// What differs between the transfer-card editors.
template <typename TCard, typename TMode> struct TBdoTransferEditorSpec {
  TBdoTransferStep (*Step)(TMode) = nullptr;
  bool (*IsNew)(const TCard&) = nullptr;
  TCard (*Normalize)(const TCard&) = nullptr;
  // "Nowa karta przekazania odpadów" and the title of a view.
  QString NewTitle{};
  QString ViewTitle{};
  // After the title of a planned card; may be null.
  std::function<QString()> PlannedSuffix{};
  // The waste descriptions stand in the waste group of the card tab, or in
  // a group of this caption on the last tab.
  QString DescriptionsGroup{};
  // The kind's own controls: above the parties, below them, beside the
  // times, and the whole last tab (AddInfo adds the memo there); may be null
  // but the last.
  std::function<void(TAppLayoutGroup*)> AddHeading{}, AddPlace{}, AddTimes{}, AddMore{};
  // The kind's own parties shown again; may be null.
  std::function<void()> ShowParties{};
  // The kind's own fields into their controls and out of them.
  std::function<void()> ShowOwn{};
  std::function<void(TCard&)> ReadOwn{};
  // Whether the mass box is read into the card.
  std::function<bool(const TCard&)> MassEdited{};
  // The kind's own controls' states in the mode, and their dependents.
  std::function<void()> ApplyOwn{};
  std::function<void()> UpdateOwn{};
  // The focus at the opening where the shared rules do not decide.
  std::function<QWidget*()> InitialFocus{};
  // The place of a field of the kind's own; null for the shared ones.
  std::function<std::optional<TBdoFieldPlace>(TBdoKpoField)> OwnField{};
  std::function<TBdoValidationResult(const TCard&)> Check{};
  std::function<void(TCard&)> Send{};
};

template <typename TCard, typename TMode, typename TApi> class TBdoTransferEditor : public TAppCodeForm {
public:
  using TSpec = TBdoTransferEditorSpec<TCard, TMode>;

  QWidget* InitialFocusControl() override {
    if (Step() == btsPlanned && FCard.ReceiverCompanyId.isEmpty())
      return FReceiverButton;
    if (Step() == btsCarrier)
      return FTransport.RealTime;
    return FSpec.InitialFocus();
  }

  bool PickReceiver() { return PickCompany(true); }
  bool PickCarrier() { return PickCompany(false); }
  void UseOwnTransport() {
    const TBdoSettings settings = FContext.Settings();
    if (TrimText(settings.BdoCompanyId).isEmpty()) {
      SetStatus(
          QStringLiteral("Pobierz miejsca prowadzenia działalności w ustawieniach BDO - identyfikator firmy "
                         "w BDO jest potrzebny do własnego transportu."),
          true);
      return;
    }
    FCard = Edited();
    FCard.CarrierCompanyId = NormalizeBdoId(settings.BdoCompanyId);
    FCard.CarrierName = FContext.Company.Name + QStringLiteral(" (własny transport)");
    ShowLabels();
  }
  bool PickWasteCode() {
    TBdoWasteCode code;
    if (!FWasteCodePick || !FWasteCodePick(code))
      return false;
    FCard = Edited();
    FCard.WasteCodeId = code.Id;
    FCard.WasteCode = code.Code;
    FCard.WasteCodeDescription = code.Description;
    ShowLabels();
    return true;
  }

  // The card built from the controls.
  TCard Edited() const {
    TCard card = FCard;
    if (FSpec.MassEdited(card))
      if (const std::optional<double> mass = EditedBdoMass(FMass, ShownMass()))
        card.WasteMass = *mass;
    FDescriptions.Read(card);
    FTransport.Read(card);
    card.AdditionalInfo = FInfo->toPlainText();
    FSpec.ReadOwn(card);
    return FSpec.Normalize(card);
  }

  bool Save() {
    if (Step() == btsView)
      return false;
    TCard card = Edited();
    if (!RunBdoCardSave(
            this, FContext.Access, [&] { return FSpec.Check(card); },
            [this](TBdoKpoField AField) { FocusField(AField); }, Step() == btsPlanned && FSpec.IsNew(card),
            FCreate, FConfirm, [&] { FSpec.Send(card); }))
      return false;
    FCard = card;
    if (Step() == btsRevise || Step() == btsCarrier)
      FCard.Status = bcsConfirmationGenerated;
    else if (Step() == btsTransport)
      FCard.Status = bcsTransportConfirmation;
    done(mrOk);
    return true;
  }

  const TCard& Card() const { return FCard; }
  TMode Mode() const { return FMode; }
  // A create failed in a way that may still have left the card in the register.
  bool CreateMayExist() const { return FCreate.MayExist(); }
  QCheckBox* TransportCheck(TBdoTransportKind AKind) const { return FTransport.Kinds[AKind]; }

  TBdoCompanyPickFunc FCompanyPick;
  TBdoWasteCodePickFunc FWasteCodePick;
  // Asks before a create is sent again after a doubtful failure.
  TBdoConfirmFunc FConfirm;

  TAppLayoutGroup* FTabs = nullptr;
  TAppLayoutGroup* FCardTab = nullptr;
  TAppLayoutGroup* FTransportTab = nullptr;
  TAppLayoutGroup* FMoreTab = nullptr;
  TBdoPartyRow FReceiver;
  QPushButton* FReceiverButton = nullptr;
  TBdoPartyRow FCarrier;
  QPushButton* FCarrierButton = nullptr;
  QPushButton* FOwnTransportButton = nullptr;
  TBdoPartyRow FWasteCode;
  QPushButton* FWasteCodeButton = nullptr;
  TAppNumberEdit* FMass = nullptr;
  TBdoWasteDescriptions FDescriptions;
  TBdoTransportBlock FTransport;
  QPlainTextEdit* FInfo = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;

protected:
  // The window is made only for a mode that can work with what was handed
  // in: AApi may be null only in a view. A create that may have reached the
  // register stays in doubt for the next editor of ADoubtKind ("Kpo").
  TBdoTransferEditor(QWidget* AOwner, const QString& ACaption, const TBdoContext& AContext, TApi* AApi,
                     const TCard& ACard, TMode AMode, TBdoTransferStep AStep, const char* ADoubtKind)
      : TAppCodeForm(AOwner, Checked(ACaption, AApi, AStep), AContext.Subtitle()), FContext(AContext),
        FApi(AApi), FCard(ACard), FMode(AMode),
        FCreate(BdoCreateMayExistNote(), AContext.CreateDoubts, BdoCreateDoubtKey(ADoubtKind, QString())) {}

  // The dialog of AForm's kind, modal; true when saved, and ACard then holds the saved card.
  template <typename TForm>
  static bool Run(const TBdoContext& AContext, TApi* AApi, TCard& ACard, TMode AMode) {
    InitializeAppearance();
    TForm form(nullptr, AContext, AApi, ACard, AMode);
    if (form.exec() != mrOk)
      return false;
    ACard = form.Card();
    return true;
  }

  // Called by the kind's constructor, once its own members are in place.
  void Start(TSpec ASpec, int AWidth, int AHeight) {
    FSpec = std::move(ASpec);
    FCompanyPick = [this](bool AWithEup, TBdoCompany& ACompany, TBdoEup& AEup) {
      return TfrmBdoCompanyPick::Execute(FContext, AWithEup, ACompany, AEup,
                                         AWithEup ? QStringLiteral("Przejmujący odpady")
                                                  : QStringLiteral("Transportujący odpady"));
    };
    FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
    FConfirm = BdoAskConfirm();
    resize(AWidth, AHeight);
    BuildLayout();
    ShowCard();
    ApplyMode();
    UpdateDependent();
    SetAskBeforeDiscard(true);
    AfterConstruction();
  }

  TBdoTransferStep Step() const { return FSpec.Step(FMode); }
  // The memo "Informacje dodatkowe:" in AParent.
  void AddInfo(TAppLayoutGroup* AParent) {
    FInfo = AddMemo(AParent, QStringLiteral("Informacje dodatkowe:"), 70);
  }
  // AChange on the card as the controls hold it, then the parties shown again.
  void ChangeCard(const std::function<void(TCard&)>& AChange) {
    FCard = Edited();
    AChange(FCard);
    ShowLabels();
  }
  void UpdateDependent() {
    FDescriptions.UpdateEnabled(this);
    FTransport.UpdateEnabled(this);
    if (FSpec.UpdateOwn)
      FSpec.UpdateOwn();
  }

  TBdoContext FContext;
  TApi* FApi = nullptr;
  TCard FCard;
  TMode FMode;

private:
  static QString Checked(const QString& ACaption, const TApi* AApi, TBdoTransferStep AStep) {
    if (!AApi && AStep != btsView)
      throw EArgumentNilException(ACaption + QStringLiteral(" wymaga klienta API BDO."));
    return ACaption;
  }

  void BuildLayout() {
    FTabs = AddGroup(Body(), QString(), ldTabbed);
    FTabs->SetAlignHorz(ahClient);
    FTabs->SetAlignVert(avClient);
    const auto onChange = [this] { UpdateDependent(); };

    FCardTab = AddGroup(FTabs, QStringLiteral("Karta"), ldVertical);
    if (FSpec.AddHeading)
      FSpec.AddHeading(FCardTab);
    TAppLayoutGroup* parties = AddGroup(FCardTab, QStringLiteral("Przejmujący i transportujący"), ldVertical);
    FReceiver = AddBdoPartyRow(this, parties, QStringLiteral("Przejmujący"));
    FReceiverButton = FReceiver.AddButton(this, QStringLiteral("Wybierz przejmującego..."), aiContractor,
                                          [this] { PickReceiver(); });
    FCarrier = AddBdoPartyRow(this, parties, QStringLiteral("Transportujący"));
    FCarrierButton = FCarrier.AddButton(this, QStringLiteral("Wybierz transportującego..."), aiVehicle,
                                        [this] { PickCarrier(); });
    FOwnTransportButton = FCarrier.AddButton(this, QStringLiteral("Własny transport"), aiVehicle,
                                             [this] { UseOwnTransport(); });
    if (FSpec.AddPlace)
      FSpec.AddPlace(FCardTab);

    TAppLayoutGroup* waste = AddGroup(FCardTab, QStringLiteral("Odpad"), ldVertical);
    FWasteCode = AddBdoPartyRow(this, waste, QStringLiteral("Kod odpadu"));
    FWasteCodeButton = FWasteCode.AddButton(this, QStringLiteral("Wybierz kod odpadu..."), aiSearch,
                                            [this] { PickWasteCode(); });
    FMass = AddNumber(waste, QStringLiteral("Masa odpadów [Mg]:"), 4, 140);
    if (FSpec.DescriptionsGroup.isEmpty())
      FDescriptions.Build(this, waste, onChange);

    FTransportTab = AddGroup(FTabs, QStringLiteral("Transport"), ldVertical);
    FTransport.Build(this, FTransportTab, onChange);
    if (FSpec.AddTimes)
      FSpec.AddTimes(FTransport.TimeGroup);

    FMoreTab = AddGroup(FTabs, QStringLiteral("Dodatkowe"), ldVertical);
    if (!FSpec.DescriptionsGroup.isEmpty())
      FDescriptions.Build(this, AddGroup(FMoreTab, FSpec.DescriptionsGroup, ldVertical), onChange);
    FSpec.AddMore(FMoreTab);

    QString saveCaption = QStringLiteral("Zapisz w BDO");
    if (Step() == btsCarrier)
      saveCaption = QStringLiteral("Wygeneruj potwierdzenie");
    else if (Step() == btsTransport)
      saveCaption = QStringLiteral("Potwierdź transport");
    FSaveButton = AddFooterButton(
        saveCaption, aiSave, [this] { Save(); }, mrNone);
    FCancelButton = AddFooterButton(Step() == btsView ? QStringLiteral("Zamknij") : QStringLiteral("Anuluj"),
                                    aiCancel, {}, mrCancel);
  }

  void ShowLabels() {
    FReceiver.Show(!FCard.ReceiverCompanyId.isEmpty(), FCard.ReceiverName);
    FCarrier.Show(!FCard.CarrierCompanyId.isEmpty(), FCard.CarrierName);
    const QString code = TrimText(FCard.WasteCode + QLatin1Char(' ') + FCard.WasteCodeDescription);
    if (FCard.WasteCodeId == 0 && code.isEmpty() && BdoNotKnown(FCard.Unread, "WasteCodeId"))
      FWasteCode.ShowNotKnown();
    else
      FWasteCode.Show(FCard.WasteCodeId != 0 || !code.isEmpty(), code);
    if (FSpec.ShowParties)
      FSpec.ShowParties();
  }

  // The card's mass; none when the read did not carry it (not known, never 0).
  std::optional<double> ShownMass() const {
    if (BdoNotKnown(FCard.Unread, "WasteMass"))
      return std::nullopt;
    return FCard.WasteMass;
  }

  void ShowCard() {
    ShowLabels();
    ShowBdoReadMass(FMass, ShownMass());
    FDescriptions.Show(FCard);
    FTransport.Show(FCard, Step() == btsApproved || Step() == btsCarrier);
    FTransport.FromRegister = !FSpec.IsNew(FCard);
    FInfo->setPlainText(FCard.AdditionalInfo);
    FSpec.ShowOwn();
  }

  void ApplyMode() {
    const TBdoTransferStep step = Step();
    const bool planned = step == btsPlanned;
    const bool approved = step == btsApproved;
    const bool carrier = step == btsCarrier;
    const bool view = step == btsView;
    SetControlEnabled(FReceiverButton, planned);
    SetControlEnabled(FCarrierButton, planned);
    SetControlEnabled(FOwnTransportButton, planned && !FContext.Settings().BdoCompanyId.isEmpty());
    const bool wasteEditable = planned || approved || step == btsRevise;
    SetControlEnabled(FWasteCodeButton, wasteEditable);
    SetBdoReadOnly(FMass, !wasteEditable);
    FDescriptions.SetReadOnly(!wasteEditable);
    SetBdoReadOnly(FTransport.PlannedTime, !planned);
    SetControlVisible(FTransport.RealTime, approved || carrier || step == btsTransport || view);
    SetBdoReadOnly(FTransport.RealTime, !(approved || carrier));
    // The planned start is offered for a real one not known, never taken unasked.
    SetControlVisible(FTransport.TakePlanned, (approved || carrier) && !FCard.RealTransportTime.isValid() &&
                                                  FCard.PlannedTransportTime.isValid());
    FTransport.SetMeansReadOnly(!(planned || approved || carrier), planned && FSpec.IsNew(FCard));
    SetBdoReadOnly(FInfo, !(planned || approved));
    SetControlVisible(FSaveButton, !view);
    FSpec.ApplyOwn();

    QString title;
    switch (step) {
    case btsPlanned:
      title = (FSpec.IsNew(FCard) ? FSpec.NewTitle : QStringLiteral("Karta planowana")) +
              (FSpec.PlannedSuffix ? FSpec.PlannedSuffix() : QString());
      break;
    case btsApproved: title = QStringLiteral("Karta zatwierdzona ") + FCard.CardNumber; break;
    case btsRevise: title = QStringLiteral("Korekta karty odrzuconej ") + FCard.CardNumber; break;
    case btsCarrier: title = QStringLiteral("Potwierdzenie transportującego ") + FCard.CardNumber; break;
    case btsTransport: title = QStringLiteral("Potwierdzenie transportu ") + FCard.CardNumber; break;
    case btsView: title = TrimText(FSpec.ViewTitle + QLatin1Char(' ') + FCard.CardNumber); break;
    }
    SetTitle(title, FContext.Subtitle());
    FTabs->SelectPage(carrier || step == btsTransport ? 1 : 0);

    if (!view && !FContext.Access.CanEdit()) {
      SetControlEnabled(FSaveButton, false);
      SetStatus(FContext.Access.ReadOnlyReason(), true);
    }
  }

  bool PickCompany(bool AReceiver) {
    TBdoCompany company;
    TBdoEup eup;
    if (!FCompanyPick || !FCompanyPick(AReceiver, company, eup))
      return false;
    ChangeCard([&](TCard& ACard) {
      if (AReceiver) {
        ACard.ReceiverCompanyId = NormalizeBdoId(company.CompanyId);
        ACard.ReceiverEupId = NormalizeBdoId(eup.EupId);
        ACard.ReceiverName = BdoReceiverName(company, eup);
      } else {
        ACard.CarrierCompanyId = NormalizeBdoId(company.CompanyId);
        ACard.CarrierName = company.Name;
      }
    });
    return true;
  }

  void FocusField(TBdoKpoField AField) {
    const int descriptions = FSpec.DescriptionsGroup.isEmpty() ? 0 : 2;
    TBdoFieldPlace place{0, nullptr};
    switch (AField) {
    case bkfReceiver:
    case bkfReceiverEup: place = {0, FReceiverButton}; break;
    case bkfCarrier: place = {0, FCarrierButton}; break;
    case bkfWasteCode: place = {0, FWasteCodeButton}; break;
    case bkfMass: place = {0, FMass}; break;
    case bkfPlannedTime: place = {1, FTransport.PlannedTime}; break;
    case bkfRealTime: place = {1, FTransport.RealTime}; break;
    case bkfTransport: place = {1, FTransport.Vehicle}; break;
    case bkfOtherTransport: place = {1, FTransport.OtherTransport}; break;
    case bkfExtended: place = {descriptions, FDescriptions.ExtendedText}; break;
    case bkfReclassification: place = {descriptions, FDescriptions.ReclassificationText}; break;
    case bkfNone:
    case bkfCommune:
    case bkfGenerating:
      if (const auto own = FSpec.OwnField(AField))
        place = *own;
      break;
    }
    FTabs->SelectPage(place.first);
    FocusControl(place.second);
  }

  TSpec FSpec;
  TBdoDoubtfulCreate FCreate;
};
