#pragma once
// The pieces the transfer-card editors (waste and municipal waste) share: a
// party row (its label and the buttons that choose the party), the waste
// descriptions that count only while their box is checked ("ex" code and the
// changed hazardous status), the transport block (times, vehicle, means of
// transport) and the read-only state of an editor that keeps showing its
// value. The blocks read and write the card fields of the same names on
// either kind of card.

#include "uAppCodeForm.h"
#include "uBdo.h"
#include "uBdoDoubtfulCreate.h"
#include "uBdoQuestions.h"
#include "uBdoUi.h"

#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TAppDateEdit;
class TAppLabel;
class TAppLayoutGroup;
class TAppNumberEdit;

// The editor shows its value and cannot be changed: text editors become read
// only, check boxes ignore the mouse and the keyboard, lists are disabled.
void SetBdoReadOnly(QWidget* AControl, bool AReadOnly);
// Whether the user cannot change the editor (read only, or disabled).
bool IsBdoReadOnly(const QWidget* AControl);

// A mass read from the register in its edit; one the read did not carry
// shows empty, saying it is not known.
void ShowBdoReadMass(TAppNumberEdit* AEdit, const std::optional<double>& AMass);
// The words for a card's mass in a line of text: AKnown, or "masa nieznana"
// where the card's read did not carry the mass (never a 0 it did not say).
template <typename TCard> QString BdoCardMassText(const TCard& ACard, const QString& AKnown) {
  return BdoNotKnown(ACard.Unread, "WasteMass") ? QStringLiteral("masa nieznana - BDO jej nie podało")
                                                : AKnown;
}
// The mass as its edit holds it (AShown the mass shown in it): an empty edit
// is 0, but a mass the read did not carry stays not known until the user
// types it.
std::optional<double> EditedBdoMass(const TAppNumberEdit* AEdit, const std::optional<double>& AShown);

// "<caption>: <text>", or "<caption>: nie wybrano" when nothing is chosen.
QString BdoChosenText(const QString& ACaption, bool AChosen, const QString& AText);
// The receiver's name: the company's, then " - " and the place's when it has one.
QString BdoReceiverName(const TBdoCompany& ACompany, const TBdoEup& AEup);

// The note put on the status line after such a failure.
QString BdoCreateMayExistNote();
// The same for an entry of a record card.
QString BdoEntryMayExistNote();
// An editor's save: the change right (its refusal on the status line), the
// card's check (its message there, the focus on the field it names), then the
// send inside RunBdoCall; a create goes through ACreate, which asks before
// sending again after a create that may have reached the register.
bool RunBdoCardSave(TAppCodeForm* AForm, const TBdoAccess& AAccess,
                    const std::function<TBdoValidationResult()>& ACheck,
                    const std::function<void(TBdoKpoField)>& AFocusField, bool ACreating,
                    TBdoDoubtfulCreate& ACreate, const TBdoConfirmFunc& AConfirm,
                    const std::function<void()>& ASend);

// A box of a register flag. While the flag is not known (the read left it
// null or out) the box is partly checked and says so; once the user sets it,
// it is known and is sent.
void ShowBdoFlag(QCheckBox* ABox, bool AValue, const TBdoUnread& AUnread, const char* AMember);
// Whether the box is checked; a box the user set drops the flag from AUnread.
bool ReadBdoFlag(const QCheckBox* ABox, TBdoUnread& AUnread, const char* AMember);

// A flag of a card before and after the user's changes, for the texts
// beside it.
struct TBdoFlagChange {
  bool MayHaveBeenOn = false; // on, or not known, before
  bool On = false;
  bool Known = true; // after: the read carried it or the user set it
};
// ABox read into AFlag as ReadBdoFlag reads it, and how the flag changed.
TBdoFlagChange ReadBdoFlagChange(const QCheckBox* ABox, bool& AFlag, TBdoUnread& AUnread,
                                 const char* AMember);
// The text beside a flag as the user leaves it (AText in its field, AShown as
// the card held it): cleared only where the user took the flag off, or typed
// it while the flag was off; otherwise as it stands, so that a text the
// register holds beside a flag it sent as off, or did not send, goes back as
// it was.
QString BdoTextBesideFlag(const TBdoFlagChange& AFlag, const QString& AText, const QString& AShown);

// A label with the buttons that choose what it names, in one row.
struct TBdoPartyRow {
  TAppLayoutGroup* Row = nullptr;
  TAppLabel* Label = nullptr;
  QString Caption;

  void Show(bool AChosen, const QString& AText) const;
  // What the read did not carry: "<caption>: nieznany - BDO go nie podało".
  void ShowNotKnown() const;
  QPushButton* AddButton(TAppCodeForm* AForm, const QString& ACaption, TAppIcon AIcon,
                         std::function<void()> AOnClick) const;
};
TBdoPartyRow AddBdoPartyRow(TAppCodeForm* AForm, TAppLayoutGroup* AParent, const QString& ACaption);

