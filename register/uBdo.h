#pragma once
// The register's vocabulary: transfer cards (KPO), record cards (KEO) and
// their entries, dictionaries, register parties and the register settings of
// one local company; the wire codes and Polish names of every enumeration;
// the normalisation of identifiers, masses and waste codes; the card
// life-cycle table and the checks that run before anything is written to the
// register. Everything here is pure: no I/O, no state.
//
// A date-time or date that is not given is a null value. Masses are in Mg as
// RoundBdoMass gives them; register identifiers are in the form of
// NormalizeBdoId (lower-case GUID text without braces).

#include "uAppError.h"
#include "uAppText.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>

// A small set of enumeration values (ordinals below 32), one bit per value.
template <typename E> class TBdoSet {
public:
  constexpr TBdoSet() = default;
  constexpr TBdoSet(std::initializer_list<E> values) {
    for (E value : values)
      Include(value);
  }
  static constexpr TBdoSet FromBits(std::uint32_t bits) {
    TBdoSet set;
    set.FBits = bits;
    return set;
  }
  constexpr std::uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E value) const { return (FBits & Bit(value)) != 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr void Include(E value) { FBits |= Bit(value); }
  constexpr void Exclude(E value) { FBits &= ~Bit(value); }
  constexpr bool operator==(const TBdoSet&) const = default;
  constexpr TBdoSet operator|(TBdoSet other) const { return FromBits(FBits | other.FBits); }
  constexpr TBdoSet operator&(TBdoSet other) const { return FromBits(FBits & other.FBits); }
  constexpr TBdoSet operator-(TBdoSet other) const { return FromBits(FBits & ~other.FBits); }

private:
  static constexpr std::uint32_t Bit(E value) {
    const auto ordinal = static_cast<unsigned>(value);
    return ordinal < 32 ? (std::uint32_t{1} << ordinal) : 0;
  }
  std::uint32_t FBits = 0;
};

// ---------------------------------------------------------------------------
// Enumerations

enum TBdoEnvironment { beProduction, beTest };

enum TBdoCardStatus {
  bcsUnknown,
  bcsPlanned,
  bcsApproved,
  bcsConfirmationGenerated,
  bcsReceiveConfirmation,
  bcsTransportConfirmation,
  bcsRejected,
  bcsWithdrawn
};
using TBdoCardStatuses = TBdoSet<TBdoCardStatus>;

enum TBdoCardRole { bcrSender, bcrReceiver, bcrCarrier };

enum TBdoKpoAction {
  bkaEditPlanned,
  bkaDelete,
  bkaApprove,
  bkaEditApproved,
  bkaGenerateConfirmation,
  bkaWithdraw,
  bkaConfirmReceive,
  bkaReject,
  bkaConfirmTransport,
  bkaRevise,
  bkaPrint,
  bkaPrintConfirmation
};
using TBdoKpoActions = TBdoSet<TBdoKpoAction>;

enum TBdoTransportKind { btkRoad, btkRail, btkWater, btkAir, btkOther };
using TBdoTransportKinds = TBdoSet<TBdoTransportKind>;

enum TBdoWithdrawReason { bwrMistake, bwrMalfunction, bwrCancellation };
using TBdoWithdrawReasons = TBdoSet<TBdoWithdrawReason>;

enum TBdoRejectReason { brrMass, brrVehicle, brrBadCompany, brrWasteCode };
using TBdoRejectReasons = TBdoSet<TBdoRejectReason>;

// The field of a card editor to focus after a failed check.
enum TBdoKpoField {
  bkfNone,
  bkfReceiver,
  bkfReceiverEup,
  bkfCarrier,
  bkfWasteCode,
  bkfMass,
  bkfPlannedTime,
  bkfRealTime,
  bkfTransport,
  bkfOtherTransport,
  bkfExtended,
  bkfReclassification,
  bkfGenerating,
  bkfCommune
};

enum TBdoKeoActivity { bkeGenerating, bkeCollecting, bkeSalvage, bkeNeutralization };
using TBdoKeoActivities = TBdoSet<TBdoKeoActivity>;

// btwNotSelected: the register did not say the way.
enum TBdoTransferWay { btwKpo, btwKpok, btwExport, btwPhysicalPersons, btwNotObligated, btwNotSelected };

enum TBdoCollectionWay { bcwKpo, bcwKpok, bcwImport, bcwNotObligated, bcwNotSelected };

