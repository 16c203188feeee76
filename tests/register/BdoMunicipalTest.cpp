/*
 * Pins down the rules for municipal waste cards: how register codes turn into enum values and
 * back, how a card is created, cleaned and converted, and which failure a validator reports first.
 * The validator tests run one card through a list of steps. Each step changes the card left by the
 * step before it and gives the message expected next, so the order of the steps mirrors the order
 * of the checks. Moving or dropping a step therefore changes what the later ones see. Messages are
 * compared as exact Polish texts, so a new wording in the validators needs the same change here.
 */
#include "CheckSteps.h"
#include "uBdoMunicipal.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// A fixed, valid date and time for every step that has to fill a time field; the steps below need
// it only to be set.
const QDateTime SomeTime(QDate(2025, 6, 2), QTime(7, 15));

// A planned card that passes every check.
TBdoKpok ValidKpok(TBdoKpokSubtype subtype) {
  TBdoKpok k;
  // WasteMass is left at its default, so the card is complete for bksReceive only. With
  // bksTransfer the same card stops at bkfMass, which a later test relies on.
  k.Subtype = subtype;
  k.ReceiverCompanyId = QStringLiteral("r");
  k.ReceiverEupId = QStringLiteral("e");
  k.CarrierCompanyId = QStringLiteral("c");
  k.CommuneId = QStringLiteral("1465011");
  k.WasteCodeId = 5;
  k.PlannedTransportTime = SomeTime;
  k.TransportKinds = {btkRoad};
  return k;
}

} // namespace

// Codes are read trimmed and without regard to case, so "  transfer " gives bksTransfer. An empty
// or unknown code falls back to bksReceive instead of failing; the Polish word PRZEKAZANIE is no
// code and ends up there too.
TEST(BdoMunicipal, SubtypesAndTheirTexts) {
  EXPECT_EQ(KpokSubtypeFromCode(QStringLiteral("  transfer ")), bksTransfer);
  EXPECT_EQ(KpokSubtypeFromCode(QString()), bksReceive);
  EXPECT_EQ(KpokSubtypeFromCode(QStringLiteral("PRZEKAZANIE")), bksReceive);
  EXPECT_EQ(KpokSubtypeCode(bksReceive), QStringLiteral("RECEIVE"));
  EXPECT_EQ(KpokSubtypeCode(bksTransfer), QStringLiteral("TRANSFER"));
  EXPECT_EQ(KpokSubtypePath(bksTransfer), QStringLiteral("transfer"));
  EXPECT_EQ(KpokSubtypeName(bksReceive), QStringLiteral("Odbiór"));
  EXPECT_EQ(KpokSubtypeHint(bksTransfer),
            QStringLiteral("Przekazanie - przekazanie odebranych odpadów komunalnych, masa na karcie."));
  // This flag matches the mass rule in ValidateKpok: a transfer card must carry a mass when
  // planned, a receive card need not.
  EXPECT_FALSE(KpokMassOnCard(bksReceive));
  EXPECT_TRUE(KpokMassOnCard(bksTransfer));
  const TBdoKpokFilter filter = TBdoKpokFilter::ForYear(bksTransfer, 2026);
  EXPECT_EQ(filter.Subtype, bksTransfer);
  EXPECT_EQ(filter.Year, 2026);
  EXPECT_TRUE(filter.Statuses.IsEmpty() && filter.CardNumber.isEmpty());
}

