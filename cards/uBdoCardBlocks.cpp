/*
 * Fills the shared controls of the card editors from a card's values, reads the user's changes
 * back and takes a save through its checks to the send. A value the register did not give is kept
 * apart from zero or off all the way: a mass is an empty optional, a flag is a partly checked box
 * whose name stays in the card's unread set. Each block's Build must run before its other methods,
 * which use the controls it creates. Showing values blocks the boxes' signals, so the change
 * callback does not run and UpdateEnabled has to be called separately afterwards.
 */
#include "uBdoCardBlocks.h"

#include "uAppEditors.h"
#include "uAppWindowServices.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Dynamic property holding the read-only state for controls that can't report one themselves, such
// as check boxes. SetBdoReadOnly writes it and IsBdoReadOnly reads it.
constexpr const char* ReadOnlyProperty = "bdoReadOnly";

} // namespace

QString BdoCreateMayExistNote() { return QStringLiteral("Karta mogła zostać zapisana w BDO mimo błędu."); }

QString BdoEntryMayExistNote() { return QStringLiteral("Wpis mógł zostać zapisany w BDO mimo błędu."); }

// A mass of 0 is a known value and is shown as such; only a missing one empties the edit. The
// placeholder is visible just while the edit is empty, so it gives way to what the user types.
void ShowBdoReadMass(TAppNumberEdit* AEdit, const std::optional<double>& AMass) {
  if (AMass) {
    AEdit->SetValue(*AMass);
    return;
  }
  AEdit->Clear();
  AEdit->setPlaceholderText(QStringLiteral("nieznana - BDO jej nie podało; wpisz masę"));
}

// With 12.5 shown and the edit then emptied, the result is a number, not an empty optional: the
// user removed a known mass. Only an edit that began without a mass and is still empty gives
// nullopt.
std::optional<double> EditedBdoMass(const TAppNumberEdit* AEdit, const std::optional<double>& AShown) {
  if (!AEdit->HasValue() && !AShown)
    return std::nullopt;
  return RoundBdoMass(AEdit->Value());
}

// The steps run from the cheapest refusal to the send, and a failure at either check returns false
// before ASend can run.
bool RunBdoCardSave(TAppCodeForm* AForm, const TBdoAccess& AAccess,
                    const std::function<TBdoValidationResult()>& ACheck,
                    const std::function<void(TBdoKpoField)>& AFocusField, bool ACreating,
                    TBdoDoubtfulCreate& ACreate, const TBdoConfirmFunc& AConfirm,
                    const std::function<void()>& ASend) {
  if (!AAccess.CanEdit()) {
    AForm->SetStatus(AAccess.ReadOnlyReason(), true);
    return false;
  }
  if (const TBdoValidationResult result = ACheck(); result.IsError()) {
    AForm->SetStatus(result.Message, true);
    // The focus has to move first, because the message is then tied to whichever widget holds the
    // focus.
    AFocusField(result.Field);
    // The message goes when the user mends the field it is about.
    AForm->TieStatusToField(AForm->focusWidget());
    return false;
  }
  // Only a create goes through ACreate, since sending one twice could leave two cards in the
  // register.
  return ACreating ? ACreate.Run(AForm, AConfirm, ASend) : RunBdoCall(AForm, ASend, QString());
}

// The property is set for every kind of control, before the type decides how input is stopped. A
// null control is ignored, so callers may pass one that was not built.
void SetBdoReadOnly(QWidget* AControl, bool AReadOnly) {
  if (!AControl)
    return;
  AControl->setProperty(ReadOnlyProperty, AReadOnly);
  if (auto* edit = qobject_cast<QLineEdit*>(AControl)) {
    edit->setReadOnly(AReadOnly);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(AControl)) {
    memo->setReadOnly(AReadOnly);
  } else if (auto* check = qobject_cast<QCheckBox*>(AControl)) {
    // A check box has no read-only state of its own: it stops taking input.
    check->setAttribute(Qt::WA_TransparentForMouseEvents, AReadOnly);
    // Ignoring the mouse alone would still let the space bar toggle a focused box. Unlocking sets
    // StrongFocus, whatever the policy was before.
    check->setFocusPolicy(AReadOnly ? Qt::NoFocus : Qt::StrongFocus);
  } else if (auto* combo = qobject_cast<QComboBox*>(AControl)) {
    combo->setEnabled(!AReadOnly);
  } else {
    AControl->setEnabled(!AReadOnly);
  }
}