// The first four are recovery (process R), then disposal (process D);
// btrNotSelected is a kind the register did not say.
enum TBdoTreatmentKind {
  btrRecycle,
  btrPreparationForReUse,
  btrFillingUp,
  btrAnotherRecovery,
  btrNeutralization,
  btrNotSelected
};

// ---------------------------------------------------------------------------
// Records

// The members of an update body that a read left null or out, each with the
// text an untouched save gives it. A save leaves out a member that still has
// that text, so the register keeps what it holds rather than what the read
// did not say; a window drops the entry of a member the user set.
using TBdoUnread = QMap<QString, QString>;
// Whether the flag of that name is not known: the read left it null or out,
// and the user has not set it.
inline bool BdoNotKnown(const TBdoUnread& unread, const char* member) {
  return unread.contains(QString::fromLatin1(member));
}

// A waste transfer card.
struct TBdoKpo {
  QString KpoId; // empty while the card is not in the register
  TBdoCardRole Role = bcrSender;
  int Year = 0;
  QString CardNumber;
  TBdoCardStatus Status = bcsUnknown;
  QString StatusText;
  QString SenderCompanyId;
  QString SenderEupId;
  QString SenderName;
  QString CarrierCompanyId;
  QString CarrierName;
  QString ReceiverCompanyId;
  QString ReceiverEupId;
  QString ReceiverName;
  int WasteCodeId = 0;
  QString WasteCode;
  QString WasteCodeDescription;
  double WasteMass = 0;
  std::optional<double> CorrectedWasteMass; // none when the read did not carry it
  QDateTime PlannedTransportTime;
  QDateTime RealTransportTime;
  QString VehicleRegNumber;
  TBdoTransportKinds TransportKinds;
  QString OtherTransportDescription;
  int WasteProcessId = 0;
  QString CertificateNumberAndBoxNumbers;
  QString AdditionalInfo;
  bool WasteCodeExtended = false;
  QString WasteCodeExtendedDescription;
  bool HazardousWasteReclassification = false;
  QString HazardousWasteReclassificationDescription;
  bool IsWasteGenerating = false;
  QString WasteGeneratedTerytPk;
  QString WasteGeneratingAdditionalInfo;
  QString Remarks;
  QDateTime ReceiveConfirmationTime;
  QDateTime LastModifiedAt;
  TBdoUnread Unread;
};

// What one page of a register list brought, as the paging judges it: whether
// its "Items" array came, how many items it held (of any kind), whether it
// offers another page, and the list's count the page gave
// ("TotalResultNumber"; -1 when it gave none). NextSaid tells whether the
// page said "HasNextPage" at all; where it did not, its own number and the
// list's page count ("PageNumber", "TotalPagesNumber"; -1 when not given)
// tell whether more follow. HasPreviousPage is -1 where the page did not
// say it, else 0 or 1. A bare array (Bare) says nothing of its pages.
struct TBdoPageStep {
  bool Sent = false;
  int Count = 0;
  bool HasNextPage = false;
  int Total = -1;
  bool NextSaid = false;
  int PageNumber = -1;
  int TotalPages = -1;
  int HasPreviousPage = -1;
  bool Bare = false;
};

// One page of a card search.
struct TBdoKpoPage {
  QList<TBdoKpo> Items;
  int PageNumber = 0;
  int TotalPages = 0;
  int TotalCount = 0;
  // What the page brought, for the paging of the whole list.
  TBdoPageStep Step;
  bool HasNextPage() const { return PageNumber < TotalPages; }
};

// A register list read page by page. Capped is set when reading stopped at
// the page cap while the register still offered more, so the list may be
// incomplete and a window should say so. Malformed is set where a list
// stopped at an answer that was no page (no object, no "Items", no
// "HasNextPage", or the page's wrapper missing); MalformedText then says so
// as the operation's error. Short is set where the register listed more than
// it sent: a page that offered another brought no items, a page it offered
// came without its items, or the items fell short of the pages' count;
// ShortText then says so.
QString BdoUnexpectedFormatText(const QString& operation);
template <typename T> struct TBdoList {
  QList<T> Items;
  bool Capped = false;
  bool Malformed = false;
  QString MalformedText;
  bool Short = false;
  QString ShortText;
  // Everything the register holds was read.
  bool Complete() const { return !Capped && !Malformed && !Short; }
  // What a window says of a list that stopped before the register's whole
  // list otherwise than at the page cap; empty when none did.
  QString StoppedMessage() const {
    if (Malformed)
      return MalformedText.isEmpty() ? BdoUnexpectedFormatText({}) : MalformedText;
    return Short ? ShortText : QString();
  }
  // The way this list ended, given to a list made of it.
  template <typename U> void EndAs(const TBdoList<U>& other) {
    Capped = other.Capped;
    Malformed = other.Malformed;
    MalformedText = other.MalformedText;
    Short = other.Short;
    ShortText = other.ShortText;
  }
};

