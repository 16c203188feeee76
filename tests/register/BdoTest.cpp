/*
 * Checks the value functions behind the register: rounding and writing masses, normalising
 * identifiers and cards, translating enumerations to codes and Polish captions, searching waste
 * codes, and the fields of pages, filters and exceptions. Several tests run a local table of
 * inputs and expected results through a function, then add single checks for values outside the
 * table. Each test builds its own records, so their order does not matter. The year of a new card
 * comes from the clock, which is why that test sets up a fake one before creating the card.
 * Floating-point results are compared exactly, because the rounding rule itself is under test.
 */
#include "BdoServerFixture.h"
#include "uAppFormat.h"
#include "uBdo.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace WASTRIX_TEST_UNIT {

TEST(Bdo, MassRoundingTiesToEvenAndNeverGivesNegativeZero) {
  struct Case {
    double Mass, Rounded;
  };
  const Case cases[] = {
      {-0.00001, 0},     {0.00004, 0},      {0.00005, 0},      {0.00006, 0.0001},
      {0.00015, 0.0002}, {0.00025, 0.0002}, {1.23456, 1.2346}, {-0.00015, -0.0002},
      {-0.00005, 0},     {2.00005, 2.0},    {2.00015, 2.0002}, {1234.5, 1234.5},
  };
  for (const Case& c : cases) {
    const double rounded = RoundBdoMass(c.Mass);
    EXPECT_EQ(rounded, c.Rounded) << c.Mass;
    // The comparison above treats -0.0 and 0.0 as equal, so the sign bit needs its own check. Rows
    // such as -0.00001 would otherwise pass with a negative zero.
    EXPECT_FALSE(rounded == 0 && std::signbit(rounded)) << c.Mass;
  }
  EXPECT_EQ(FormatBdoMass(1234.5, true), QStringLiteral("1234,5000 Mg"));
  // A negative mass that rounds to zero is written without a minus sign.
  EXPECT_EQ(FormatBdoMass(-0.00001, false), QStringLiteral("0,0000"));
  // Doubles of this size are about 2e-9 apart, so the literal is stored only near the tie. The
  // text must still end in the even 0002, with no separator between thousands.
  EXPECT_EQ(FormatBdoMass(12345678.00015, false), QStringLiteral("12345678,0002"));
  // Kilograms are divided by 1000 and then rounded like any other mass, so 1234.5 kg is exactly
  // 1.2345 Mg.
  EXPECT_EQ(KgToMg(1234.5), 1.2345);
  EXPECT_EQ(KgToMg(0.05), 0.0); // 0.00005 Mg is a tie and goes to 0
  EXPECT_EQ(KgToMg(0.15), 0.0002);
}

// RoundHalfEven serves as the reference for RoundDecimal. Change either one and this sweep tells
// whether they still agree.
TEST(Bdo, QuickDecimalRoundingAgreesWithTheWrittenValueRounding) {
  // Values written with one digit more than kept (every fifth one a tie), and
  // their binary neighbours, at several scales and both signs.
  for (int decimals : {0, 2, 3, 4, 6}) {
    // One decimal place finer than the rounding: with 2 decimals the step is 0.001, so k = 2665
    // contributes 2.665, a tie between 2.66 and 2.67.
    const double step = std::pow(10.0, -(decimals + 1));
    for (long long k = -6000; k <= 6000; ++k)
      for (double magnitude : {1.0, 1e3, 1e7}) {
        // The remainder takes the sign of k, so the added part pushes the value away from zero. It
        // is a whole number and leaves the decimals as they are, but a larger value has coarser
        // binary steps, which makes a tie harder to recognise.
        const double value = static_cast<double>(k) * step + (k % 7) * magnitude;
        // The large limits only give nextafter a direction; each call moves to the adjacent
        // double.
        for (double v : {value, std::nextafter(value, 1e300), std::nextafter(value, -1e300)}) {
          const double quick = RoundDecimal(v, decimals);
          const double exact = RoundHalfEven(v, decimals);
          // ASSERT ends the test at the first disagreement, as the loops make 540,045 comparisons
          // and a broken rule could flood the output.
          ASSERT_TRUE(quick == exact || (quick == 0 && exact == 0))
              << v << " at " << decimals << ": " << quick << " vs " << exact;
        }
      }
  }
  // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
  // 2.67. The rule follows the written decimal: a tie, which goes to the even 2.68.
  EXPECT_EQ(RoundDecimal(2.675, 2), 2.68);
  EXPECT_EQ(RoundDecimal(2.665, 2), 2.66);
  EXPECT_FALSE(std::signbit(RoundDecimal(-0.4, 0)));
}