// A missing control counts as read only, and so does one whose parent is disabled, as Qt's
// isEnabled() takes the parents into account. Text editors are asked directly, so a read-only
// state set elsewhere counts too.
bool IsBdoReadOnly(const QWidget* AControl) {
  if (!AControl || !AControl->isEnabled())
    return true;
  if (const auto* edit = qobject_cast<const QLineEdit*>(AControl))
    return edit->isReadOnly();
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(AControl))
    return memo->isReadOnly();
  return AControl->property(ReadOnlyProperty).toBool();
}

QString BdoChosenText(const QString& ACaption, bool AChosen, const QString& AText) {
  return ACaption + QStringLiteral(": ") + (AChosen ? AText : QStringLiteral("nie wybrano"));
}

// A place name that trims to nothing leaves the company's name alone, without a dangling " - ".
QString BdoReceiverName(const TBdoCompany& ACompany, const TBdoEup& AEup) {
  const QString place = TrimText(AEup.Name);
  return place.isEmpty() ? ACompany.Name : ACompany.Name + QStringLiteral(" - ") + place;
}

// ---------------------------------------------------------------------------
// Party rows

void TBdoPartyRow::Show(bool AChosen, const QString& AText) const {
  Label->setText(BdoChosenText(Caption, AChosen, AText));
}

void TBdoPartyRow::ShowNotKnown() const {
  Label->setText(Caption + QStringLiteral(": nieznany - BDO go nie podało"));
}

QPushButton* TBdoPartyRow::AddButton(TAppCodeForm* AForm, const QString& ACaption, TAppIcon AIcon,
                                     std::function<void()> AOnClick) const {
  return AForm->AddButton(Row, ACaption, AIcon, std::move(AOnClick), 0);
}

// The row starts as "nie wybrano". It is returned by value, but copies hold the same pointers and
// so act on the same widgets.
TBdoPartyRow AddBdoPartyRow(TAppCodeForm* AForm, TAppLayoutGroup* AParent, const QString& ACaption) {
  TBdoPartyRow row;
  row.Caption = ACaption;
  row.Row = AForm->AddPanel(AParent, ldHorizontal);
  row.Label = AForm->AddLabel(row.Row, BdoChosenText(ACaption, false, QString()), false);
  row.Label->SetEndEllipsis(true);
  AForm->TrackEdited(row.Label);
  return row;
}

// ---------------------------------------------------------------------------
// Waste descriptions

void ShowBdoFlag(QCheckBox* ABox, bool AValue, const TBdoUnread& AUnread, const char* AMember) {
  if (!BdoNotKnown(AUnread, AMember)) {
    // A known flag gets a box of two states, so clicking can't bring it to partly checked, which
    // would read as not known.
    ABox->setTristate(false);
    ABox->setChecked(AValue);
    return;
  }
  // Setting this state also makes the box tristate in Qt, which is what the handler below tests.
  ABox->setCheckState(Qt::PartiallyChecked);
  ABox->setToolTip(QStringLiteral("Nie wiadomo - BDO nie podało tej wartości. Kliknij, aby ją ustawić."));
  // A box is shown again for each card, and the property keeps a second handler from being
  // connected to it.
  if (!ABox->property("bdoFlagWatched").toBool()) {
    ABox->setProperty("bdoFlagWatched", true);
    // Once set, the box does not go back to not known.
    QObject::connect(ABox, &QCheckBox::stateChanged, ABox, [ABox](int AState) {
      if (AState != Qt::PartiallyChecked && ABox->isTristate()) {
        ABox->setTristate(false);
        ABox->setToolTip({});
      }
    });
  }
}

// A partly checked box returns false and leaves its name in AUnread, so a caller must look there
// to tell off from not known.
bool ReadBdoFlag(const QCheckBox* ABox, TBdoUnread& AUnread, const char* AMember) {
  if (ABox->checkState() != Qt::PartiallyChecked)
    AUnread.remove(QString::fromLatin1(AMember));
  return ABox->checkState() == Qt::Checked;
}