// The "ex" code and the changed hazardous status, each a box with its text.
struct TBdoWasteDescriptions {
  QCheckBox* Extended = nullptr;
  QLineEdit* ExtendedText = nullptr;
  QCheckBox* Reclassification = nullptr;
  QLineEdit* ReclassificationText = nullptr;

  // AOnChange runs when either box changes.
  void Build(TAppCodeForm* AForm, TAppLayoutGroup* AParent, const std::function<void()>& AOnChange);
  void SetReadOnly(bool AReadOnly) const;
  // Each text is enabled only while its box is checked.
  void UpdateEnabled(TAppCodeForm* AForm) const;

  template <typename TCard> void Show(const TCard& ACard) const {
    ShowValues(ACard.WasteCodeExtended, ACard.WasteCodeExtendedDescription,
               ACard.HazardousWasteReclassification, ACard.HazardousWasteReclassificationDescription,
               ACard.Unread);
  }
  template <typename TCard> void Read(TCard& ACard) const {
    ACard.WasteCodeExtendedDescription = BdoTextBesideFlag(
        ReadBdoFlagChange(Extended, ACard.WasteCodeExtended, ACard.Unread, "WasteCodeExtended"),
        ExtendedDescription(), ACard.WasteCodeExtendedDescription);
    ACard.HazardousWasteReclassificationDescription =
        BdoTextBesideFlag(ReadBdoFlagChange(Reclassification, ACard.HazardousWasteReclassification,
                                            ACard.Unread, "HazardousWasteReclassification"),
                          ReclassificationDescription(), ACard.HazardousWasteReclassificationDescription);
  }

private:
  void ShowValues(bool AExtended, const QString& AExtendedText, bool AReclassified,
                  const QString& AReclassifiedText, const TBdoUnread& AUnread) const;
  QString ExtendedDescription() const;
  QString ReclassificationDescription() const;
};

// The transport tab: group "Czas transportu" with the planned and the real
// start, group "Środek transportu" with the vehicle, one box per means of
// transport and the description of another means.
struct TBdoTransportBlock {
  TAppLayoutGroup* TimeGroup = nullptr;
  TAppLayoutGroup* MeansGroup = nullptr;
  TAppDateEdit* PlannedTime = nullptr;
  TAppDateEdit* RealTime = nullptr;
  // Puts the planned start into the real one: offered where the real start
  // is not known, and taken only when the user asks.
  QPushButton* TakePlanned = nullptr;
  QLineEdit* Vehicle = nullptr;
  std::array<QCheckBox*, btkOther + 1> Kinds{};
  QLineEdit* OtherTransport = nullptr;
  // Beside the boxes of a card read from the register while none is ticked:
  // the register keeps none, so they are not known.
  TAppLabel* NotKept = nullptr;
  bool FromRegister = false;

  // AOnChange runs when a box of a means changes.
  void Build(TAppCodeForm* AForm, TAppLayoutGroup* AParent, const std::function<void()>& AOnChange);
  // The vehicle; the boxes and the other means are the plan's alone (AKinds):
  // no update names them.
  void SetMeansReadOnly(bool AReadOnly, bool AKinds) const;
  // The other means is enabled only while its box is checked; the note of
  // means not kept shows while none is.
  void UpdateEnabled(TAppCodeForm* AForm) const;
  TBdoTransportKinds CheckedKinds() const;

  // ARealAsked: the step names the real start (an approved card, the
  // carrier's confirmation); one the card does not hold shows as not known.
  template <typename TCard> void Show(const TCard& ACard, bool ARealAsked) const {
    ShowValues(ACard.PlannedTransportTime, ACard.RealTransportTime, ACard.VehicleRegNumber,
               ACard.TransportKinds, ACard.OtherTransportDescription);
    ShowRealNotKnown(ARealAsked && !ACard.RealTransportTime.isValid());
  }
  template <typename TCard> void Read(TCard& ACard) const {
    ACard.PlannedTransportTime = Planned();
    ACard.RealTransportTime = Real();
    // The register's number goes back as it came; a number typed is normalised.
    const QString vehicle = VehicleNumber();
    ACard.VehicleRegNumber =
        vehicle == TrimText(ACard.VehicleRegNumber) ? vehicle : NormalizeVehicleRegNumber(vehicle);
    ACard.TransportKinds = CheckedKinds();
    ACard.OtherTransportDescription = OtherDescription();
  }

private:
  void ShowRealNotKnown(bool ANotKnown) const;
  void ShowValues(const QDateTime& APlanned, const QDateTime& AReal, const QString& AVehicle,
                  TBdoTransportKinds AKinds, const QString& AOther) const;
  QDateTime Planned() const;
  QDateTime Real() const;
  QString VehicleNumber() const;
  QString OtherDescription() const;
};

// The width of a date edit that shows the time as well.
inline constexpr int BdoDateTimeEditWidth = 160;
