/*
 * Edits the header of one card and sends it to the register as a create or an update. The
 * constructor shows FKeo in the controls, EditedKeo reads them back into a copy, and Save checks
 * and sends that copy, then puts the result into FKeo for Execute to return. FKeo.Unread names the
 * fields whose value the read did not carry, and the flags and the installation name are shown and
 * read back with regard to it. FInstallationKnown decides whether an empty name may be sent. New
 * cards go through FCreate, which asks before a doubtful create is repeated.
 */
#include "uBdoKeoCardForm.h"

#include "uAppText.h"
#include "uAppTheme.h"
#include "uAppWindowServices.h"
#include "uBdoCardBlocks.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"
#include "uBdoUpdateBodies.h"
#include "uLogger.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The values also serve as indexes into FActivities, which has four entries, so they have to lie
// between 0 and 3.
constexpr TBdoKeoActivity Activities[] = {bkeGenerating, bkeCollecting, bkeSalvage, bkeNeutralization};
constexpr int DescriptionLength = 500;

QString CardTitle(const TBdoKeo& AKeo) {
  return IsNewKeo(AKeo) ? QStringLiteral("Nowa karta ewidencji odpadów %1").arg(AKeo.Year)
                        : QStringLiteral("Karta ewidencji odpadów ") + AKeo.CardNumber;
}

// Called from the initializer list, so a null client stops the construction before a control is
// made.
TBdoApi* RequireKeoApi(TBdoApi* AApi) {
  if (!AApi)
    throw EArgumentNilException(QStringLiteral("Karta ewidencji odpadów wymaga klienta API BDO."));
  return AApi;
}

// The name this program sent for a stored card, when the read did not carry
// one; false when neither knows it.
bool KnownInstallation(const TBdoContext& AContext, TBdoKeo& AKeo) {
  QString name;
  if (!IsNewKeo(AKeo) && !BdoNotKnown(AKeo.Unread, "InstallationName"))
    return true;
  // With no database or no stored name the field stays in Unread, and the name counts as unknown
  // until one is typed.
  if (!IsNewKeo(AKeo) && (!AContext.Repository ||
                          !AContext.Repository->KeoInstallationName(AContext.Company.Id, AKeo.KeoId, name)))
    return false;
  // A new card keeps the name it came with, since nothing can have been stored for it yet.
  if (!IsNewKeo(AKeo))
    AKeo.InstallationName = name;
  AKeo.Unread.remove(QStringLiteral("InstallationName"));
  return true;
}

} // namespace