TBdoFlagChange ReadBdoFlagChange(const QCheckBox* ABox, bool& AFlag, TBdoUnread& AUnread,
                                 const char* AMember) {
  TBdoFlagChange change;
  // The earlier state must be taken before ReadBdoFlag, which overwrites AFlag and may drop the
  // name from AUnread. A flag not known that the user clears ends as MayHaveBeenOn true, On false,
  // Known true.
  change.MayHaveBeenOn = AFlag || BdoNotKnown(AUnread, AMember);
  AFlag = ReadBdoFlag(ABox, AUnread, AMember);
  change.On = AFlag;
  change.Known = !BdoNotKnown(AUnread, AMember);
  return change;
}

// With the flag off before and after, an untouched "szlam" goes back as "szlam", while one changed
// to "szlam 2" comes back empty. If the flag was on, or not known, and is now off, the text is
// emptied even when untouched.
QString BdoTextBesideFlag(const TBdoFlagChange& AFlag, const QString& AText, const QString& AShown) {
  if (AFlag.On || !AFlag.Known)
    return AText;
  if (AFlag.MayHaveBeenOn || AText != AShown)
    return {};
  return AShown;
}

void TBdoWasteDescriptions::Build(TAppCodeForm* AForm, TAppLayoutGroup* AParent,
                                  const std::function<void()>& AOnChange) {
  Extended = AForm->AddCheck(AParent, QStringLiteral("Kod „ex” - odpad o innym rodzaju niż w opisie kodu"));
  ExtendedText = AForm->AddText(AParent, QStringLiteral("Rodzaj odpadu „ex”:"), 500, 0);
  Reclassification = AForm->AddCheck(
      AParent, QStringLiteral("Zmiana statusu odpadów niebezpiecznych na odpady inne niż niebezpieczne"));
  ReclassificationText = AForm->AddText(AParent, QStringLiteral("Rodzaj odpadu po zmianie:"), 500, 0);
  // The lambda keeps its own copy of AOnChange, so the caller's function need not outlive this
  // call. With AForm as context, the connections end when the form is destroyed.
  for (QCheckBox* box : {Extended, Reclassification})
    QObject::connect(box, &QCheckBox::toggled, AForm, Guarded([AOnChange] { AOnChange(); }));
}

void TBdoWasteDescriptions::SetReadOnly(bool AReadOnly) const {
  for (QWidget* control :
       {static_cast<QWidget*>(Extended), static_cast<QWidget*>(ExtendedText),
        static_cast<QWidget*>(Reclassification), static_cast<QWidget*>(ReclassificationText)})
    SetBdoReadOnly(control, AReadOnly);
}

// Qt's isChecked() is also true for a partly checked box, so the text beside a flag that is not
// known stays open for editing.
void TBdoWasteDescriptions::UpdateEnabled(TAppCodeForm* AForm) const {
  AForm->SetControlEnabled(ExtendedText, Extended->isChecked());
  AForm->SetControlEnabled(ReclassificationText, Reclassification->isChecked());
}

void TBdoWasteDescriptions::ShowValues(bool AExtended, const QString& AExtendedText, bool AReclassified,
                                       const QString& AReclassifiedText, const TBdoUnread& AUnread) const {
  // Without the blockers AOnChange could run after the first box, while the remaining controls
  // still held the previous card's values.
  const QSignalBlocker extended(Extended), reclassified(Reclassification);
  ShowBdoFlag(Extended, AExtended, AUnread, "WasteCodeExtended");
  ExtendedText->setText(AExtendedText);
  ShowBdoFlag(Reclassification, AReclassified, AUnread, "HazardousWasteReclassification");
  ReclassificationText->setText(AReclassifiedText);
}

QString TBdoWasteDescriptions::ExtendedDescription() const { return ExtendedText->text(); }
QString TBdoWasteDescriptions::ReclassificationDescription() const { return ReclassificationText->text(); }

// ---------------------------------------------------------------------------
// Transport