// A record card as an answer beside an entry list shows it: only what the
// answer carried is known.
template <typename TCard> struct TBdoCardRead {
  bool Sent = false;
  TCard Card;
};

// The card list filter.
struct TBdoKpoFilter {
  int Year = 0;              // 0 = all years
  TBdoCardStatuses Statuses; // empty = all
  QString CardNumber;
  QString WasteText;        // code or description text
  QString CounterpartyName; // name of the other parties
  static TBdoKpoFilter ForYear(int year);
};

// The receiver's rejection.
struct TBdoRejection {
  TBdoRejectReasons Reasons;
  int WasteCodeId = 0; // the correct code, with brrWasteCode
  double Mass = 0;     // the correct mass in Mg, with brrMass
  QString Remarks;     // the receiver's own words
  QString WasteCode;   // the correct code's text ("15 01 02"), with brrWasteCode
};

// A waste record card.
struct TBdoKeo {
  QString KeoId;
  int Year = 0;
  QString CardNumber;
  int WasteCodeId = 0;
  QString WasteCode;
  QString WasteCodeDescription;
  TBdoKeoActivities Activities;
  // None when a read did not carry it: a mass not known is never 0.
  std::optional<double> WasteMass = 0.0;
  bool WasteCodeExtended = false;
  QString WasteCodeExtendedDescription;
  bool HazardousWasteReclassification = false;
  QString HazardousWasteReclassificationDescription;
  QString InstallationName;
  bool CanBeDeleted = false;
  TBdoUnread Unread;
};

// Waste generated.
struct TBdoKeoGenerated {
  QString Id;
  QString KeoId;
  QDateTime ManufactureDate;
  // Each none when a read did not carry it: a mass not known is never 0.
  std::optional<double> MassInstallation = 0.0;          // generated in running the installation
  std::optional<double> MassExcludingInstallation = 0.0; // generated outside the installation
  QString InstallationName;
  bool WasteFromServices = false;
  QString CommuneId; // TERYT key of the commune where waste from services arose
  TBdoUnread Unread;
};

// Waste excavated from a landfill.
struct TBdoKeoExcavated {
  QString Id;
  QString KeoId;
  QDateTime ExcavatedDate;
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QString InstallationName;
  TBdoUnread Unread;
};

// Waste passed on.
struct TBdoKeoForwarded {
  QString Id;
  QString KeoId;
  TBdoTransferWay TransferWay = btwKpo;
  QString KpoId;                         // the card of the KPO way
  QString KpokId;                        // the card of the KPOK way
  QString KpoCardNumber;                 // the number of either
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime TransportDate;
  QString AdditionalInfo;
};

// Waste taken in.
struct TBdoKeoCollected {
  QString Id;
  QString KeoId;
  TBdoCollectionWay CollectionWay = bcwKpo;
  QString KpoId;                         // the card of the KPO way
  QString KpokId;                        // the card of the KPOK way
  QString KpoCardNumber;                 // the number of either
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime CollectedDate;
  QString InstallationName;
  QString AdditionalInfo;
};

// Waste treated.
struct TBdoKeoTreated {
  QString Id;
  QString KeoId;
  TBdoTreatmentKind Kind = btrRecycle;
  int WasteProcessId = 0;
  QString WasteProcessText;              // code and name of the process
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime TreatedDate;
  QString InstallationName;
  std::optional<double> PcbContent; // percent; none when not known
};

// A completed transfer card offered when an entry is based on a card.
struct TBdoKpoForKeo {
  QString KpoId;
  QString CardNumber;
  QString ReceiverName;
  QString SenderName;
  QString WasteCode;
  QString WasteCodeDescription;
  std::optional<double> WasteMass; // none when the register did not send it
  QDateTime ReceiveConfirmationTime;
  bool IsUsed = false;
};

