/*
 * Holds the rules of the annual waste report that need no network: translating statuses, checking
 * a report, splitting PKD text and summing record cards into report lines.
 * TBdoReportBuilder::Lines makes the lines, and ValidateAnnualReport checks them with the rest of
 * the report before it is sent. Waste codes are compared by their digits, and masses are rounded
 * with RoundBdoMass before they are compared with zero.
 */
#include "uBdoReport.h"

#include "uAppText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Both tables are indexed by the value of TBdoReportStatus, so their order and StatusCount have to
// change together with the enum. The empty first code belongs to brsUnknown.
const char16_t* const StatusCodes[] = {u"",          u"Draft",    u"InProgress",    u"Submitted",
                                       u"Confirmed", u"Rejected", u"ForCorrection", u"Corrected"};
const char16_t* const StatusNames[] = {u"Nieznany",     u"Wersja robocza", u"W trakcie",  u"Złożone",
                                       u"Potwierdzone", u"Odrzucone",      u"Do korekty", u"Skorygowane"};
constexpr int StatusCount = 8;

// The cast turns a negative value into a very large one, so one comparison covers both ends of the
// range.
bool ValidStatus(TBdoReportStatus status) {
  return static_cast<unsigned>(status) < static_cast<unsigned>(StatusCount);
}

} // namespace

QString ReportStatusCode(TBdoReportStatus status) {
  return ValidStatus(status) ? QString::fromUtf16(StatusCodes[status]) : QString();
}

// The search ignores case and surrounding space and starts after brsUnknown, whose code is empty.
// Empty or unfamiliar text falls through to brsUnknown.
TBdoReportStatus ReportStatusFromCode(const QString& text) {
  const QString wanted = TrimText(text);
  for (int i = brsDraft; i < StatusCount; ++i)
    if (wanted.compare(QStringView(StatusCodes[i]), Qt::CaseInsensitive) == 0)
      return static_cast<TBdoReportStatus>(i);
  return brsUnknown;
}

QString ReportStatusName(TBdoReportStatus status) {
  return ValidStatus(status) ? QString::fromUtf16(StatusNames[status]) : QString();
}

bool ReportStatusEditable(TBdoReportStatus status) {
  return status == brsDraft || status == brsInProgress || status == brsForCorrection;
}

QString WasteStreamName(TBdoWasteStream stream) {
  switch (stream) {
  case bwsOther: return QStringLiteral("Pozostałe odpady");
  case bwsMunicipalGroup20: return QStringLiteral("Odpady komunalne (grupa 20)");
  case bwsMunicipalOther: return QStringLiteral("Ze strumienia odpadów komunalnych, inne niż z grupy 20");
  }
  return {};
}

bool IsWasteGroup20(const QString& code) { return WasteCodeDigits(code).startsWith(QLatin1String("20")); }

// One code can have two lines, in and outside installations, so the flag is part of the key. The
// first match wins; -1 means none.
int IndexOfReportLine(const QList<TBdoReportLine>& lines, const QString& code, bool inInstallation) {
  const QString digits = WasteCodeDigits(code);
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].InInstallation == inInstallation && WasteCodeDigits(lines[i].WasteCode) == digits)
      return static_cast<int>(i);
  return -1;
}

// Rounds once, after the sum, so rounding steps do not add up over the lines.
double ReportLinesMass(const QList<TBdoReportLine>& lines, bool inInstallation) {
  double sum = 0;
  for (const TBdoReportLine& line : lines)
    if (line.InInstallation == inInstallation)
      sum += line.Mass;
  return RoundBdoMass(sum);
}

// Returns the message for the first problem found, or an empty text when the report may be
// written. TBdoReportApi::FillReport calls it before sending anything.
QString ValidateAnnualReport(const TBdoAnnualReport& report) {
  // The first year accepted is 2020; the default 0 is refused here too.
  if (report.Year <= 2019)
    return QStringLiteral("Wybierz rok sprawozdania.");
  if (NormalizeBdoId(report.EupId).isEmpty())
    return QStringLiteral("Wybierz miejsce prowadzenia działalności w ustawieniach BDO.");
  if (report.PkdSymbols.isEmpty())
    return QStringLiteral("Podaj kod PKD działalności, w której wytwarzane są odpady (np. 47.11.Z).");
  if (report.LinearFacilities && TrimText(report.CommuneTeryt).isEmpty())
    return QStringLiteral("Podaj gminę (kod TERYT), na terenie której wytworzono odpady w wyniku "
                          "usług / obiektów liniowych.");
  if (report.Lines.isEmpty())
    return QStringLiteral("Brak wytworzonych odpadów w kartach ewidencji roku - uzupełnij wpisy "
                          "„Wytworzone” w kartach ewidencji.");
  for (const TBdoReportLine& line : report.Lines) {
    if (line.WasteCodeId <= 0)
      return QStringLiteral("Nieznany kod odpadu %1 - pobierz katalog odpadów z BDO (ustawienia "
                            "BDO).")
          .arg(line.WasteCode);
    // The mass is rounded before the test, so a tiny positive mass that would be written as 0 is
    // refused as well.
    if (RoundBdoMass(line.Mass) <= 0)
      return QStringLiteral("Masa odpadu %1 musi być większa od zera.").arg(line.WasteCode);
    // A flag without its text would file the waste without its kind.
    if (line.WasteCodeExtended && TrimText(line.WasteCodeExtendedDescription).isEmpty())
      return QStringLiteral("Podaj rodzaj odpadu „ex” dla kodu %1 w karcie ewidencji w BDO.")
          .arg(line.WasteCode);
    if (line.HazardousWasteReclassification &&
        TrimText(line.HazardousWasteReclassificationDescription).isEmpty())
      return QStringLiteral(
                 "Podaj rodzaj odpadu po zmianie statusu odpadów niebezpiecznych dla kodu %1 w karcie "
                 "ewidencji w BDO.")
          .arg(line.WasteCode);
  }
  return {};
}