// Normalising removes outer white space and a matching pair of braces, and lower-cases the letters
// A to Z only. The GUID check accepts the same padding, braces and capitals, so callers need not
// normalise first.
TEST(Bdo, IdentifiersAreTrimmedLowerCasedAndUnwrapped) {
  const QString guid = QStringLiteral("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
  struct Case {
    const char16_t* Id;
    const char16_t* Normalized;
    bool Guid;
  };
  // The rejected GUIDs differ from a good one in a single respect: a brace without its partner, 35
  // or 37 characters, a hyphen one place late, the letter g, or an extra hyphen in the last group.
  // The unpaired brace also stays in the normalised text.
  const Case cases[] = {
      {u" {0A1B2C3D-4E5F-6789-ABCD-EF0123456789}\t", u"0a1b2c3d-4e5f-6789-abcd-ef0123456789", true},
      {u"0A1B2C3D-4E5F-6789-ABCD-EF0123456789", u"0a1b2c3d-4e5f-6789-abcd-ef0123456789", true},
      {u"{0a1b2c3d-4e5f-6789-abcd-ef0123456789", u"{0a1b2c3d-4e5f-6789-abcd-ef0123456789", false},
      {u"0a1b2c3d-4e5f-6789-abcd-ef012345678", u"0a1b2c3d-4e5f-6789-abcd-ef012345678", false},
      {u"0a1b2c3d-4e5f-6789-abcd-ef01234567890", u"0a1b2c3d-4e5f-6789-abcd-ef01234567890", false},
      {u"0a1b2c3d4-e5f-6789-abcd-ef0123456789", u"0a1b2c3d4-e5f-6789-abcd-ef0123456789", false},
      {u"0a1b2c3d-4e5f-6789-abcd-ef012345678g", u"0a1b2c3d-4e5f-6789-abcd-ef012345678g", false},
      {u"0a1b2c3d-4e5f-6789-abcd-ef01234567-9", u"0a1b2c3d-4e5f-6789-abcd-ef01234567-9", false},
      {u"ZAŻÓŁĆ", u"zaŻÓŁĆ", false},
      {u"{}", u"", false},
      {u"  ", u"", false},
  };
  for (const Case& c : cases) {
    const QString id = QString::fromUtf16(c.Id);
    EXPECT_EQ(NormalizeBdoId(id), QString::fromUtf16(c.Normalized)) << S(id);
    EXPECT_EQ(IsBdoGuid(id), c.Guid) << S(id);
  }
  EXPECT_TRUE(IsBdoGuid(guid));

  TBdoSettings settings;
  settings.ClientId = QStringLiteral(" {ABC} ");
  settings.EupId = QStringLiteral("{DEF}");
  settings.BdoCompanyId = QStringLiteral(" GHI ");
  settings.ClientSecret = QStringLiteral(" Sekret \n");
  settings.EupName = QStringLiteral(" Zakład ");
  settings.EupAddress = QStringLiteral("\tul. Polna 1 ");
  settings.ReportPkd = QStringLiteral(" 47.11.Z ");
  // Settings are normalised by kind of field: the three identifiers lose braces and capitals,
  // while the secret, name and address are only trimmed.
  const TBdoSettings n = NormalizeBdoSettings(settings);
  EXPECT_EQ(n.ClientId, QStringLiteral("abc"));
  EXPECT_EQ(n.EupId, QStringLiteral("def"));
  EXPECT_EQ(n.BdoCompanyId, QStringLiteral("ghi"));
  // Letter case matters in a secret, so it must not go through the identifier rule.
  EXPECT_EQ(n.ClientSecret, QStringLiteral("Sekret"));
  EXPECT_EQ(n.EupName, QStringLiteral("Zakład"));
  EXPECT_EQ(n.EupAddress, QStringLiteral("ul. Polna 1"));
  // This field passes through unchanged, outer spaces included.
  EXPECT_EQ(n.ReportPkd, QStringLiteral(" 47.11.Z "));
}

// Each status must survive the way to its code and back. The unknown status has an empty code, and
// an empty code reads as unknown, so it fits the same table.
TEST(Bdo, CardStatusesRoundTripThroughTheirCodes) {
  struct Case {
    TBdoCardStatus Status;
    const char16_t* Code;
    const char16_t* Name;
  };
  const Case cases[] = {
      {bcsUnknown, u"", u"Nieznany"},
      {bcsPlanned, u"PLANNED", u"Planowana"},
      {bcsApproved, u"APPROVED", u"Zatwierdzona"},
      {bcsConfirmationGenerated, u"CONFIRMATION_GENERATED", u"Potwierdzenie wygenerowane"},
      {bcsReceiveConfirmation, u"RECEIVE_CONFIRMATION", u"Potwierdzenie przejęcia"},
      {bcsTransportConfirmation, u"TRANSPORT_CONFIRMATION", u"Potwierdzenie transportu"},
      {bcsRejected, u"REJECTED", u"Odrzucona"},
      {bcsWithdrawn, u"WITHDRAWN", u"Wycofana"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CardStatusCode(c.Status), QString::fromUtf16(c.Code));
    EXPECT_EQ(CardStatusName(c.Status), QString::fromUtf16(c.Name));
    EXPECT_EQ(CardStatusFromCode(QString::fromUtf16(c.Code)), c.Status);
  }
  // Reading a code ignores outer white space and letter case.
  EXPECT_EQ(CardStatusFromCode(QStringLiteral("  approved \t")), bcsApproved);
  // A Polish caption is not accepted in place of a code.
  EXPECT_EQ(CardStatusFromCode(QStringLiteral("ZATWIERDZONA")), bcsUnknown);
  // A number outside the enumeration gets the caption and the empty code of the unknown status.
  EXPECT_EQ(CardStatusName(static_cast<TBdoCardStatus>(42)), QStringLiteral("Nieznany"));
  EXPECT_EQ(CardStatusCode(static_cast<TBdoCardStatus>(42)), QString());
}

TEST(Bdo, NamesAndPathWordsOfTheSmallEnumerations) {
  EXPECT_EQ(CardRoleName(bcrSender), QStringLiteral("Przekazujący"));
  EXPECT_EQ(CardRoleName(bcrReceiver), QStringLiteral("Przejmujący"));
  EXPECT_EQ(CardRoleName(bcrCarrier), QStringLiteral("Transportujący"));
  EXPECT_EQ(CardRolePath(bcrReceiver), QStringLiteral("receiver"));
  EXPECT_EQ(CardRolePath(bcrCarrier), QStringLiteral("carrier"));
  // A role outside the enumeration falls back to the sender's path word, so the path is never left
  // empty here.
  EXPECT_EQ(CardRolePath(static_cast<TBdoCardRole>(7)), QStringLiteral("sender"));
  EXPECT_EQ(KpoActionCaption(bkaRevise), QStringLiteral("Korekta karty odrzuconej"));
  EXPECT_EQ(KpoActionCaption(bkaPrintConfirmation), QStringLiteral("Drukuj potwierdzenie"));
  EXPECT_EQ(TransportKindName(btkAir), QStringLiteral("lotniczy"));
  EXPECT_EQ(WithdrawReasonName(bwrMalfunction), QStringLiteral("Awaria (pojazdu, instalacji)"));
  EXPECT_EQ(RejectReasonName(brrBadCompany), QStringLiteral("Odpady nie dla tego przejmującego"));
  EXPECT_EQ(TreatmentKindName(btrFillingUp),
            QStringLiteral("Wypełnianie terenów niekorzystnie przekształconych"));
  // Here the fallback is an empty name, unlike the role path above.
  EXPECT_EQ(TransportKindName(static_cast<TBdoTransportKind>(9)), QString());
  for (TBdoTreatmentKind kind : {btrRecycle, btrPreparationForReUse, btrFillingUp, btrAnotherRecovery})
    EXPECT_TRUE(IsRecoveryTreatment(kind));
  EXPECT_FALSE(IsRecoveryTreatment(btrNeutralization));

  TBdoKeo keo;
  // The activities are deliberately given out of order: the text below starts with generating,
  // then recovery, then neutralization, whatever the order of this list.
  keo.Activities = {bkeNeutralization, bkeGenerating, bkeSalvage};
  EXPECT_EQ(KeoActivitiesText(keo), QStringLiteral("W, Od, Un"));
  EXPECT_EQ(KeoActivityName(bkeCollecting), QStringLiteral("zbieranie odpadów"));

  EXPECT_EQ(BdoEnvironmentCode(beProduction), 1);
  EXPECT_EQ(BdoEnvironmentCode(beTest), 2);
  EXPECT_EQ(BdoEnvironmentFromCode(2), beTest);
  // Neither 0 nor 3 is the code of an environment, and both read as production; of the numbers
  // tried here only 2 selects the test register.
  EXPECT_EQ(BdoEnvironmentFromCode(0), beProduction);
  EXPECT_EQ(BdoEnvironmentFromCode(3), beProduction);
  EXPECT_EQ(BdoEnvironmentCaption(beProduction), QStringLiteral("Produkcyjne (rejestr-bdo.mos.gov.pl)"));
  EXPECT_EQ(BdoEnvironmentCaption(beTest), QStringLiteral("Testowe (test-bdo.mos.gov.pl)"));
  EXPECT_EQ(BdoEnvironmentCaption(static_cast<TBdoEnvironment>(5)), QString());
}

TEST(Bdo, TransferAndCollectionWaysFallBackToTheirDefaults) {
  // Codes are matched by their exact spelling. The register's word is PHISICAL, and the check
  // after the loop shows that PHYSICAL is not recognised, so correcting the spelling here would
  // break the match.
  const struct {
    TBdoTransferWay Way;
    const char16_t* Code;
  } transfers[] = {{btwKpo, u"BASED_ON_KPO_CARD"},
                   {btwKpok, u"BASED_ON_KPOK_CARD"},
                   {btwExport, u"EXPORT"},
                   {btwPhysicalPersons, u"TO_PHISICAL_PERSONS"},
                   {btwNotObligated, u"NOT_OBLIGATED_WASTE_HOLDER"}};
  for (const auto& c : transfers) {
    EXPECT_EQ(TransferWayCode(c.Way), QString::fromUtf16(c.Code));
    // The added space and the lower case show that reading trims and ignores case, as it does for
    // card statuses.
    EXPECT_EQ(TransferWayFromCode(QStringLiteral(" ") + QString::fromUtf16(c.Code).toLower()), c.Way);
  }
  // A way the register did not say, or one of no code, is not known.
  EXPECT_EQ(TransferWayFromCode(QStringLiteral("TO_PHYSICAL_PERSONS")), btwNotSelected);
  EXPECT_EQ(TransferWayFromCode(QString()), btwNotSelected);
  EXPECT_EQ(TransferWayName(btwNotSelected), QStringLiteral("Nie wybrano"));
  // Writing and reading fall back differently: a way outside the enumeration is written as a KPO
  // card, whereas an unrecognised code is read as not selected.
  EXPECT_EQ(TransferWayCode(static_cast<TBdoTransferWay>(9)), QStringLiteral("BASED_ON_KPO_CARD"));
  EXPECT_EQ(TransferWayName(btwPhysicalPersons), QStringLiteral("Osobom fizycznym"));

  // The unselected way has a code of its own in this table and must round trip like the rest.
  const struct {
    TBdoCollectionWay Way;
    const char16_t* Code;
  } collections[] = {{bcwKpo, u"BASED_ON_KPO_CARD"},
                     {bcwKpok, u"BASED_ON_KPOK_CARD"},
                     {bcwImport, u"IMPORT"},
                     {bcwNotObligated, u"NOT_OBLIGATED_WASTE_HOLDER"},
                     {bcwNotSelected, u"NOT_SELECTED"}};
  for (const auto& c : collections) {
    EXPECT_EQ(CollectionWayCode(c.Way), QString::fromUtf16(c.Code));
    EXPECT_EQ(CollectionWayFromCode(QString::fromUtf16(c.Code)), c.Way);
  }
  // EXPORT is a code for transfers, not for collections, so the two sets must not be mixed.
  EXPECT_EQ(CollectionWayFromCode(QStringLiteral("EXPORT")), bcwNotSelected);
  EXPECT_EQ(CollectionWayFromCode(QString()), bcwNotSelected);
  EXPECT_EQ(CollectionWayName(static_cast<TBdoCollectionWay>(9)), QStringLiteral("Nie wybrano"));
  EXPECT_EQ(CollectionWayName(bcwImport), QStringLiteral("Przywóz z zagranicy"));
}

// Codes are compared by their digits, so spaces and the trailing asterisk do not affect a search.
// Only a full six-digit code that is not deleted can be selected, and the filter offers only such
// codes.
TEST(Bdo, WasteCodeHelpersWorkOnTheDigits) {
  auto code = [](int id, const char* text, const char16_t* description, bool deleted = false) {
    TBdoWasteCode c;
    c.Id = id;
    c.Code = QString::fromLatin1(text);
    c.Description = QString::fromUtf16(description);
    c.Deleted = deleted;
    return c;
  };
  // Each Id is the list index plus one, which keeps identifiers and positions apart in the checks:
  // Id 5 sits at index 4.
  const QList<TBdoWasteCode> list = {
      code(1, "15", u"Odpady opakowaniowe"),
      code(2, "15 01", u"Opakowania"),
      code(3, "15 01 01", u"Opakowania z papieru i tektury"),
      code(4, "15 01 02", u"Opakowania z tworzyw sztucznych"),
      code(5, "15 01 10*", u"Opakowania zawierające pozostałości substancji niebezpiecznych"),
      code(6, "15 01 99", u"Inne opakowania", true),
      code(7, "20 01 01", u"Papier i tektura - ODPADY 15 01"),
      code(8, "20 03 01", u"Niesegregowane (zmieszane) odpady komunalne"),
  };
  EXPECT_EQ(WasteCodeDigits(list[4]), QStringLiteral("150110"));
  EXPECT_EQ(WasteCodeText(list[4]),
            QStringLiteral("15 01 10* - Opakowania zawierające pozostałości substancji niebezpiecznych"));
  // A blank description leaves out the dash as well, and the code itself is trimmed.
  TBdoWasteCode bare = code(9, " 16 01 03 ", u"  ");
  EXPECT_EQ(WasteCodeText(bare), QStringLiteral("16 01 03"));
  // "15 01" has only four digits and names a group; the next one, "15 01 99", is complete but
  // deleted.
  EXPECT_FALSE(IsSelectableWasteCode(list[1]));
  EXPECT_FALSE(IsSelectableWasteCode(list[5]));
  EXPECT_TRUE(IsSelectableWasteCode(list[4]));
  // The count takes in groups and deleted codes, unlike the filter.
  EXPECT_EQ(WasteCodeCount(list), 8);
  EXPECT_EQ(IndexOfWasteCodeId(list, 5), 4);
  EXPECT_EQ(IndexOfWasteCodeId(list, 50), -1);
  EXPECT_EQ(IndexOfWasteCode(list, QStringLiteral("150110")), 4);
  // Text without digits must find nothing, rather than match on an empty string of digits.
  EXPECT_EQ(IndexOfWasteCode(list, QStringLiteral("abc")), -1);
  EXPECT_EQ(IndexOfWasteCode(list, QStringLiteral("99 99 99")), -1);

  auto ids = [](const QList<TBdoWasteCode>& codes) {
    QList<int> out;
    for (const TBdoWasteCode& c : codes)
      out.append(c.Id);
    return out;
  };
  // Entries 3, 4 and 5 match by code and 7 by its description. Entries 1 and 2 are groups and 6 is
  // deleted, so they are left out although their codes belong to the same branch.
  EXPECT_EQ(ids(FilterWasteCodes(list, QStringLiteral("15 01"))), (QList<int>{3, 4, 5, 7}));
  // A blank filter keeps all selectable codes.
  EXPECT_EQ(ids(FilterWasteCodes(list, QStringLiteral("  "))), (QList<int>{3, 4, 5, 7, 8}));
  EXPECT_EQ(ids(FilterWasteCodes(list, QStringLiteral("TEKTUR"))), (QList<int>{3, 7}));
  // Descriptions are compared without regard to case for Polish letters too, whereas identifiers
  // fold only A to Z.
  EXPECT_EQ(ids(FilterWasteCodes(list, QStringLiteral("ZAWIERAJĄCE"))), (QList<int>{5}));
  // The only code containing 99 is the deleted one.
  EXPECT_EQ(ids(FilterWasteCodes(list, QStringLiteral("99"))), (QList<int>{}));
}

TEST(Bdo, NewCardsAndNormalisation) {
  // The fixed date makes the expected year 2027 whenever the test is run.
  TFakeClock clock(QDateTime(QDate(2027, 5, 6), QTime(10, 0)));
  TBdoKpo kpo;
  kpo.KpoId = QStringLiteral("x");
  kpo.WasteMass = 3;
  // The record starts with leftovers on purpose: making a new card must clear the old identifier
  // and mass, not just set the role.
  NewKpo(kpo, bcrCarrier);
  EXPECT_EQ(kpo.Role, bcrCarrier);
  EXPECT_EQ(kpo.Status, bcsPlanned);
  EXPECT_EQ(kpo.Year, 2027);
  EXPECT_EQ(kpo.TransportKinds, TBdoTransportKinds{btkRoad});
  EXPECT_TRUE(kpo.KpoId.isEmpty());
  EXPECT_EQ(kpo.WasteMass, 0);
  EXPECT_TRUE(IsNewKpo(kpo));
  // An identifier of white space only still counts as missing, so the card is new.
  kpo.KpoId = QStringLiteral(" \t");
  EXPECT_TRUE(IsNewKpo(kpo));

  TBdoKeo keo;
  keo.KeoId = QStringLiteral("k");
  // The year of a new KEO is passed in and is not taken from the clock, which stands at 2027.
  NewKeo(keo, 2024);
  EXPECT_EQ(keo.Year, 2024);
  EXPECT_EQ(keo.Activities, TBdoKeoActivities{bkeGenerating});
  EXPECT_TRUE(IsNewKeo(keo));
  TBdoKeoGenerated generated;
  generated.Id = QStringLiteral(" 1 ");
  EXPECT_FALSE(IsNewKeoGenerated(generated));
  EXPECT_TRUE(IsNewKeoExcavated(TBdoKeoExcavated()));
  // The total of the masses as they are sent, each rounded on its own.
  const struct {
    double Installation, Other, Total;
  } totals[] = {{0.00003, 0.00003, 0}, {0.00006, 0.00006, 0.0002}, {0.1, 0.2, 0.3}, {1.23456, 0, 1.2346}};
  // Two masses of 0.00006 are each sent as 0.0001 and total 0.0002, though their raw sum 0.00012
  // would round to 0.0001. The sum is rounded again, since 0.1 + 0.2 in binary is not exactly 0.3.
  for (const auto& t : totals) {
    generated.MassInstallation = t.Installation;
    generated.MassExcludingInstallation = t.Other;
    EXPECT_EQ(KeoGeneratedTotalMass(generated), t.Total) << t.Installation << " + " << t.Other;
  }
  generated.ManufactureDate = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
  // Both masses are above zero, yet each rounds to 0.0000, so the entry counts as having no mass.
  generated.MassInstallation = 0.00003;
  generated.MassExcludingInstallation = 0.00003;
  EXPECT_EQ(ValidateKeoGenerated(generated),
            u"Podaj masę wytworzonych odpadów (Mg) - w związku z eksploatacją "
            u"instalacji lub poza instalacją.");

  // Outer spaces go, letters a to z become capitals, and each pair of spaces shrinks to one in a
  // single pass: three spaces leave two, and four also leave two. The letter ż stays small.
  const struct {
    const char16_t* In;
    const char16_t* Out;
  } vehicles[] = {{u"  wa  12345 ", u"WA 12345"},
                  {u"ab  12   3", u"AB 12  3"},
                  {u"kr    9", u"KR  9"},
                  {u"żw 1", u"żW 1"}};
  for (const auto& v : vehicles)
    EXPECT_EQ(NormalizeVehicleRegNumber(QString::fromUtf16(v.In)), QString::fromUtf16(v.Out));

  TBdoKpo raw;
  raw.KpoId = QStringLiteral(" {AA} ");
  raw.SenderCompanyId = QStringLiteral(" {SENDER} ");
  raw.SenderEupId = QStringLiteral("{EUP}");
  raw.CarrierCompanyId = QStringLiteral("{CC}");
  raw.ReceiverCompanyId = QStringLiteral("RC ");
  raw.ReceiverEupId = QStringLiteral(" {RE}");
  raw.WasteMass = 0.00025;
  raw.CorrectedWasteMass = -0.00001;
  raw.CertificateNumberAndBoxNumbers = QStringLiteral(" C1 ");
  raw.AdditionalInfo = QStringLiteral(" info ");
  raw.TransportKinds = {btkRail};
  raw.OtherTransportDescription = QStringLiteral("barka");
  raw.WasteCodeExtended = true;
  raw.WasteCodeExtendedDescription = QStringLiteral(" ex ");
  raw.HazardousWasteReclassification = false;
  raw.HazardousWasteReclassificationDescription = QStringLiteral("typed while off");
  raw.IsWasteGenerating = true;
  raw.WasteGeneratedTerytPk = QStringLiteral(" 1465011 ");
  raw.WasteGeneratingAdditionalInfo = QStringLiteral(" budowa ");
  raw.Remarks = QStringLiteral(" uwagi ");
  // Normalising returns a changed copy and leaves the raw card as it was, so the same card is
  // altered and used again below.
  const TBdoKpo n = NormalizeKpo(raw);
  EXPECT_EQ(n.KpoId, QStringLiteral("aa"));
  // The sender's identifiers stay as they were given on this card, while those of the carrier and
  // receiver are normalised.
  EXPECT_EQ(n.SenderCompanyId, QStringLiteral(" {SENDER} "));
  EXPECT_EQ(n.SenderEupId, QStringLiteral("{EUP}"));
  EXPECT_EQ(n.CarrierCompanyId, QStringLiteral("cc"));
  EXPECT_EQ(n.ReceiverCompanyId, QStringLiteral("rc"));
  EXPECT_EQ(n.ReceiverEupId, QStringLiteral("re"));
  EXPECT_EQ(n.WasteMass, 0.0002);
  EXPECT_EQ(n.CorrectedWasteMass, 0.0);
  EXPECT_EQ(n.CertificateNumberAndBoxNumbers, QStringLiteral("C1"));
  EXPECT_EQ(n.AdditionalInfo, QStringLiteral("info"));
  // The free description belongs to the kind btkOther; with rail alone it is dropped. The last
  // check of this test adds that kind and keeps the text, trimmed.
  EXPECT_EQ(n.OtherTransportDescription, QString());
  EXPECT_EQ(n.WasteCodeExtendedDescription, QStringLiteral("ex"));
  // A description beside a flag that is off stays: the editor clears it
  // where the user takes the flag off.
  EXPECT_EQ(n.HazardousWasteReclassificationDescription, QStringLiteral("typed while off"));
  EXPECT_EQ(n.WasteGeneratedTerytPk, QStringLiteral("1465011"));
  EXPECT_EQ(n.WasteGeneratingAdditionalInfo, QStringLiteral("budowa"));
  // Remarks keep their outer spaces, unlike the other texts checked here.
  EXPECT_EQ(n.Remarks, QStringLiteral(" uwagi "));
  raw.IsWasteGenerating = false;
  // Taking the flag off does not clear the area code, and it is still trimmed.
  EXPECT_EQ(NormalizeKpo(raw).WasteGeneratedTerytPk, QStringLiteral("1465011"));
  raw.TransportKinds = {btkOther};
  raw.OtherTransportDescription = QStringLiteral(" barka ");
  EXPECT_EQ(NormalizeKpo(raw).OtherTransportDescription, QStringLiteral("barka"));
}

TEST(Bdo, PagesFiltersAndExceptions) {
  TBdoKpoPage page;
  page.PageNumber = 1;
  page.TotalPages = 2;
  // Page numbers start at one, so page 1 of 2 has a successor and page 2 of 2 has none.
  EXPECT_TRUE(page.HasNextPage());
  page.PageNumber = 2;
  EXPECT_FALSE(page.HasNextPage());
  const TBdoKpoFilter filter = TBdoKpoFilter::ForYear(2025);
  EXPECT_EQ(filter.Year, 2025);
  EXPECT_TRUE(filter.Statuses.IsEmpty());
  EXPECT_TRUE(filter.CardNumber.isEmpty() && filter.WasteText.isEmpty() && filter.CounterpartyName.isEmpty());

  try {
    // Thrown as the API error but caught as its base by reference, which keeps the real type, so
    // the class name and status code can still be read.
    throw EBdoApiError::CreateStatus(403, QStringLiteral("Odmowa dostępu."));
  } catch (const EBdoError& e) {
    EXPECT_STREQ(e.ClassName(), "EBdoApiError");
    EXPECT_EQ(dynamic_cast<const EBdoApiError&>(e).StatusCode(), 403);
    EXPECT_EQ(e.Message(), QStringLiteral("Odmowa dostępu."));
  }
  // An API error made from a message alone has status 0, which tells it apart from one that
  // carries an HTTP status.
  EXPECT_EQ(EBdoApiError(QStringLiteral("Brak tokenu.")).StatusCode(), 0);
  const EBdoConnectionError connection(QStringLiteral("Brak połączenia."));
  EXPECT_STREQ(connection.ClassName(), "EBdoConnectionError");
  // Connection errors share the base EBdoError with API errors, so one handler can take both; that
  // base is in turn an EAppError.
  EXPECT_NE(dynamic_cast<const EBdoError*>(&connection), nullptr);
  const EBdoError plain(QStringLiteral("x"));
  EXPECT_STREQ(plain.ClassName(), "EBdoError");
  EXPECT_NE(dynamic_cast<const EAppError*>(&plain), nullptr);
}

} // namespace WASTRIX_TEST_UNIT
