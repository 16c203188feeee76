#pragma once
// The annual report on generated waste and the register's report lists: the
// report statuses with their register words and Polish names, the waste
// streams of section XI, the check of a report before it is written, the PKD
// text functions, and the builder of the section XI lines from the year's
// waste record cards with their "generated" entries. Nothing here raises.

#include "uBdo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

enum TBdoReportStatus {
  brsUnknown,
  brsDraft,
  brsInProgress,
  brsSubmitted,
  brsConfirmed,
  brsRejected,
  brsForCorrection,
  brsCorrected
};

enum TBdoWasteStream { bwsOther, bwsMunicipalGroup20, bwsMunicipalOther };

// One line of section XI; masses in Mg.
struct TBdoReportLine {
  int WasteCodeId = 0;
  QString WasteCode;
  QString WasteCodeDescription;
  bool InInstallation = false; // else outside installations
  double Mass = 0;
  double DryMass = 0; // dry mass of municipal waste; 0 = not given
  TBdoWasteStream Stream = bwsOther;
  bool WasteCodeExtended = false;
  QString WasteCodeExtendedDescription;
  bool HazardousWasteReclassification = false;
  QString HazardousWasteReclassificationDescription;
};

// What is written to the report.
struct TBdoAnnualReport {
  int Year = 0;
  QString EupId;
  QString EupName;
  QStringList PkdSymbols;
  bool LinearFacilities = false; // waste from services or linear facilities
  QString CommuneTeryt;          // commune for linear facilities
  QString BusinessEmail;
  QString BusinessPhone;
  QList<TBdoReportLine> Lines;
};

// One report of the register's list, or the open report's header.
struct TBdoReportInfo {
  QString ReportId;
  QString BusinessId;
  int Year = 0;
  TBdoReportStatus Status = brsUnknown;
  QString StatusText; // the register's own status name
  QString OfficeName; // the marshal office addressed
  QDateTime SubmittedAt;
  QString TypeName;
};

// A marshal office.
struct TBdoOffice {
  QString Id;
  QString Name;
  QString Address;
  QString Department;
};

// A row of the register's PKD dictionary.
struct TBdoPkd {
  int Id = 0;
  QString Symbol;
  QString Description;
};

// A record card with its "generated" entries.
struct TBdoKeoWithEntries {
  TBdoKeo Card;
  QList<TBdoKeoGenerated> Generated;
};

QString ReportStatusCode(TBdoReportStatus status);
TBdoReportStatus ReportStatusFromCode(const QString& text);
QString ReportStatusName(TBdoReportStatus status);
bool ReportStatusEditable(TBdoReportStatus status);
QString WasteStreamName(TBdoWasteStream stream);

bool IsWasteGroup20(const QString& code);
int IndexOfReportLine(const QList<TBdoReportLine>& lines, const QString& code, bool inInstallation);
double ReportLinesMass(const QList<TBdoReportLine>& lines, bool inInstallation);
QString ValidateAnnualReport(const TBdoAnnualReport& report);
QStringList SplitPkdSymbols(const QString& text);
QString PkdSymbolsText(const TBdoAnnualReport& report);

// The section XI lines: waste generated in the year, by waste code, in and
// outside installations.
class TBdoReportBuilder {
public:
  static QList<TBdoReportLine> Lines(const QList<TBdoKeoWithEntries>& cards);
};
