/*
 * Checks the in-memory side of the yearly BDO waste report, with no database or server involved.
 * Waste cards with generated masses go through the builder, which turns them into report lines; a
 * hand-made valid report is spoiled in one way after another and passed to the validator. The
 * remaining checks cover the small conversions around these two: status codes, PKD symbols and
 * waste group 20. Polish messages are compared word for word, so changing a text in the unit means
 * changing it here too.
 */
#include "uBdoReport.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// Each pair in masses becomes one generated entry: the first number is the mass inside the
// installation, the second the mass outside it.
TBdoKeoWithEntries Card(int codeId, const char* code, TBdoKeoActivities activities,
                        QList<std::pair<double, double>> masses) {
  TBdoKeoWithEntries item;
  item.Card.WasteCodeId = codeId;
  item.Card.WasteCode = QString::fromLatin1(code);
  item.Card.WasteCodeDescription = QStringLiteral("Opis %1").arg(QString::fromLatin1(code));
  item.Card.Activities = activities;
  for (const auto& [inside, outside] : masses) {
    TBdoKeoGenerated entry;
    entry.MassInstallation = inside;
    entry.MassExcludingInstallation = outside;
    item.Generated.append(entry);
  }
  return item;
}

// A report that passes validation as it stands, so a message in a test can come only from what
// that test changed. The single line needs a code id, a code and a mass above zero.
TBdoAnnualReport ValidReport() {
  TBdoAnnualReport r;
  r.Year = 2024;
  r.EupId = QStringLiteral("{EUP}");
  r.PkdSymbols = {QStringLiteral("47.11.Z")};
  TBdoReportLine line;
  line.WasteCodeId = 3;
  line.WasteCode = QStringLiteral("15 01 02");
  line.Mass = 1;
  r.Lines = {line};
  return r;
}

} // namespace

TEST(BdoReport, StatusesStreamsAndPkdTexts) {
  const struct {
    TBdoReportStatus Status;
    const char16_t* Code;
    const char16_t* Name;
    bool Editable;
  } statuses[] = {
      {brsUnknown, u"", u"Nieznany", false},
      {brsDraft, u"Draft", u"Wersja robocza", true},
      {brsInProgress, u"InProgress", u"W trakcie", true},
      {brsSubmitted, u"Submitted", u"Złożone", false},
      {brsConfirmed, u"Confirmed", u"Potwierdzone", false},
      {brsRejected, u"Rejected", u"Odrzucone", false},
      {brsForCorrection, u"ForCorrection", u"Do korekty", true},
      {brsCorrected, u"Corrected", u"Skorygowane", false},
  };
  // Code and status must convert both ways, so brsUnknown pairs with the empty code and an empty
  // text reads back as brsUnknown.
  for (const auto& c : statuses) {
    EXPECT_EQ(ReportStatusCode(c.Status), QString::fromUtf16(c.Code));
    EXPECT_EQ(ReportStatusName(c.Status), QString::fromUtf16(c.Name));
    EXPECT_EQ(ReportStatusEditable(c.Status), c.Editable);
    EXPECT_EQ(ReportStatusFromCode(QString::fromUtf16(c.Code)), c.Status);
  }
  // Reading a code trims blanks and ignores case; a code outside the table gives brsUnknown
  // instead of an error.
  EXPECT_EQ(ReportStatusFromCode(QStringLiteral("  submitted ")), brsSubmitted);
  EXPECT_EQ(ReportStatusFromCode(QStringLiteral("Archived")), brsUnknown);
  EXPECT_EQ(WasteStreamName(bwsMunicipalOther),
            QStringLiteral("Ze strumienia odpadów komunalnych, inne niż z grupy 20"));
  EXPECT_EQ(WasteStreamName(bwsOther), QStringLiteral("Pozostałe odpady"));

  // Semicolons, commas and white space all separate symbols. 47.11.z is raised to 47.11.Z first,
  // so the later 47.11.Z is a duplicate and is dropped, leaving two symbols in order of
  // appearance.
  EXPECT_EQ(SplitPkdSymbols(QStringLiteral(" 47.11.z; 56.10.A ,\r\n47.11.Z\t")),
            (QStringList{QStringLiteral("47.11.Z"), QStringLiteral("56.10.A")}));
  EXPECT_TRUE(SplitPkdSymbols(QStringLiteral(" ;, ")).isEmpty());
  TBdoAnnualReport report;
  report.PkdSymbols = SplitPkdSymbols(QStringLiteral("47.11.Z 56.10.A"));
  EXPECT_EQ(PkdSymbolsText(report), QStringLiteral("47.11.Z, 56.10.A"));

  EXPECT_TRUE(IsWasteGroup20(QStringLiteral("20 03 01")));
  EXPECT_FALSE(IsWasteGroup20(QStringLiteral("15 01 02")));
  // Blanks are skipped before the group is read: "2 0 01 01*" starts with the digits 20, while "02
  // 01 01" starts with 02.
  EXPECT_TRUE(IsWasteGroup20(QStringLiteral("2 0 01 01*")));
  EXPECT_FALSE(IsWasteGroup20(QStringLiteral("02 01 01")));
}

