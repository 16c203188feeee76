/*
 * Edits one municipal waste record card in a modal dialog and writes it to the register, creating
 * it when KeokIsNew holds and updating it otherwise. FKeok is the working copy: the constructor
 * shows it in the fields, the two pickers write the waste code and commune into it, and EditedKeok
 * combines it with the current input. Save checks access, the waste code and the validation rules
 * in that order before calling the client. Execute copies the result to the caller's card after a
 * successful save.
 */
#include "uBdoKeokCardForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fixes the order of the check boxes and is the list each loop over activities uses. FActivities
// itself is indexed by the enum value, not by the position in this array.
constexpr TBdoKeokActivity KeokActivities[] = {bkkReceive, bkkCollecting, bkkSalvage, bkkNeutralization};

// A new card is titled by its year, for example ending in 2024, and a stored one by its card
// number.
QString KeokCardTitle(const TBdoKeok& AKeok) {
  return KeokIsNew(AKeok) ? QStringLiteral("Nowa karta ewidencji odpadów komunalnych %1").arg(AKeok.Year)
                          : QStringLiteral("Karta ewidencji odpadów komunalnych ") + AKeok.CardNumber;
}

// Called from the constructor's initializer list, so a null client raises the exception before any
// field of this form is built.
TBdoMunicipalApi* RequireKeokApi(TBdoMunicipalApi* AApi) {
  if (!AApi)
    throw EArgumentNilException(
        QStringLiteral("Karta ewidencji odpadów komunalnych wymaga klienta API BDO."));
  return AApi;
}

} // namespace