// A new card has no id, so its doubt is kept under the year: after a doubtful create for 2024 the
// next new card of 2024 asks first, while one of 2025 does not.
TfrmBdoKeoCard::TfrmBdoKeoCard(QWidget* AOwner, const TBdoContext& AContext, TBdoApi* AApi,
                               const TBdoKeo& AKeo)
    : TAppCodeForm(AOwner, CardTitle(AKeo), AContext.Subtitle()), FContext(AContext),
      FApi(RequireKeoApi(AApi)), FKeo(AKeo), FCreate(BdoCreateMayExistNote(), AContext.CreateDoubts,
                                                     BdoCreateDoubtKey("Keo", QString::number(AKeo.Year))) {
  setObjectName(QStringLiteral("frmBdoKeoCard"));
  resize(BdoKeoCardClientWidth, BdoKeoCardClientHeight);
  FWasteCodePick = TfrmBdoWasteCodePick::DefaultPick(FContext);
  FConfirm = BdoAskConfirm();
  // This call may also put the stored name into FKeo and change its Unread set, so it has to run
  // before the controls are filled.
  FInstallationKnown = KnownInstallation(FContext, FKeo);

  TAppLayoutGroup* waste = AddGroup(Body(), QStringLiteral("Odpad"), ldVertical);
  TAppLayoutGroup* codeRow = AddPanel(waste, ldHorizontal);
  FWasteCode = AddLabel(codeRow, QString(), false);
  TrackEdited(FWasteCode);
  FindLayoutItem(FWasteCode)->SetAlignHorz(ahClient);
  FWasteCodeButton = AddButton(
      codeRow, QStringLiteral("Wybierz kod odpadu..."), aiSearch, [this] { PickWasteCode(); }, 0);
  FExtended = AddCheck(waste, QStringLiteral("Kod „ex” - odpad o innym rodzaju niż w opisie kodu"));
  FExtendedText = AddText(waste, QStringLiteral("Rodzaj odpadu „ex”:"), DescriptionLength, 0);
  FindLayoutItem(FExtendedText)->SetAlignHorz(ahClient);
  FReclassification = AddCheck(
      waste, QStringLiteral("Zmiana statusu odpadów niebezpiecznych na odpady inne niż niebezpieczne"));
  FReclassificationText = AddText(waste, QStringLiteral("Rodzaj odpadu po zmianie:"), DescriptionLength, 0);
  FindLayoutItem(FReclassificationText)->SetAlignHorz(ahClient);

  TAppLayoutGroup* activity = AddGroup(Body(), QStringLiteral("Rodzaj działalności"), ldVertical);
  TAppLayoutGroup* activityRow = AddPanel(activity, ldHorizontal);
  for (TBdoKeoActivity a : Activities)
    FActivities[a] =
        AddCheck(activityRow, QStringLiteral("%1 - %2").arg(KeoActivityCode(a), KeoActivityName(a)));
  FInstallation = AddText(activity, QStringLiteral("Nazwa instalacji:"), DescriptionLength, 0);
  FindLayoutItem(FInstallation)->SetAlignHorz(ahClient);

  FSaveButton = AddFooterButton(
      QStringLiteral("Zapisz w BDO"), aiSave, [this] { Save(); }, mrNone);
  AddFooterButton(QStringLiteral("Anuluj"), aiCancel, {}, mrCancel);

  ShowWasteCode();
  ShowBdoFlag(FExtended, FKeo.WasteCodeExtended, FKeo.Unread, "WasteCodeExtended");
  FExtendedText->setText(FKeo.WasteCodeExtendedDescription);
  ShowBdoFlag(FReclassification, FKeo.HazardousWasteReclassification, FKeo.Unread,
              "HazardousWasteReclassification");
  FReclassificationText->setText(FKeo.HazardousWasteReclassificationDescription);
  for (TBdoKeoActivity a : Activities)
    ShowBdoFlag(FActivities[a], FKeo.Activities.Contains(a), FKeo.Unread, KeoActivityMember(a));
  FInstallation->setText(FKeo.InstallationName);
  if (!FInstallationKnown)
    FInstallation->setPlaceholderText(
        QStringLiteral("nieznana - BDO jej nie podaje; wpisz nazwę instalacji karty"));
  SetControlEnabled(FWasteCodeButton, IsNewKeo(FKeo));

  // The fields stay enabled in read-only access and just the saving is blocked. Save repeats the
  // test for callers that do not use the button.
  if (!FContext.Access.CanEdit()) {
    SetControlEnabled(FSaveButton, false);
    SetStatus(FContext.Access.ReadOnlyReason(), true);
  }
  // The toggles are connected after the values are shown, so the description fields get their
  // first state from this direct call.
  UpdateControls();
  connect(FExtended, &QCheckBox::toggled, this, Guarded([this] { UpdateControls(); }));
  connect(FReclassification, &QCheckBox::toggled, this, Guarded([this] { UpdateControls(); }));
  SetAskBeforeDiscard(true);
  AfterConstruction();
}

TfrmBdoKeoCard::~TfrmBdoKeoCard() = default;

bool TfrmBdoKeoCard::Execute(const TBdoContext& AContext, TBdoApi* AApi, TBdoKeo& AKeo) {
  InitializeAppearance();
  TfrmBdoKeoCard form(nullptr, AContext, AApi, AKeo);
  // AKeo is left untouched unless the card was saved.
  if (form.exec() != mrOk)
    return false;
  AKeo = form.Keo();
  return true;
}

QCheckBox* TfrmBdoKeoCard::ActivityCheck(TBdoKeoActivity AActivity) const { return FActivities[AActivity]; }

void TfrmBdoKeoCard::ShowWasteCode() {
  // An id of 0 means that no code was picked. The trim drops the space left by an empty
  // description.
  FWasteCode->setText(FKeo.WasteCodeId == 0 ? QStringLiteral("Kod odpadu: nie wybrano")
                                            : TrimText(QStringLiteral("Kod odpadu: ") + FKeo.WasteCode +
                                                       u' ' + FKeo.WasteCodeDescription));
}

void TfrmBdoKeoCard::UpdateControls() {
  SetControlEnabled(FExtendedText, FExtended->isChecked());
  SetControlEnabled(FReclassificationText, FReclassification->isChecked());
}