struct TBdoWasteCode {
  int Id = 0;
  QString Code;
  QString Description;
  bool IsDangerous = false;
  int Level = 0;
  int ParentId = 0;
  bool Deleted = false;
};

struct TBdoWasteProcess {
  int Id = 0;
  QString CodeName; // an R or D code
  QString Name;
  int ParentId = 0;
};

// A place of business ("miejsce prowadzenia działalności").
struct TBdoEup {
  QString EupId;
  QString CompanyId;
  QString Name;
  QString IdentificationNumber;
  QString Address;
  bool IsActive = false;
};

// A company in the register.
struct TBdoCompany {
  QString CompanyId;
  QString RegistrationNumber;
  QString Name;
  QString Nip;
  QString Address;
  QString PostalCode;
};

// The register connection of one local company.
struct TBdoSettings {
  int CompanyId = 0; // local company id
  TBdoEnvironment Environment = beProduction;
  QString ClientId;     // API client id, a GUID
  QString ClientSecret; // API client secret
  QString EupId;        // the place of business on whose behalf calls are made
  QString EupName;
  QString EupAddress;
  QString BdoCompanyId; // the company's own register id
  QString ReportPkd;    // PKD symbols for the annual report
  QDateTime ModifiedAt;
};

// ---------------------------------------------------------------------------
// Exceptions

// A failed check, incomplete settings or a refusal decided before anything is sent.
WASTRIX_DECLARE_ERROR(EBdoError, EAppError);

// The register refused or answered badly. StatusCode is the HTTP status, or 0
// when the register answered with success but without the expected token or
// identifier.
class EBdoApiError : public EBdoError {
public:
  explicit EBdoApiError(QString message) : EBdoError(std::move(message)) {}
  EBdoApiError(int statusCode, QString message) : EBdoError(std::move(message)), FStatusCode(statusCode) {}
  static EBdoApiError CreateStatus(int statusCode, const QString& message) {
    return EBdoApiError(statusCode, message);
  }
  int StatusCode() const noexcept { return FStatusCode; }
  const char* ClassName() const noexcept override { return "EBdoApiError"; }

private:
  int FStatusCode = 0;
};

// An answer that should have been a list page and is none; the page readers
// stop a list there and mark it malformed.
class EBdoMalformedPage : public EBdoApiError {
public:
  explicit EBdoMalformedPage(QString message) : EBdoApiError(0, std::move(message)) {}
  const char* ClassName() const noexcept override { return "EBdoMalformedPage"; }
};

// "<operation>: BDO zwróciło odpowiedź w nieoczekiwanym formacie."; without
// an operation the sentence alone.
QString BdoUnexpectedFormatText(const QString& operation);

// The register cannot be reached (network or encrypted-connection failure).
// MayHaveBeenDelivered is set when the exchange failed after the request began
// to go out, so the register may have received and carried it out.
class EBdoConnectionError : public EBdoError {
public:
  explicit EBdoConnectionError(QString message, bool mayHaveBeenDelivered = false)
      : EBdoError(std::move(message)), FMayHaveBeenDelivered(mayHaveBeenDelivered) {}
  bool MayHaveBeenDelivered() const noexcept { return FMayHaveBeenDelivered; }
  const char* ClassName() const noexcept override { return "EBdoConnectionError"; }

private:
  bool FMayHaveBeenDelivered = false;
};

// ---------------------------------------------------------------------------
// Codes and names

QString CardStatusCode(TBdoCardStatus status);
QString CardStatusName(TBdoCardStatus status);
TBdoCardStatus CardStatusFromCode(const QString& code);

QString CardRoleName(TBdoCardRole role);
QString CardRolePath(TBdoCardRole role);

QString KpoActionCaption(TBdoKpoAction action);
QString TransportKindName(TBdoTransportKind kind);
QString WithdrawReasonName(TBdoWithdrawReason reason);
QString RejectReasonName(TBdoRejectReason reason);

QString KeoActivityCode(TBdoKeoActivity activity);
// The card's member of the activity's flag ("IsWasteGenerating").
const char* KeoActivityMember(TBdoKeoActivity activity);
QString KeoActivityName(TBdoKeoActivity activity);

QString TransferWayCode(TBdoTransferWay way);
QString TransferWayName(TBdoTransferWay way);
TBdoTransferWay TransferWayFromCode(const QString& code);