void TBdoTransportBlock::Build(TAppCodeForm* AForm, TAppLayoutGroup* AParent,
                               const std::function<void()>& AOnChange) {
  TimeGroup = AForm->AddGroup(AParent, QStringLiteral("Czas transportu"), ldVertical);
  const auto addTime = [&](const QString& ACaption) {
    TAppDateEdit* edit = AForm->AddDate(TimeGroup, ACaption);
    edit->SetShowTime(true);
    edit->setFixedWidth(BdoDateTimeEditWidth);
    return edit;
  };
  PlannedTime = addTime(QStringLiteral("Planowany początek transportu:"));
  RealTime = addTime(QStringLiteral("Rzeczywisty początek transportu:"));
  // The click handler captures this, so the block must stay at the same address for as long as the
  // button exists: don't copy or move it after Build.
  TakePlanned = AForm->AddButton(
      TimeGroup, QStringLiteral("Przyjmij planowany początek jako rzeczywisty"), aiOk,
      [this] { RealTime->SetDateTime(PlannedTime->DateTime()); }, 0);
  AForm->SetControlVisible(TakePlanned, false);

  MeansGroup = AForm->AddGroup(AParent, QStringLiteral("Środek transportu"), ldVertical);
  Vehicle =
      AForm->AddText(MeansGroup, QStringLiteral("Numer rejestracyjny:"), BdoVehicleRegNumberMaxLength, 200);
  TAppLayoutGroup* kinds = AForm->AddPanel(MeansGroup, ldHorizontal);
  // Kinds is indexed by the enum's own value, so the other loops can turn an index straight back
  // into a kind.
  for (int kind = btkRoad; kind <= btkOther; ++kind) {
    Kinds[kind] = AForm->AddCheck(kinds, TransportKindName(static_cast<TBdoTransportKind>(kind)));
    QObject::connect(Kinds[kind], &QCheckBox::toggled, AForm, Guarded([AOnChange] { AOnChange(); }));
  }
  OtherTransport = AForm->AddText(MeansGroup, QStringLiteral("Inny rodzaj transportu:"), 200, 0);
  NotKept = AForm->AddLabel(kinds, QStringLiteral("BDO nie przechowuje środków transportu."), true);
}

void TBdoTransportBlock::SetMeansReadOnly(bool AReadOnly, bool AKinds) const {
  SetBdoReadOnly(Vehicle, AReadOnly);
  // This walks the whole array, including any slot below btkRoad that Build left null;
  // SetBdoReadOnly skips those.
  for (QCheckBox* box : Kinds)
    SetBdoReadOnly(box, AReadOnly || !AKinds);
  SetBdoReadOnly(OtherTransport, AReadOnly || !AKinds);
}

void TBdoTransportBlock::UpdateEnabled(TAppCodeForm* AForm) const {
  AForm->SetControlEnabled(OtherTransport, Kinds[btkOther]->isChecked());
  // Ticking any box hides the note, so it has to be worked out again after each change of the
  // boxes. A card not from the register never shows it.
  AForm->SetControlVisible(NotKept, FromRegister && CheckedKinds().IsEmpty());
}

TBdoTransportKinds TBdoTransportBlock::CheckedKinds() const {
  TBdoTransportKinds kinds;
  for (int kind = btkRoad; kind <= btkOther; ++kind)
    if (Kinds[kind]->isChecked())
      kinds.Include(static_cast<TBdoTransportKind>(kind));
  return kinds;
}

void TBdoTransportBlock::ShowRealNotKnown(bool ANotKnown) const {
  // An empty string takes the note away again when the next card has a real start or its step does
  // not ask for one.
  RealTime->setPlaceholderText(ANotKnown ? QStringLiteral("nieznany - BDO go nie podało") : QString());
}

void TBdoTransportBlock::ShowValues(const QDateTime& APlanned, const QDateTime& AReal,
                                    const QString& AVehicle, TBdoTransportKinds AKinds,
                                    const QString& AOther) const {
  PlannedTime->SetDateTime(APlanned);
  RealTime->SetDateTime(AReal);
  Vehicle->setText(AVehicle);
  // Every box is set, not just those in AKinds, so ticks left from an earlier card are cleared.
  for (int kind = btkRoad; kind <= btkOther; ++kind) {
    const QSignalBlocker blocker(Kinds[kind]);
    Kinds[kind]->setChecked(AKinds.Contains(static_cast<TBdoTransportKind>(kind)));
  }
  OtherTransport->setText(AOther);
}

QDateTime TBdoTransportBlock::Planned() const { return PlannedTime->DateTime(); }
QDateTime TBdoTransportBlock::Real() const { return RealTime->DateTime(); }
QString TBdoTransportBlock::VehicleNumber() const { return Vehicle->text(); }
QString TBdoTransportBlock::OtherDescription() const { return OtherTransport->text(); }