// Keeps the order of first appearance and drops repeats after upper-casing: "47.11.z,
// 47.11.Z;10.71.Z" gives 47.11.Z and 10.71.Z.
QStringList SplitPkdSymbols(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,; \\r\\n\\t]"));
  QStringList symbols;
  QSet<QString> seen;
  for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
    const QString symbol = UpperAZ(TrimText(part));
    if (symbol.isEmpty() || seen.contains(symbol))
      continue;
    seen.insert(symbol);
    symbols.append(symbol);
  }
  return symbols;
}

// The comma and space are both separators of SplitPkdSymbols, so this text can be split back into
// the same symbols.
QString PkdSymbolsText(const TBdoAnnualReport& report) {
  return report.PkdSymbols.join(QStringLiteral(", "));
}

QList<TBdoReportLine> TBdoReportBuilder::Lines(const QList<TBdoKeoWithEntries>& cards) {
  QList<TBdoReportLine> lines;
  // Lines found by the digits of their code, one index per flag; the first
  // line of a code and flag is the one IndexOfReportLine would find.
  QHash<QString, qsizetype> index[2];

  for (const TBdoKeoWithEntries& item : cards) {
    const TBdoKeo& card = item.Card;
    // A card without any activity is kept, since nothing says it is not generating; one that lists
    // only other activities is left out.
    if (!card.Activities.IsEmpty() && !card.Activities.Contains(bkeGenerating))
      continue;
    const QString digits = WasteCodeDigits(card.WasteCode);
    // Adds one mass to the line of this code and flag, creating the line on first use. Masses of
    // 1.5 and 0.25 in installations under one code give a single line of 1.75.
    const auto add = [&](double mass, bool inInstallation) {
      if (RoundBdoMass(mass) <= 0)
        return;
      QHash<QString, qsizetype>& found = index[inInstallation ? 1 : 0];
      auto it = found.constFind(digits);
      // A position is kept, not a reference, because appending to the list may move its elements.
      qsizetype at;
      if (it != found.constEnd()) {
        at = *it;
      } else {
        TBdoReportLine line;
        line.WasteCodeId = card.WasteCodeId;
        line.WasteCode = card.WasteCode;
        line.WasteCodeDescription = card.WasteCodeDescription;
        line.InInstallation = inInstallation;
        // The stream follows from the code alone, so bwsMunicipalOther is not chosen here.
        line.Stream = IsWasteGroup20(card.WasteCode) ? bwsMunicipalGroup20 : bwsOther;
        line.WasteCodeExtended = card.WasteCodeExtended;
        line.WasteCodeExtendedDescription = card.WasteCodeExtendedDescription;
        line.HazardousWasteReclassification = card.HazardousWasteReclassification;
        line.HazardousWasteReclassificationDescription = card.HazardousWasteReclassificationDescription;
        at = lines.size();
        lines.append(line);
        found.insert(digits, at);
      }
      lines[at].Mass = RoundBdoMass(lines[at].Mass + mass);
    };
    for (const TBdoKeoGenerated& entry : item.Generated) {
      // One entry can feed two lines; a missing mass counts as 0 and adds nothing.
      add(entry.MassInstallation.value_or(0), true);
      add(entry.MassExcludingInstallation.value_or(0), false);
    }
  }

  // Sorting changes the positions held in the index, so it has to come after the last addition.
  // Within one code the line in installations comes first.
  std::stable_sort(lines.begin(), lines.end(), [](const TBdoReportLine& a, const TBdoReportLine& b) {
    const int order = QString::compare(a.WasteCode, b.WasteCode, Qt::CaseSensitive);
    if (order != 0)
      return order < 0;
    return a.InInstallation && !b.InInstallation;
  });
  return lines;
}