QString CollectionWayCode(TBdoCollectionWay way);
QString CollectionWayName(TBdoCollectionWay way);
TBdoCollectionWay CollectionWayFromCode(const QString& code);

QString TreatmentKindName(TBdoTreatmentKind kind);
bool IsRecoveryTreatment(TBdoTreatmentKind kind);

// The stored number: 1 for production, 2 for test.
int BdoEnvironmentCode(TBdoEnvironment environment);
TBdoEnvironment BdoEnvironmentFromCode(int code);
// The caption of the settings window's choice, with the host of the
// installation settings in parentheses.
QString BdoEnvironmentCaption(TBdoEnvironment environment);

// ---------------------------------------------------------------------------
// Identifiers and settings

QString NormalizeBdoId(const QString& id);
bool IsBdoGuid(const QString& id);
TBdoSettings NormalizeBdoSettings(const TBdoSettings& settings);

// ---------------------------------------------------------------------------
// Masses

// The rounding of RoundHalfEven (ties to even on the value as written) for up
// to 9 decimal places, with a quick path for values plainly away from a tie:
// passes over many masses round each one.
double RoundDecimal(double value, int decimals);
// Rounded to 4 decimal places, ties to even; below 0.00005 in magnitude is 0.
double RoundBdoMass(double mass);
// A mass not known stays not known.
std::optional<double> RoundBdoMass(const std::optional<double>& mass);
// "0.0000" with the decimal comma, " Mg" appended when asked.
QString FormatBdoMass(double mass, bool withUnit);
double KgToMg(double kg);

// ---------------------------------------------------------------------------
// Waste codes

QString WasteCodeDigits(const QString& code);
QString WasteCodeDigits(const TBdoWasteCode& entry);
QString WasteCodeText(const TBdoWasteCode& entry);
bool IsSelectableWasteCode(const TBdoWasteCode& entry);
int WasteCodeCount(const QList<TBdoWasteCode>& list);
int IndexOfWasteCodeId(const QList<TBdoWasteCode>& list, int id);
int IndexOfWasteCode(const QList<TBdoWasteCode>& list, const QString& text);
QList<TBdoWasteCode> FilterWasteCodes(const QList<TBdoWasteCode>& list, const QString& text);

// ---------------------------------------------------------------------------
// Card helpers

void NewKpo(TBdoKpo& kpo, TBdoCardRole role);
bool IsNewKpo(const TBdoKpo& kpo);
TBdoKpo NormalizeKpo(const TBdoKpo& kpo);
// Trimmed, each pair of blanks made one in one pass from the left, a-z upper-cased.
QString NormalizeVehicleRegNumber(const QString& number);

// The normalisation shared by transfer cards of both kinds, on the fields of
// the same names: the receiver's and carrier's ids (the sender's stay as they
// are), the masses, the trimmed texts, and the description of another means
// of transport, which counts only while its box is ticked. The vehicle
// number keeps its case and a description beside a flag that is off stays:
// what the register holds goes back as it was, and an editor normalises what
// the user typed (NormalizeVehicleRegNumber) and clears a description only
// where the user takes its flag off.
template <typename TCard> void NormalizeCardFields(TCard& card) {
  card.CarrierCompanyId = NormalizeBdoId(card.CarrierCompanyId);
  card.ReceiverCompanyId = NormalizeBdoId(card.ReceiverCompanyId);
  card.ReceiverEupId = NormalizeBdoId(card.ReceiverEupId);
  card.VehicleRegNumber = TrimText(card.VehicleRegNumber);
  card.WasteMass = RoundBdoMass(card.WasteMass);
  card.CorrectedWasteMass = RoundBdoMass(card.CorrectedWasteMass);
  card.AdditionalInfo = TrimText(card.AdditionalInfo);
  card.OtherTransportDescription =
      card.TransportKinds.Contains(btkOther) ? TrimText(card.OtherTransportDescription) : QString();
  card.WasteCodeExtendedDescription = TrimText(card.WasteCodeExtendedDescription);
  card.HazardousWasteReclassificationDescription = TrimText(card.HazardousWasteReclassificationDescription);
}