TBdoKeo TfrmBdoKeoCard::EditedKeo() const {
  // Starting from a copy carries along what has no field to edit, such as the card's id, number,
  // year and waste code. FKeo itself does not change, so this can be called at any moment.
  TBdoKeo keo = FKeo;
  keo.WasteCodeExtendedDescription =
      BdoTextBesideFlag(ReadBdoFlagChange(FExtended, keo.WasteCodeExtended, keo.Unread, "WasteCodeExtended"),
                        FExtendedText->text(), FKeo.WasteCodeExtendedDescription);
  keo.HazardousWasteReclassificationDescription =
      BdoTextBesideFlag(ReadBdoFlagChange(FReclassification, keo.HazardousWasteReclassification, keo.Unread,
                                          "HazardousWasteReclassification"),
                        FReclassificationText->text(), FKeo.HazardousWasteReclassificationDescription);
  keo.InstallationName = TrimText(FInstallation->text());
  // A name typed is known; so is the one this program sent last, even cleared.
  if (FInstallationKnown || !keo.InstallationName.isEmpty())
    keo.Unread.remove(QStringLiteral("InstallationName"));
  // The set is rebuilt from the boxes, because adding to the old one would keep an activity that
  // has been unticked.
  keo.Activities = {};
  for (TBdoKeoActivity a : Activities)
    if (ReadBdoFlag(FActivities[a], keo.Unread, KeoActivityMember(a)))
      keo.Activities.Include(a);
  return keo;
}

bool TfrmBdoKeoCard::PickWasteCode() {
  if (!IsNewKeo(FKeo) || !FWasteCodePick)
    return false;
  TBdoWasteCode code;
  if (!FWasteCodePick(code))
    return false;
  // What was typed so far is taken into FKeo together with the code, so Keo() gives the card as it
  // stands. A cancelled pick returns earlier and changes nothing.
  FKeo = EditedKeo();
  FKeo.WasteCodeId = code.Id;
  FKeo.WasteCode = code.Code;
  FKeo.WasteCodeDescription = code.Description;
  ShowWasteCode();
  return true;
}

bool TfrmBdoKeoCard::Save() {
  if (!FContext.Access.CanEdit()) {
    SetStatus(FContext.Access.ReadOnlyReason(), true);
    return false;
  }
  // One snapshot is validated, sent and used to complete the answer, so all three steps see the
  // same values.
  const TBdoKeo card = EditedKeo();
  if (const QString problem = ValidateKeo(card); !problem.isEmpty()) {
    SetStatus(problem, true);
    return false;
  }
  // A change without the name would erase the one the register keeps.
  if (!FInstallationKnown && card.InstallationName.isEmpty()) {
    SetStatus(KeoInstallationNameAsk(), true);
    FInstallation->setFocus();
    return false;
  }
  // An update gives no card back, so the sent one stands as the result. A create replaces it with
  // the register's answer.
  TBdoKeo saved = card;
  if (IsNewKeo(card)) {
    // False also covers a user who declined to send again; the window then stays open with the
    // input.
    if (!FCreate.Run(this, FConfirm, [&] { saved = FApi->CreateKeo(card); }))
      return false;
  } else if (!RunBdoCall(
                 this, [&] { FApi->UpdateKeo(card); }, QString())) {
    return false;
  }
  // An answer without the description would leave the caller's card with a bare code, so the text
  // is taken from the card that was sent.
  if (saved.WasteCodeDescription.isEmpty())
    saved.WasteCodeDescription = card.WasteCodeDescription;
  // The name is set before KeepInstallation stores it, and storing waits for the register's answer
  // because a new card gets its id there.
  saved.InstallationName = card.InstallationName;
  KeepInstallation(saved);
  FKeo = saved;
  FInstallationKnown = true;
  done(mrOk);
  return true;
}

void TfrmBdoKeoCard::KeepInstallation(const TBdoKeo& ASaved) {
  // The register took the card: a failure here must not invite a second send.
  // The next change then asks for the name again.
  try {
    // Without a database nothing is kept. An EAppError from the write ends as a warning in the
    // log, and Save still closes with mrOk.
    if (FContext.Repository)
      FContext.Repository->SaveKeoInstallationName(FContext.Company.Id, ASaved.KeoId, ASaved.InstallationName,
                                                   FContext.UserName);
  } catch (const EAppError& error) {
    LogWarning(QStringLiteral("Nie zapisano nazwy instalacji karty ewidencji odpadów %1 w bazie programu: %2")
                   .arg(ASaved.CardNumber, ExceptionMessage(error)));
  }
}