TEST(BdoReport, ReportCheckStopsAtTheFirstFailure) {
  // Several cases break two things at once; the message expected is that of the earlier check,
  // which pins the order. An empty message means the report is valid.
  const struct {
    void (*Spoil)(TBdoAnnualReport&);
    const char16_t* Message;
  } cases[] = {
      {[](TBdoAnnualReport& r) { r.Year = 2019; }, u"Wybierz rok sprawozdania."},
      {[](TBdoAnnualReport& r) {
         // Braces around nothing count as no place, and this is reported before the missing PKD.
         r.EupId = QStringLiteral(" {} ");
         r.PkdSymbols.clear();
       },
       u"Wybierz miejsce prowadzenia działalności w ustawieniach BDO."},
      {[](TBdoAnnualReport& r) { r.PkdSymbols.clear(); },
       u"Podaj kod PKD działalności, w której wytwarzane są odpady (np. 47.11.Z)."},
      {[](TBdoAnnualReport& r) {
         // The commune is required only with LinearFacilities set, and it is asked for before the
         // lines are looked at.
         r.LinearFacilities = true;
         r.CommuneTeryt = QStringLiteral("  ");
         r.Lines.clear();
       },
       u"Podaj gminę (kod TERYT), na terenie której wytworzono odpady w wyniku usług / obiektów "
       u"liniowych."},
      {[](TBdoAnnualReport& r) { r.Lines.clear(); },
       u"Brak wytworzonych odpadów w kartach ewidencji roku - uzupełnij wpisy „Wytworzone” w "
       u"kartach ewidencji."},
      {[](TBdoAnnualReport& r) {
         // The line has neither a code id nor a mass; the unknown code is reported first.
         TBdoReportLine bad;
         bad.WasteCode = QStringLiteral("99 99 99");
         bad.Mass = 0;
         r.Lines.append(bad);
       },
       u"Nieznany kod odpadu 99 99 99 - pobierz katalog odpadów z BDO (ustawienia BDO)."},
      {[](TBdoAnnualReport& r) {
         // 0.00004 is above zero yet too small to count as a mass. The empty line added after it
         // would fail too, but lines are checked in order.
         r.Lines[0].Mass = 0.00004;
         r.Lines.append(TBdoReportLine());
       },
       u"Masa odpadu 15 01 02 musi być większa od zera."},
      {[](TBdoAnnualReport& r) {
         r.Lines[0].WasteCodeExtended = true;
         r.Lines[0].WasteCodeExtendedDescription = QStringLiteral(" ");
       },
       u"Podaj rodzaj odpadu „ex” dla kodu 15 01 02 w karcie ewidencji w BDO."},
      {[](TBdoAnnualReport& r) {
         // A description in the "ex" field does not stand in for the reclassification one, and
         // without its own flag it raises no message.
         r.Lines[0].HazardousWasteReclassification = true;
         r.Lines[0].WasteCodeExtendedDescription = QStringLiteral("bez flagi");
       },
       u"Podaj rodzaj odpadu po zmianie statusu odpadów niebezpiecznych dla kodu 15 01 02 w karcie ewidencji "
       u"w BDO."},
      {[](TBdoAnnualReport& r) {
         r.Lines[0].WasteCodeExtended = true;
         r.Lines[0].WasteCodeExtendedDescription = QStringLiteral("Folia");
         r.Lines[0].HazardousWasteReclassification = true;
         r.Lines[0].HazardousWasteReclassificationDescription = QStringLiteral("Po oczyszczeniu");
       },
       u""},
      {[](TBdoAnnualReport& r) {
         r.LinearFacilities = true;
         r.CommuneTeryt = QStringLiteral("1465011");
       },
       u""},
      {[](TBdoAnnualReport& r) { r.Year = 2020; }, u""},
  };
  for (const auto& c : cases) {
    // A fresh report for each case keeps one spoiling from leaking into the next.
    TBdoAnnualReport report = ValidReport();
    c.Spoil(report);
    EXPECT_EQ(ValidateAnnualReport(report), QString::fromUtf16(c.Message));
  }
}