void NewKeo(TBdoKeo& keo, int year);
bool IsNewKeo(const TBdoKeo& keo);
bool IsNewKeoGenerated(const TBdoKeoGenerated& entry);
bool IsNewKeoExcavated(const TBdoKeoExcavated& entry);
QString KeoActivitiesText(const TBdoKeo& keo);
// None when either mass is not known.
std::optional<double> KeoGeneratedTotalMass(const TBdoKeoGenerated& entry);

// ---------------------------------------------------------------------------
// Card checks and life cycle

// The outcome of a card check: the editor field to focus and the message
// (empty when the card passed).
struct TBdoValidationResult {
  TBdoKpoField Field = bkfNone;
  QString Message;
  bool IsError() const { return !Message.isEmpty(); }
  static TBdoValidationResult Ok() { return {}; }
  static TBdoValidationResult Make(TBdoKpoField field, const QString& message) { return {field, message}; }
};

// The actions the company may take on a card with its role and the card's status.
TBdoKpoActions AllowedCardActions(TBdoCardRole role, TBdoCardStatus status);
TBdoKpoActions KpoAllowedActions(const TBdoKpo& kpo);

// The longest vehicle number and additional information a card may carry.
inline constexpr int BdoVehicleRegNumberMaxLength = 20;
inline constexpr int BdoAdditionalInfoMaxLength = 1000;

// approved is false for a planned card, true for an approved one.
TBdoValidationResult ValidateKpo(const TBdoKpo& kpo, bool approved);
// The carrier's confirmation: the real start of transport and the means of transport.
TBdoValidationResult ValidateKpoCarrier(const TBdoKpo& kpo);
// The revision of a rejected card: waste code, mass and descriptions.
TBdoValidationResult ValidateKpoRevise(const TBdoKpo& kpo);
TBdoValidationResult ValidateConfirmReceive(double mass);
TBdoValidationResult ValidateRejection(const TBdoRejection& rejection);

QString ValidateKeo(const TBdoKeo& keo);
QString ValidateKeoGenerated(const TBdoKeoGenerated& entry);
QString ValidateKeoExcavated(const TBdoKeoExcavated& entry);
QString ValidateKeoForwarded(const TBdoKeoForwarded& entry);
QString ValidateKeoCollected(const TBdoKeoCollected& entry);
// Entries that cross the border need the foreign party, which only the
// register's own portal takes: the refusals that send the user there.
QString BdoExportRefusal();
QString BdoImportRefusal();
QString ValidateKeoTreated(const TBdoKeoTreated& entry);

bool ProcessMatchesTreatment(TBdoTreatmentKind kind, const QString& processText);
// The check of a treated entry, shared by both kinds of record cards.
QString CheckTreatedEntry(const std::optional<double>& wasteMass, const QDateTime& treatedDate,
                          int wasteProcessId, TBdoTreatmentKind kind, const QString& processText,
                          const std::optional<double>& pcbContent);

QString ValidateBdoSettings(const TBdoSettings& settings);
bool IsBdoSettingsComplete(const TBdoSettings& settings);

// The lines shared by the checks of transfer cards of both kinds (waste and
// municipal waste), each on normalised values; each gives Ok when it passes.
TBdoValidationResult CheckCardParties(const QString& receiverCompanyId, const QString& receiverEupId,
                                      const QString& carrierCompanyId);
TBdoValidationResult CheckCardWasteCode(int wasteCodeId);
TBdoValidationResult CheckCardMass(double mass);
// The start of transport (real when approved, planned otherwise), the means of
// transport and the description of another means. The means are checked only
// where kindsSent (a new card's plan): the register keeps none and reads none
// back, and no update body names them.
TBdoValidationResult CheckCardTransport(bool approved, const QDateTime& plannedTransportTime,
                                        const QDateTime& realTransportTime, TBdoTransportKinds transportKinds,
                                        const QString& otherTransportDescription, bool kindsSent);
TBdoValidationResult CheckCardVehicle(const QString& vehicleRegNumber);
TBdoValidationResult CheckCardWasteDescriptions(bool wasteCodeExtended, const QString& extendedDescription,
                                                bool reclassification,
                                                const QString& reclassificationDescription);
TBdoValidationResult CheckCardAdditionalInfo(const QString& additionalInfo);
// The revision of a rejected transfer card of either kind.
TBdoValidationResult CheckCardRevision(int wasteCodeId, double mass, bool wasteCodeExtended,
                                       const QString& extendedDescription, bool reclassification,
                                       const QString& reclassificationDescription);