TEST(BdoMunicipal, NewCardsCopiesAndNormalisation) {
  // The clock has to be set before NewKpok runs, because a new card takes its year from it: 2031
  // here. NewKeok is given its year as an argument instead.
  TFakeClock clock(QDateTime(QDate(2031, 1, 2), QTime(0, 0)));
  const TBdoKpok fresh = NewKpok(bksTransfer, bcrReceiver);
  EXPECT_EQ(fresh.Subtype, bksTransfer);
  EXPECT_EQ(fresh.Role, bcrReceiver);
  EXPECT_EQ(fresh.Status, bcsPlanned);
  EXPECT_EQ(fresh.Year, 2031);
  EXPECT_EQ(fresh.TransportKinds, TBdoTransportKinds{btkRoad});
  EXPECT_TRUE(KpokIsNew(fresh));
  const TBdoKeok keok = NewKeok(2024);
  EXPECT_EQ(keok.Year, 2024);
  EXPECT_EQ(keok.Activities, TBdoKeokActivities{bkkCollecting});
  EXPECT_TRUE(KeokIsNew(keok));

  // Each field gets stray spaces, braces or capitals, so the result shows which kind of cleaning
  // applies to it. Ids lose spaces and braces and become lower case, while plain texts are only
  // trimmed.
  TBdoKpok raw;
  raw.KpokId = QStringLiteral(" {AB} ");
  raw.SenderCompanyId = QStringLiteral(" S ");
  raw.ReceiverCompanyId = QStringLiteral("{R}");
  raw.ReceiverEupId = QStringLiteral(" E");
  raw.CarrierCompanyId = QStringLiteral("C ");
  raw.CommuneId = QStringLiteral(" 1465011 ");
  raw.CommuneArea = QStringLiteral(" miasto ");
  raw.VehicleRegNumber = QStringLiteral(" wa  12   3 ");
  // Masses are kept to four decimals: 0.00015 becomes 0.0002, and the correction of -0.00002 below
  // becomes 0.
  raw.WasteMass = 0.00015;
  raw.CorrectedWasteMass = -0.00002;
  raw.TransportKinds = {btkRoad};
  raw.OtherTransportDescription = QStringLiteral("wóz");
  raw.AdditionalInfo = QStringLiteral(" i ");
  raw.WasteCodeExtendedDescription = QStringLiteral("off");
  raw.HazardousWasteReclassification = true;
  raw.HazardousWasteReclassificationDescription = QStringLiteral(" po ");
  const TBdoKpok n = NormalizeKpok(raw);
  EXPECT_EQ(n.KpokId, QStringLiteral("ab"));
  // The sender id is the exception among the ids: it comes back exactly as it was, spaces and
  // capital included.
  EXPECT_EQ(n.SenderCompanyId, QStringLiteral(" S "));
  EXPECT_EQ(n.ReceiverCompanyId, QStringLiteral("r"));
  EXPECT_EQ(n.ReceiverEupId, QStringLiteral("e"));
  EXPECT_EQ(n.CarrierCompanyId, QStringLiteral("c"));
  EXPECT_EQ(n.CommuneId, QStringLiteral("1465011"));
  EXPECT_EQ(n.CommuneArea, QStringLiteral("miasto"));
  // The number goes back as the register holds it; the editor normalises a number typed.
  EXPECT_EQ(n.VehicleRegNumber, QStringLiteral("wa  12   3"));
  EXPECT_EQ(n.WasteMass, 0.0002);
  EXPECT_EQ(n.CorrectedWasteMass, 0.0);
  // The description "wóz" is dropped because TransportKinds holds btkRoad without btkOther, so
  // there is no other means of transport to describe.
  EXPECT_EQ(n.OtherTransportDescription, QString());
  EXPECT_EQ(n.AdditionalInfo, QStringLiteral("i"));
  // Unlike the transport description, this text survives although WasteCodeExtended was never
  // switched on.
  EXPECT_EQ(n.WasteCodeExtendedDescription, QStringLiteral("off"));
  EXPECT_EQ(n.HazardousWasteReclassificationDescription, QStringLiteral("po"));

  // These fields are set on raw after the normalised copy was taken, so they matter only for the
  // conversion and the allowed actions below.
  raw.Role = bcrCarrier;
  raw.Status = bcsReceiveConfirmation;
  raw.Year = 2025;
  raw.CardNumber = QStringLiteral("KPOK/1");
  raw.StatusText = QStringLiteral("Potwierdzone przejęcie");
  raw.SenderName = QStringLiteral("Nadawca");
  raw.CarrierName = QStringLiteral("Przewoźnik");
  raw.ReceiverName = QStringLiteral("Odbiorca");
  raw.WasteCodeId = 9;
  raw.WasteCode = QStringLiteral("20 03 01");
  raw.WasteCodeDescription = QStringLiteral("Niesegregowane");
  raw.PlannedTransportTime = SomeTime;
  const TBdoKpo kpo = KpokToKpo(raw);
  // The id is copied as it stands, with its spaces and braces: KpokToKpo does not normalise. A
  // caller that needs the clean form has to run NormalizeKpok first.
  EXPECT_EQ(kpo.KpoId, raw.KpokId);
  EXPECT_EQ(kpo.Role, bcrCarrier);
  EXPECT_EQ(kpo.Status, bcsReceiveConfirmation);
  EXPECT_EQ(kpo.Year, 2025);
  EXPECT_EQ(kpo.CardNumber, raw.CardNumber);
  EXPECT_EQ(kpo.StatusText, raw.StatusText);
  EXPECT_EQ(kpo.SenderName + kpo.CarrierName + kpo.ReceiverName, QStringLiteral("NadawcaPrzewoźnikOdbiorca"));
  EXPECT_EQ(kpo.WasteCodeId, 9);
  EXPECT_EQ(kpo.WasteCode + kpo.WasteCodeDescription, raw.WasteCode + raw.WasteCodeDescription);
  EXPECT_EQ(kpo.WasteMass, raw.WasteMass);
  EXPECT_EQ(kpo.CorrectedWasteMass, raw.CorrectedWasteMass);
  // The conversion carries the identity, names, waste code and masses of the card. Company ids,
  // vehicle, notes, planned time and transport kinds stay empty even though raw has most of them
  // filled, so the result is no full copy to edit or send back.
  EXPECT_TRUE(kpo.SenderCompanyId.isEmpty() && kpo.ReceiverCompanyId.isEmpty() &&
              kpo.VehicleRegNumber.isEmpty() && kpo.AdditionalInfo.isEmpty());
  EXPECT_FALSE(kpo.PlannedTransportTime.isValid());
  EXPECT_TRUE(kpo.TransportKinds.IsEmpty());
  // The set depends on the role and status given above: a carrier whose card is at
  // bcsReceiveConfirmation may confirm the transport and print both documents.
  EXPECT_EQ(KpokAllowedActions(raw), (TBdoKpoActions{bkaConfirmTransport, bkaPrint, bkaPrintConfirmation}));
}