// The key for doubtful creates is made of the year alone, so new cards of one year share it
// whatever their waste code or commune.
TfrmBdoKeokCard::TfrmBdoKeokCard(QWidget* AOwner, const TBdoContext& AContext, TBdoMunicipalApi* AApi,
                                 const TBdoKeok& AKeok)
    : TAppCodeForm(AOwner, KeokCardTitle(AKeok), AContext.Subtitle()), FContext(AContext),
      FApi(RequireKeokApi(AApi)), FKeok(AKeok),
      FCreate(BdoCreateMayExistNote(), AContext.CreateDoubts,
              BdoCreateDoubtKey("Keok", QString::number(AKeok.Year))) {
  setObjectName(QStringLiteral("frmBdoKeokCard"));
  resize(BdoKeokCardClientWidth, BdoKeokCardClientHeight);
  FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
  FCommunePick = TfrmBdoCommunePick::DefaultPick(FContext, QStringLiteral("Gmina pochodzenia odpadów"));
  FConfirm = BdoAskConfirm();

  TAppLayoutGroup* waste = AddGroup(Body(), QStringLiteral("Odpad"), ldVertical);
  TAppLayoutGroup* codeRow = AddPanel(waste, ldHorizontal);
  FWasteCode = AddLabel(codeRow, QString(), false);
  TrackEdited(FWasteCode);
  FindLayoutItem(FWasteCode)->SetAlignHorz(ahClient);
  FWasteCodeButton = AddButton(
      codeRow, QStringLiteral("Wybierz kod odpadu..."), aiSearch, [this] { PickWasteCode(); }, 0);
  TAppLayoutGroup* communeRow = AddPanel(waste, ldHorizontal);
  FCommune = AddLabel(communeRow, QString(), false);
  TrackEdited(FCommune);
  FindLayoutItem(FCommune)->SetAlignHorz(ahClient);
  FCommuneButton = AddButton(
      communeRow, QStringLiteral("Wybierz gminę..."), aiSearch, [this] { PickCommune(); }, 0);
  FInitialMass = AddNumber(waste, QStringLiteral("Masa odpadów na początek roku [Mg]:"), 4, 140);
  FDescriptions.Build(this, waste, [this] { FDescriptions.UpdateEnabled(this); });

  TAppLayoutGroup* activity = AddGroup(Body(), QStringLiteral("Rodzaj działalności"), ldVertical);
  TAppLayoutGroup* activityRow = AddPanel(activity, ldHorizontal);
  for (TBdoKeokActivity a : KeokActivities)
    FActivities[a] = AddCheck(activityRow, KeokActivityName(a));

  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz w BDO"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);

  // The waste code can be chosen for a new card only, and PickWasteCode repeats the test. The
  // commune button has no such limit, so a stored card can still get another commune.
  SetControlEnabled(FWasteCodeButton, KeokIsNew(FKeok));
  ShowBdoReadMass(FInitialMass, FKeok.InitialWasteMass);
  FDescriptions.Show(FKeok);
  for (TBdoKeokActivity a : KeokActivities)
    ShowBdoFlag(FActivities[a], FKeok.Activities.Contains(a), FKeok.Unread, KeokActivityMember(a));
  UpdateLabels();
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  // Run once here after Show has filled the descriptions; later runs come from the callback given
  // to Build.
  FDescriptions.UpdateEnabled(this);
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKeokCard::~TfrmBdoKeokCard() = default;

bool TfrmBdoKeokCard::Execute(const TBdoContext& AContext, TBdoMunicipalApi* AApi, TBdoKeok& AKeok) {
  InitializeAppearance();
  TfrmBdoKeokCard form(nullptr, AContext, AApi, AKeok);
  // On cancel the caller's card keeps its content, because AKeok is written solely after mrOk.
  if (form.exec() != mrOk)
    return false;
  AKeok = form.Keok();
  return true;
}

QCheckBox* TfrmBdoKeokCard::ActivityCheck(TBdoKeokActivity AActivity) const { return FActivities[AActivity]; }

void TfrmBdoKeokCard::UpdateLabels() {
  FWasteCode->setText(FKeok.WasteCodeId == 0 ? QStringLiteral("Kod odpadu: nie wybrano")
                                             : TrimText(QStringLiteral("Kod odpadu: ") + FKeok.WasteCode +
                                                        u' ' + FKeok.WasteCodeDescription));
  const QString caption = QStringLiteral("Gmina pochodzenia odpadów: ");
  // There are three cases: no id shows that nothing is chosen, an id without a name shows TERYT
  // and the id, and otherwise the name is shown. The id decides, so a name without an id is not
  // displayed.
  if (TrimText(FKeok.CommuneId).isEmpty())
    FCommune->setText(caption + QStringLiteral("nie wybrano"));
  else
    FCommune->setText(caption + (FKeok.CommuneName.isEmpty() ? QStringLiteral("TERYT ") + FKeok.CommuneId
                                                             : FKeok.CommuneName));
}

// Starts from a copy of FKeok so that values without an input field, such as the waste code, the
// commune and the year, are carried along. FKeok itself is left unchanged.
TBdoKeok TfrmBdoKeokCard::EditedKeok() const {
  TBdoKeok keok = FKeok;
  // The earlier mass is passed along with the field, the counterpart of ShowBdoReadMass in the
  // constructor.
  keok.InitialWasteMass = EditedBdoMass(FInitialMass, FKeok.InitialWasteMass);
  FDescriptions.Read(keok);
  keok.WasteCodeExtendedDescription = TrimText(keok.WasteCodeExtendedDescription);
  keok.HazardousWasteReclassificationDescription = TrimText(keok.HazardousWasteReclassificationDescription);
  // The set is emptied and rebuilt from the check boxes, so an activity that was unticked drops
  // out instead of surviving from the copy.
  keok.Activities = {};
  for (TBdoKeokActivity a : KeokActivities)
    if (ReadBdoFlag(FActivities[a], keok.Unread, KeokActivityMember(a)))
      keok.Activities.Include(a);
  return keok;
}

bool TfrmBdoKeokCard::PickWasteCode() {
  if (!KeokIsNew(FKeok) || !FWasteCodePick)
    return false;
  TBdoWasteCode code;
  if (!FWasteCodePick(code))
    return false;
  // The typed values are taken into FKeok before the code is replaced, so the working copy holds
  // both. A cancelled pick has returned earlier and changes nothing.
  FKeok = EditedKeok();
  FKeok.WasteCodeId = code.Id;
  FKeok.WasteCode = code.Code;
  FKeok.WasteCodeDescription = code.Description;
  UpdateLabels();
  return true;
}

bool TfrmBdoKeokCard::PickCommune() {
  if (!FCommunePick)
    return false;
  TBdoCommune commune;
  if (!FCommunePick(commune))
    return false;
  FKeok = EditedKeok();
  FKeok.CommuneId = commune.Id;
  // The display text serves as the name, so the label shows it and needs the TERYT form just when
  // that text is empty.
  FKeok.CommuneName = commune.DisplayText();
  UpdateLabels();
  return true;
}

bool TfrmBdoKeokCard::Save() {
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  const TBdoKeok card = EditedKeok();
  // A stored card's code cannot be chosen here; only the catalogue can give it.
  if (!KeokIsNew(card) && card.WasteCodeId <= 0) {
    SetStatus(QStringLiteral("Kod odpadu karty nie występuje w lokalnym katalogu - pobierz katalog odpadów "
                             "(Ustawienia BDO, Sprawdź połączenie)."),
              true);
    return false;
  }
  // A new card without a waste code passes the test above, which concerns stored cards, and is
  // judged here.
  if (const QString problem = ValidateKeok(card); !problem.isEmpty()) {
    SetStatus(problem, true);
    return false;
  }
  // Starts as the card sent, because an update takes no card back from the client; a create
  // replaces it with the client's reply.
  TBdoKeok saved = card;
  if (KeokIsNew(card)) {
    if (!FCreate.Run(this, FConfirm, [&] { saved = FApi->CreateKeok(card); }))
      return false;
  } else if (!RunBdoCall(
                 this, [&] { FApi->UpdateKeok(card); }, QString())) {
    return false;
  }
  // Reached after a successful call only, so a failed save leaves FKeok and the open form as they
  // were.
  FKeok = saved;
  done(mrOk);
  return true;
}
