#pragma once
// The municipal side of the register: the municipal waste transfer card
// (KPOK) with its filter, the TERYT commune, the municipal waste record card
// (KEOK) with its four kinds of entries, their codes and Polish names, the
// normalisation of a KPOK and the checks that run before a KPOK, a KEOK or a
// KEOK entry is written. Nothing here raises: checks return their result.

#include "uBdo.h"

#include <QDateTime>
#include <QString>

enum TBdoKpokSubtype { bksReceive, bksTransfer };

// A municipal waste transfer card.
struct TBdoKpok {
  QString KpokId; // empty while the card is not in the register
  TBdoCardRole Role = bcrSender;
  TBdoKpokSubtype Subtype = bksReceive;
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
  QString CommuneId; // TERYT identifier of the commune the waste was collected from
  QString CommuneName;
  QString CommuneArea;
  int WasteCodeId = 0;
  QString WasteCode;
  QString WasteCodeDescription;
  double WasteMass = 0;                     // entered on the card for the transfer subtype
  std::optional<double> CorrectedWasteMass; // none when the read did not carry it
  QDateTime PlannedTransportTime;
  QDateTime RealTransportTime;
  QDateTime ReceiptEndingTime; // end of the collection of the waste
  QString VehicleRegNumber;
  TBdoTransportKinds TransportKinds;
  QString OtherTransportDescription;
  QString AdditionalInfo;
  bool WasteCodeExtended = false;
  QString WasteCodeExtendedDescription;
  bool HazardousWasteReclassification = false;
  QString HazardousWasteReclassificationDescription;
  QString Remarks;
  QDateTime ReceiveConfirmationTime;
  QDateTime LastModifiedAt;
  TBdoUnread Unread;
};

// The KPOK list filter.
struct TBdoKpokFilter {
  TBdoKpokSubtype Subtype = bksReceive;
  int Year = 0;              // 0 = all years
  TBdoCardStatuses Statuses; // empty = all
  QString CardNumber;
  QString WasteText;        // code or description
  QString CounterpartyName; // a name among the other parties of the card
  static TBdoKpokFilter ForYear(TBdoKpokSubtype subtype, int year);
};

// A TERYT commune.
struct TBdoCommune {
  QString Id;
  QString Name;
  QString Kind;
  QString District; // powiat
  QString Province; // województwo
  QString FullText;
  QString DisplayText() const;
};

enum TBdoKeokActivity { bkkReceive, bkkCollecting, bkkSalvage, bkkNeutralization };
using TBdoKeokActivities = TBdoSet<TBdoKeokActivity>;

// A municipal waste record card.
struct TBdoKeok {
  QString KeokId;
  int Year = 0;
  QString CardNumber;
  int WasteCodeId = 0;
  QString WasteCode;
  QString WasteCodeDescription;
  TBdoKeokActivities Activities;
  // At the beginning of the year; none when a read did not carry it.
  std::optional<double> InitialWasteMass = 0.0;
  QString CommuneId;
  QString CommuneName;
  bool WasteCodeExtended = false;
  QString WasteCodeExtendedDescription;
  bool HazardousWasteReclassification = false;
  QString HazardousWasteReclassificationDescription;
  bool CanBeDeleted = false;
  bool CanBeEdited = false;
  TBdoUnread Unread;
};

// bkrNotSelected: the register did not say the way.
enum TBdoKeokReceiveWay { bkrKpok, bkrKpo, bkrNotObligated, bkrNotSelected };

// bktNotSelected: the register did not say the way.
enum TBdoKeokTransferWay { bktKpok, bktKpo, bktNaturalPersons, bktOwnerExempt, bktAbroad, bktNotSelected };

// Waste collected from real-estate owners ("Odebrane odpady").
struct TBdoKeokCollected {
  QString Id;
  QString KeokId;
  QString KpokId; // the KPOK the entry is based on
  QString KpokCardNumber;
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime ReceiveDate;
  QString AdditionalInfo;
};

// Waste received ("Przyjęte odpady").
struct TBdoKeokReceived {
  QString Id;
  QString KeokId;
  TBdoKeokReceiveWay Way = bkrKpok;
  QString CardId; // the KPOK or KPO identifier
  QString CardNumber;
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime ReceiveDate;
  QString InstallationName;
  QString AdditionalInfo;
};

// Waste transferred ("Przekazane odpady").
struct TBdoKeokTransferred {
  QString Id;
  QString KeokId;
  TBdoKeokTransferWay Way = bktKpok;
  QString CardId;
  QString CardNumber;
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime TransferDate;
  QDateTime TransportDate;
  QString AdditionalInfo;
};

// Waste processed ("Przetwarzane odpady").
struct TBdoKeokProcessed {
  QString Id;
  QString KeokId;
  TBdoTreatmentKind Kind = btrRecycle;
  int WasteProcessId = 0;
  QString WasteProcessText;              // process code and name
  std::optional<double> WasteMass = 0.0; // none when a read did not carry it
  QDateTime ProcessedDate;
  QString InstallationName;
  std::optional<double> PcbContent; // percent; none when not known
};

QString KpokSubtypeCode(TBdoKpokSubtype subtype);
QString KpokSubtypePath(TBdoKpokSubtype subtype);
QString KpokSubtypeName(TBdoKpokSubtype subtype);
QString KpokSubtypeHint(TBdoKpokSubtype subtype);
TBdoKpokSubtype KpokSubtypeFromCode(const QString& code);
// The mass is entered on the card (transfer) rather than at the receipt.
bool KpokMassOnCard(TBdoKpokSubtype subtype);

TBdoKpok NewKpok(TBdoKpokSubtype subtype, TBdoCardRole role);
bool KpokIsNew(const TBdoKpok& kpok);
TBdoKpok NormalizeKpok(const TBdoKpok& kpok);
TBdoKpoActions KpokAllowedActions(const TBdoKpok& kpok);
TBdoKpo KpokToKpo(const TBdoKpok& kpok);

TBdoValidationResult ValidateKpok(const TBdoKpok& kpok, bool approved);
TBdoValidationResult ValidateKpokCarrier(const TBdoKpok& kpok);
TBdoValidationResult ValidateKpokRevise(const TBdoKpok& kpok);

QString KeokActivityName(TBdoKeokActivity activity);
// The card's member of the activity's flag ("IsWasteReceive").
const char* KeokActivityMember(TBdoKeokActivity activity);
QString KeokActivitiesText(const TBdoKeok& keok);
TBdoKeok NewKeok(int year);
bool KeokIsNew(const TBdoKeok& keok);

QString KeokReceiveWayCode(TBdoKeokReceiveWay way);
TBdoKeokReceiveWay KeokReceiveWayFromCode(const QString& code);
QString KeokReceiveWayName(TBdoKeokReceiveWay way);
QString KeokTransferWayName(TBdoKeokTransferWay way);
bool KeokReceiveWayNeedsCard(TBdoKeokReceiveWay way);
bool KeokTransferWayNeedsCard(TBdoKeokTransferWay way);
// The way of a transferred entry from the register's way text and card numbers.
TBdoKeokTransferWay KeokWayFromApi(const QString& wayText, const QString& kpokCardNumber,
                                   const QString& kpoCardNumber);

QString ValidateKeok(const TBdoKeok& keok);
QString ValidateKeokCollected(const TBdoKeokCollected& entry);
QString ValidateKeokReceived(const TBdoKeokReceived& entry);
QString ValidateKeokTransferred(const TBdoKeokTransferred& entry);
QString ValidateKeokProcessed(const TBdoKeokProcessed& entry);