// The text is put together from the parts that are filled, and a missing part takes its brackets,
// prefix and comma with it. A FullText that is more than spaces replaces the whole composition and
// is trimmed; the three spaces set first count as empty.
TEST(BdoMunicipal, CommuneDisplayText) {
  TBdoCommune c;
  c.Name = QStringLiteral(" Kórnik ");
  c.Kind = QStringLiteral("gmina miejsko-wiejska");
  c.Province = QStringLiteral("wielkopolskie");
  c.FullText = QStringLiteral("   ");
  EXPECT_EQ(c.DisplayText(), QStringLiteral("Kórnik (gmina miejsko-wiejska), woj. wielkopolskie"));
  c.District = QStringLiteral("poznański");
  EXPECT_EQ(c.DisplayText(), QStringLiteral("Kórnik (gmina miejsko-wiejska), powiat poznański, "
                                            "woj. wielkopolskie"));
  c.Kind.clear();
  c.Province.clear();
  EXPECT_EQ(c.DisplayText(), QStringLiteral("Kórnik, powiat poznański"));
  c.FullText = QStringLiteral(" Kórnik - pełny opis ");
  EXPECT_EQ(c.DisplayText(), QStringLiteral("Kórnik - pełny opis"));
}

TEST(BdoMunicipal, PlannedCardChecksInTheirOrder) {
  using K = TBdoKpok;
  // A transfer card is used because it alone needs a mass when planned; a receive card would skip
  // the bkfMass step.
  TBdoKpok card;
  card.Subtype = bksTransfer;
  // A step holds the change, the field expected to fail and its message. A nullptr change checks
  // the card as it is, and bkfNone with an empty text means the card passes.
  const std::vector<TStep<K>> steps = {
      {nullptr, bkfReceiver, u"Wybierz przejmującego odpady (podmiot z rejestru BDO)."},
      {[](K& k) { k.ReceiverCompanyId = QStringLiteral("r"); }, bkfReceiverEup,
       u"Wybierz miejsce prowadzenia działalności przejmującego."},
      {[](K& k) { k.ReceiverEupId = QStringLiteral("{E}"); }, bkfCarrier,
       u"Wybierz transportującego odpady (podmiot z rejestru BDO)."},
      {[](K& k) {
         k.CarrierCompanyId = QStringLiteral("c");
         // Spaces alone count as no commune, so the check must trim before it tests for empty.
         k.CommuneId = QStringLiteral("  ");
       },
       bkfCommune, u"Wybierz gminę, z której odebrano odpady komunalne."},
      {[](K& k) { k.CommuneId = QStringLiteral("1465011"); }, bkfWasteCode, u"Wybierz kod odpadu."},
      {[](K& k) {
         k.WasteCodeId = 1;
         // Above zero and still refused, so the check is not a plain comparison of the typed value
         // with zero.
         k.WasteMass = 0.00005;
       },
       bkfMass, u"Podaj masę odpadów w megagramach (Mg) - większą od zera."},
      {[](K& k) { k.WasteMass = 3; }, bkfPlannedTime,
       u"Podaj planowaną datę i godzinę rozpoczęcia transportu."},
      {[](K& k) { k.PlannedTransportTime = SomeTime; }, bkfTransport, u"Zaznacz rodzaj środka transportu."},
      {[](K& k) {
         // Two faults are planted at once: btkOther without a description and a number of 21
         // characters. The missing description is reported first, and the number only shows up in
         // the next step, once the description is there.
         k.TransportKinds = {btkRoad, btkOther};
         k.VehicleRegNumber = QString(21, QLatin1Char('1'));
       },
       bkfOtherTransport, u"Opisz inny rodzaj środka transportu."},
      {[](K& k) { k.OtherTransportDescription = QStringLiteral("przyczepa"); }, bkfTransport,
       u"Numer rejestracyjny może mieć najwyżej 20 znaków."},
      {[](K& k) {
         // Exactly 20 characters is still allowed, so this clears the number fault and lets the
         // check reach the extended code.
         k.VehicleRegNumber = QString(20, QLatin1Char('1'));
         k.WasteCodeExtended = true;
       },
       bkfExtended, u"Opisz rodzaj odpadu dla kodu „ex”."},
      {[](K& k) {
         k.WasteCodeExtendedDescription = QStringLiteral("ex");
         k.HazardousWasteReclassification = true;
       },
       bkfReclassification, u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."},
      {[](K& k) {
         k.HazardousWasteReclassificationDescription = QStringLiteral("po");
         // One character over the limit gives a message without a field to point at: bkfNone with
         // a text is still a failure. The last step cuts it to 1000, which passes.
         k.AdditionalInfo = QString(1001, QLatin1Char('i'));
       },
       bkfNone, u"Informacje dodatkowe mogą mieć najwyżej 1000 znaków."},
      {[](K& k) { k.AdditionalInfo = QString(1000, QLatin1Char('i')); }, bkfNone, u""},
  };
  // The second argument tells a planned card (false) from an approved one (true), so a lambda
  // fixes it to fit the one-argument form the steps call.
  RunCardSteps<K>(card, steps, [](const K& k) { return ValidateKpok(k, false); });
}

TEST(BdoMunicipal, SubtypeApprovalCarrierAndRevisionChecks) {
  // The receiver gives the mass of a receive card later.
  EXPECT_FALSE(ValidateKpok(ValidKpok(bksReceive), false).IsError());
  const TBdoValidationResult transfer = ValidateKpok(ValidKpok(bksTransfer), false);
  // The ready card has no mass, which is the only thing that separates the two subtypes here.
  EXPECT_EQ(transfer.Field, bkfMass);

  TBdoKpok approved = ValidKpok(bksReceive);
  // Receiver, its place and the carrier are cleared to show that approval no longer asks for them:
  // the first complaint is the real transport time, and once that is set the card passes.
  approved.ReceiverCompanyId.clear();
  approved.ReceiverEupId.clear();
  approved.CarrierCompanyId.clear();
  EXPECT_EQ(ValidateKpok(approved, true).Field, bkfRealTime);
  approved.RealTransportTime = SomeTime;
  EXPECT_FALSE(ValidateKpok(approved, true).IsError());
  // Only a new card needs a means of transport: the register reads none back.
  approved.TransportKinds = {};
  EXPECT_EQ(ValidateKpok(approved, true).Field, bkfTransport);
  // Having an id makes the card an existing one, which lifts the demand for a means of transport
  // that failed just above.
  approved.KpokId = QStringLiteral("6b6f6b00-0000-4000-8000-000000000001");
  EXPECT_FALSE(ValidateKpok(approved, true).IsError());

  using K = TBdoKpok;
  RunCardSteps<K>(TBdoKpok(),
                  {
                      {nullptr, bkfRealTime, u"Podaj rzeczywistą datę i godzinę rozpoczęcia transportu."},
                      // The card comes from the register, which reads back no means of transport.
                      {[](K& k) { k.RealTransportTime = SomeTime; }, bkfNone, u""},
                      // Nor does the confirmation name one: nothing to describe.
                      {[](K& k) { k.TransportKinds = {btkOther}; }, bkfNone, u""},
                  },
                  ValidateKpokCarrier);

  TBdoKpok revise;
  // A receive card is chosen on purpose: it may be planned without a mass, yet a revision demands
  // one, so the mass rule here does not depend on the subtype.
  revise.Subtype = bksReceive;
  RunCardSteps<K>(
      revise,
      {
          {nullptr, bkfWasteCode, u"Wybierz kod odpadu."},
          {[](K& k) { k.WasteCodeId = 2; }, bkfMass,
           u"Podaj masę odpadów w megagramach (Mg) - większą od zera."},
          {[](K& k) {
             k.WasteMass = 1;
             k.WasteCodeExtended = true;
           },
           bkfExtended, u"Opisz rodzaj odpadu dla kodu „ex”."},
          {[](K& k) {
             k.WasteCodeExtendedDescription = QStringLiteral("x");
             k.HazardousWasteReclassification = true;
           },
           bkfReclassification, u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."},
          {[](K& k) { k.HazardousWasteReclassificationDescription = QStringLiteral("y"); }, bkfNone, u""},
      },
      ValidateKpokRevise);
}

TEST(BdoMunicipal, RecordCardWaysAndNames) {
  TBdoKeok keok;
  // Given as salvage then receive, but the text lists receive first: the order is fixed by the
  // function, not by how the set was filled.
  keok.Activities = {bkkSalvage, bkkReceive};
  EXPECT_EQ(KeokActivitiesText(keok), QStringLiteral("przyjmowanie, odzysk"));
  keok.Activities = {};
  EXPECT_EQ(KeokActivitiesText(keok), QString());

  EXPECT_EQ(KeokReceiveWayFromCode(QStringLiteral(" based_on_kpo_card ")), bkrKpo);
  EXPECT_EQ(KeokReceiveWayFromCode(QStringLiteral("NOT_OBLIGATED_WASTE_HOLDER")), bkrNotObligated);
  // A way the register did not say, or one of no code, is not known.
  EXPECT_EQ(KeokReceiveWayFromCode(QStringLiteral("IMPORT")), bkrNotSelected);
  EXPECT_EQ(KeokReceiveWayFromCode(QString()), bkrNotSelected);
  EXPECT_EQ(KeokReceiveWayName(bkrNotSelected), QStringLiteral("Nie wybrano"));
  // Codes written out must read back as the same way. bkrNotSelected is left out, as it is the
  // answer for any code not recognised.
  for (TBdoKeokReceiveWay way : {bkrKpok, bkrKpo, bkrNotObligated})
    EXPECT_EQ(KeokReceiveWayFromCode(KeokReceiveWayCode(way)), way);
  EXPECT_TRUE(KeokReceiveWayNeedsCard(bkrKpo));
  EXPECT_FALSE(KeokReceiveWayNeedsCard(bkrNotObligated));
  EXPECT_EQ(KeokReceiveWayName(bkrNotObligated),
            QStringLiteral("Od posiadacza niezobowiązanego do ewidencji"));
  EXPECT_EQ(KeokTransferWayName(bktNaturalPersons),
            QStringLiteral("Osobom fizycznym lub jednostkom niebędącym przedsiębiorcami"));
  EXPECT_EQ(KeokTransferWayName(bktAbroad), QStringLiteral("Wywóz poza terytorium RP"));
  EXPECT_EQ(KeokTransferWayName(bktNotSelected), QStringLiteral("Nie wybrano"));
  // Indexed by enum value, so it relies on bktKpok to bktAbroad running from 0 to 4. Only the
  // first two, the card-based ways, need a card; a new or moved enumerator needs this array
  // changed too.
  const bool needs[] = {true, true, false, false, false};
  for (int w = bktKpok; w <= bktAbroad; ++w)
    EXPECT_EQ(KeokTransferWayNeedsCard(static_cast<TBdoKeokTransferWay>(w)), needs[w]);
}

// A recognised way wins over the card numbers, even when the number belongs to the other kind of
// card. With an empty or unknown way the numbers decide, KPOK before KPO, and a number of spaces
// counts as none.
TEST(BdoMunicipal, TransferWayFromTheRegisterFollowsTheRuleOrder) {
  const struct {
    const char16_t* Way;
    const char16_t* KpokNumber;
    const char16_t* KpoNumber;
    TBdoKeokTransferWay Expected;
  } cases[] = {
      {u"BASED_ON_KPOK_CARD", u"", u"KPO/1", bktKpok}, // rule 1 before rule 2
      {u"based_on_kpo_card", u"KPOK/1", u"", bktKpo},
      {u"", u"KPOK/1", u"KPO/1", bktKpok},
      {u"", u"  ", u"KPO/1", bktKpo},
      {u"EXPORT", u"", u"", bktAbroad},
      {u"Abroad", u"", u"", bktAbroad},
      {u"TO_PHISICAL_PERSONS", u"", u"", bktNaturalPersons},
      {u"physical", u"", u"", bktNaturalPersons},
      {u"NATURAL_PERSONS", u"", u"", bktNaturalPersons},
      {u"NOT_OBLIGATED_WASTE_HOLDER", u"", u"", bktOwnerExempt},
      {u"OWNER_EXEMPT", u"", u"", bktOwnerExempt},
      {u"SOMETHING", u"", u"KPO/2", bktKpo},
      {u"SOMETHING", u"KPOK/2", u"", bktKpok},
      // Neither a way nor a card: not known, never a card's way.
      {u"", u"", u"", bktNotSelected},
      {u"SOMETHING", u"", u"", bktNotSelected},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeokWayFromApi(QString::fromUtf16(c.Way), QString::fromUtf16(c.KpokNumber),
                             QString::fromUtf16(c.KpoNumber)),
              c.Expected)
        << QString::fromUtf16(c.Way).toStdString();
}

TEST(BdoMunicipal, RecordCardAndEntryChecks) {
  using K = TBdoKeok;
  // These steps compare the message alone, since the record card validators report no field.
  RunTextSteps<K>(
      TBdoKeok(),
      {
          {nullptr, u"Wybierz kod odpadu karty ewidencji."},
          {[](K& k) {
             k.WasteCodeId = 1;
             k.CommuneId = QStringLiteral(" ");
           },
           u"Wybierz gminę pochodzenia odpadów komunalnych."},
          {[](K& k) { k.CommuneId = QStringLiteral("3064011"); },
           u"Zaznacz rodzaj działalności (przyjmowanie, zbieranie, odzysk lub unieszkodliwianie)."},
          {[](K& k) {
             k.Activities = {bkkCollecting};
             // Only a negative opening mass is refused; the next step sets 0, which is valid,
             // unlike the masses of the entries below that must be above zero.
             k.InitialWasteMass = -1;
           },
           u"Masa odpadów na początek roku nie może być ujemna."},
          {[](K& k) {
             k.InitialWasteMass = 0;
             k.WasteCodeExtended = true;
             // A tab is whitespace too, so the description still counts as missing.
             k.WasteCodeExtendedDescription = QStringLiteral("\t");
           },
           u"Opisz rodzaj odpadu dla kodu „ex”."},
          {[](K& k) {
             k.WasteCodeExtendedDescription = QStringLiteral("ex");
             k.HazardousWasteReclassification = true;
           },
           u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."},
          {[](K& k) { k.HazardousWasteReclassificationDescription = QStringLiteral("po"); }, u""},
      },
      ValidateKeok);

  using C = TBdoKeokCollected;
  RunTextSteps<C>(TBdoKeokCollected(),
                  {
                      {nullptr, u"Wybierz kartę przekazania odpadów komunalnych (KPOK), na podstawie której "
                                u"odebrano odpady."},
                      {[](C& c) { c.KpokId = QStringLiteral("{K}"); },
                       u"Podaj masę odebranych odpadów (Mg) - większą od zera."},
                      {[](C& c) { c.WasteMass = 0.2; }, u""},
                  },
                  ValidateKeokCollected);

  using R = TBdoKeokReceived;
  // The first message asks for a KPOK card, so a new entry starts out as based on one. Switching
  // to bkrKpo changes only which card is asked for, and bkrNotObligated drops the card and moves
  // on to the mass and date.
  RunTextSteps<R>(
      TBdoKeokReceived(),
      {
          {nullptr, u"Wybierz kartę KPOK, na podstawie której przyjęto odpady."},
          {[](R& r) { r.Way = bkrNotSelected; }, u"Wybierz sposób przyjęcia odpadów."},
          {[](R& r) { r.Way = bkrKpo; }, u"Wybierz kartę KPO, na podstawie której przyjęto odpady."},
          {[](R& r) { r.Way = bkrNotObligated; }, u"Podaj masę przyjętych odpadów (Mg) - większą od zera."},
          {[](R& r) { r.WasteMass = 4; }, u"Podaj datę przyjęcia odpadów."},
          {[](R& r) { r.ReceiveDate = SomeTime; }, u""},
      },
      ValidateKeokReceived);

  using T = TBdoKeokTransferred;
  // bktAbroad is refused outright with a hint to enter it in BDO, whatever else is filled. The
  // last steps keep the card id and mass and change only the way, which shows that the date is
  // demanded by the way of transfer.
  RunTextSteps<T>(
      TBdoKeokTransferred(),
      {
          {nullptr, u"Wybierz kartę KPOK, na podstawie której przekazano odpady."},
          {[](T& t) { t.Way = bktNotSelected; }, u"Wybierz sposób przekazania odpadów."},
          {[](T& t) { t.Way = bktAbroad; },
           u"Wywóz odpadów poza terytorium RP wpisz w BDO (wymaga danych odbiorcy za granicą)."},
          {[](T& t) { t.Way = bktKpo; }, u"Wybierz kartę KPO, na podstawie której przekazano odpady."},
          {[](T& t) { t.CardId = QStringLiteral("k"); },
           u"Podaj masę przekazanych odpadów (Mg) - większą od zera."},
          // A card-based entry needs no transfer date.
          {[](T& t) { t.WasteMass = 1; }, u""},
          {[](T& t) { t.Way = bktNaturalPersons; }, u"Podaj datę przekazania odpadów."},
          {[](T& t) { t.TransferDate = SomeTime; }, u""},
      },
      ValidateKeokTransferred);

  using P = TBdoKeokProcessed;
  RunTextSteps<P>(
      TBdoKeokProcessed(),
      {
          {nullptr, u"Podaj masę przetworzonych odpadów (Mg) - większą od zera."},
          {[](P& p) { p.WasteMass = 1; }, u"Podaj datę przetworzenia odpadów."},
          {[](P& p) { p.ProcessedDate = SomeTime; }, u"Wybierz proces przetwarzania odpadów (R albo D)."},
          {[](P& p) {
             // The process id is set and stays the same in the next step; it is the text that
             // decides. D5 does not fit an entry for recovery, while R3 does.
             p.WasteProcessId = 3;
             p.WasteProcessText = QStringLiteral("D5");
           },
           u"Do odzysku wybierz proces R."},
          {[](P& p) {
             p.WasteProcessText = QStringLiteral("R3");
             // Just over the upper limit of the percentage; the next step shows that 100 itself is
             // accepted.
             p.PcbContent = 100.5;
           },
           u"Zawartość PCB podaje się w procentach (0-100)."},
          {[](P& p) { p.PcbContent = 100; }, u""},
      },
      ValidateKeokProcessed);
}

} // namespace WASTRIX_TEST_UNIT