TEST(BdoReport, BuilderMergesByDigitsAndSortsByCodeThenInstallation) {
  // Card 17 is only collecting, so it gives no lines, while card 15 has no activities and still
  // counts. The last card has no mass that counts: zeros, a negative and 0.00004.
  QList<TBdoKeoWithEntries> cards = {
      Card(20, "20 03 01", {bkeGenerating}, {{2, 3}}),
      Card(15, "15 01 02", {}, {{1.5, 0}, {0.25, 0.75}}),
      Card(16, "150102", {bkeGenerating, bkeSalvage}, {{0.00005, 1}}),
      Card(17, "17 01 01", {bkeCollecting}, {{9, 9}}),
      Card(0, "16 01 03", {bkeGenerating}, {{0, 0}, {-1, 0.00004}}),
  };
  cards[1].Card.WasteCodeExtended = true;
  cards[1].Card.WasteCodeExtendedDescription = QStringLiteral("ex");
  cards[2].Card.HazardousWasteReclassification = true;
  // For 15 01 02 the inside mass is 1.5 + 0.25 = 1.75, with the 0.00005 of card 16 lost in
  // rounding; the outside mass is 0.75 + 1 = 1.75.
  const QList<TBdoReportLine> lines = TBdoReportBuilder::Lines(cards);
  ASSERT_EQ(lines.size(), 4);
  const struct {
    const char* Code;
    int CodeId;
    bool Inside;
    double Mass;
    TBdoWasteStream Stream;
  } expected[] = {
      {"15 01 02", 15, true, 1.75, bwsOther},
      {"15 01 02", 15, false, 1.75, bwsOther},
      {"20 03 01", 20, true, 2, bwsMunicipalGroup20},
      {"20 03 01", 20, false, 3, bwsMunicipalGroup20},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].WasteCode, QString::fromLatin1(expected[i].Code)) << i;
    EXPECT_EQ(lines[i].WasteCodeId, expected[i].CodeId) << i;
    EXPECT_EQ(lines[i].InInstallation, expected[i].Inside) << i;
    EXPECT_EQ(lines[i].Mass, expected[i].Mass) << i;
    EXPECT_EQ(lines[i].Stream, expected[i].Stream) << i;
    EXPECT_EQ(lines[i].DryMass, 0);
  }
  // The texts and "ex" data come from the first card of the code.
  EXPECT_EQ(lines[1].WasteCodeDescription, QStringLiteral("Opis 15 01 02"));
  EXPECT_TRUE(lines[1].WasteCodeExtended);
  EXPECT_EQ(lines[1].WasteCodeExtendedDescription, QStringLiteral("ex"));
  EXPECT_FALSE(lines[1].HazardousWasteReclassification);
  // Inside 1.75 + 2, outside 1.75 + 3.
  EXPECT_EQ(ReportLinesMass(lines, true), 3.75);
  EXPECT_EQ(ReportLinesMass(lines, false), 4.75);
  // The search compares digits, so "200301" finds "20 03 01".
  EXPECT_EQ(IndexOfReportLine(lines, QStringLiteral("200301"), false), 3);
  EXPECT_EQ(IndexOfReportLine(lines, QStringLiteral("16 01 03"), true), -1);

  // One entry with mass in the installation only gives one line.
  const QList<TBdoReportLine> single =
      TBdoReportBuilder::Lines({Card(1, "15 01 01", {bkeGenerating}, {{1.5, 0}})});
  ASSERT_EQ(single.size(), 1);
  EXPECT_TRUE(single[0].InInstallation);

  // Lines of the same digits under different texts sort by text (ordinal),
  // so a blank before the digits comes first.
  const QList<TBdoReportLine> texts =
      TBdoReportBuilder::Lines({Card(2, "150102", {}, {{1, 0}}), Card(2, "15 01 02", {}, {{0, 1}}),
                                Card(3, "15 01 01*", {}, {{1, 0}})});
  ASSERT_EQ(texts.size(), 3);
  EXPECT_EQ(texts[0].WasteCode, QStringLiteral("15 01 01*"));
  EXPECT_EQ(texts[1].WasteCode, QStringLiteral("15 01 02"));
  // The text decides before the installation flag, so this outside line precedes the inside one.
  // Each line took its text from the card that gave it mass.
  EXPECT_FALSE(texts[1].InInstallation);
  EXPECT_EQ(texts[2].WasteCode, QStringLiteral("150102"));
}

} // namespace WASTRIX_TEST_UNIT
