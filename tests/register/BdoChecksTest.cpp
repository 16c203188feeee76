/*
 * These tests pin down what may be done with a waste card and which entry the user is asked to
 * correct next. The first compares the permitted actions for each role and status with a table.
 * Most of the others take one object through a list of steps: a step edits it, the check runs
 * again, and the result is compared with the expected message and, for transfer cards, the
 * expected field. Edits accumulate, so the order of the steps also fixes the order in which a
 * check reports its failures. Smaller tables cover decisions on a card, the match of process to
 * treatment, and the difference between new and read cards.
 */
#include "BdoServerFixture.h"
#include "CheckSteps.h"
#include "uBdo.h"

#include <gtest/gtest.h>

namespace WASTRIX_TEST_UNIT {

namespace {

// A fixed moment for the steps that need a date to be filled in. The expectations depend on a date
// being set, not on which one it is.
const QDateTime SomeTime(QDate(2025, 3, 4), QTime(8, 30));

} // namespace

// The sets are compared for equality, so an action too many fails just as a missing one does. A
// new status needs a row of its own here, or its actions go untested.
TEST(Bdo, LifeCycleTableGivesEachRoleItsActions) {
  using A = TBdoKpoActions;
  struct Row {
    TBdoCardStatus Status;
    A Sender, Receiver, Carrier;
  };
  // The position of a row matters: the end of the test takes the row for bcsConfirmationGenerated
  // by its index, 2. A row inserted above it would make that comparison use another status.
  const Row table[] = {
      {bcsPlanned, A{bkaEditPlanned, bkaDelete, bkaApprove}, A{}, A{}},
      {bcsApproved, A{bkaEditApproved, bkaGenerateConfirmation, bkaWithdraw, bkaPrint}, A{bkaPrint},
       A{bkaGenerateConfirmation, bkaPrint}},
      {bcsConfirmationGenerated, A{bkaWithdraw, bkaPrint, bkaPrintConfirmation},
       A{bkaConfirmReceive, bkaReject, bkaPrint, bkaPrintConfirmation}, A{bkaPrint, bkaPrintConfirmation}},
      {bcsReceiveConfirmation, A{bkaPrint, bkaPrintConfirmation}, A{bkaPrint, bkaPrintConfirmation},
       A{bkaConfirmTransport, bkaPrint, bkaPrintConfirmation}},
      {bcsTransportConfirmation, A{bkaPrint, bkaPrintConfirmation}, A{bkaPrint, bkaPrintConfirmation},
       A{bkaPrint, bkaPrintConfirmation}},
      {bcsRejected, A{bkaRevise, bkaPrint}, A{bkaPrint, bkaPrintConfirmation},
       A{bkaPrint, bkaPrintConfirmation}},
      {bcsWithdrawn, A{bkaPrint}, A{bkaPrint}, A{bkaPrint}},
      {bcsUnknown, A{}, A{}, A{}},
  };
  for (const Row& row : table) {
    EXPECT_EQ(AllowedCardActions(bcrSender, row.Status), row.Sender) << row.Status;
    EXPECT_EQ(AllowedCardActions(bcrReceiver, row.Status), row.Receiver) << row.Status;
    EXPECT_EQ(AllowedCardActions(bcrCarrier, row.Status), row.Carrier) << row.Status;
    // The value 3 stands for a role outside the three in the table. It must get no actions in any
    // listed status, rather than fall through to the rights of a real role.
    EXPECT_EQ(AllowedCardActions(static_cast<TBdoCardRole>(3), row.Status), A{});
  }
  // KpoAllowedActions takes the card itself, so this confirms that it uses the card's own Role and
  // Status and agrees with the table for that pair.
  TBdoKpo kpo;
  kpo.Role = bcrReceiver;
  kpo.Status = bcsConfirmationGenerated;
  EXPECT_EQ(KpoAllowedActions(kpo), table[2].Receiver);
}

// Each step mends the failure reported before it and expects the next one, from the receiver down
// to the additional information. If two checks in ValidateKpo change places, a step here fails.
// The mass steps fix the threshold: 0.00005 still counts as nothing entered, while 0.00006 passes
// and moves the check on to the planned time. A real transport time alone does not stand in for
// the planned one, so that step expects the same message again.
TEST(Bdo, PlannedCardChecksStopAtTheFirstFailure) {
  using K = TBdoKpo;
  TBdoKpo card;
  card.TransportKinds = {};
  // A step holds an edit, the expected field and the expected message. A null edit checks the card
  // as it stands, and an empty message means that the card passes.
  const std::vector<TStep<K>> steps = {
      {nullptr, bkfReceiver, u"Wybierz przejmującego odpady (podmiot z rejestru BDO)."},
      {[](K& k) { k.ReceiverCompanyId = QStringLiteral(" {R} "); }, bkfReceiverEup,
       u"Wybierz miejsce prowadzenia działalności przejmującego."},
      {[](K& k) { k.ReceiverEupId = QStringLiteral("e"); }, bkfCarrier,
       u"Wybierz transportującego odpady (podmiot z rejestru BDO)."},
      {[](K& k) { k.CarrierCompanyId = QStringLiteral("c"); }, bkfWasteCode, u"Wybierz kod odpadu."},
      {[](K& k) { k.WasteCodeId = 7; }, bkfMass, u"Podaj masę odpadów w megagramach (Mg) - większą od zera."},
      {[](K& k) { k.WasteMass = 0.00005; }, bkfMass,
       u"Podaj masę odpadów w megagramach (Mg) - większą od zera."},
      {[](K& k) { k.WasteMass = 0.00006; }, bkfPlannedTime,
       u"Podaj planowaną datę i godzinę rozpoczęcia transportu."},
      {[](K& k) { k.RealTransportTime = SomeTime; }, bkfPlannedTime,
       u"Podaj planowaną datę i godzinę rozpoczęcia transportu."},
      {[](K& k) { k.PlannedTransportTime = SomeTime; }, bkfTransport, u"Zaznacz rodzaj środka transportu."},
      {[](K& k) {
         // Two faults are set at once: a description of blanks only and a registration number of
         // 21 characters. The description has to be reported first; the number comes up in the
         // next step, once the description is mended.
         k.TransportKinds = {btkOther};
         k.OtherTransportDescription = QStringLiteral(" \t ");
         k.VehicleRegNumber = QString(21, QLatin1Char('A'));
       },
       bkfOtherTransport, u"Opisz inny rodzaj środka transportu."},
      {[](K& k) { k.OtherTransportDescription = QStringLiteral("sanie"); }, bkfTransport,
       u"Numer rejestracyjny może mieć najwyżej 20 znaków."},
      {[](K& k) {
         // The text is 22 characters long with its two outer spaces, yet it passes the limit of
         // 20, so the length counts after trimming. The step then expects the failure it adds
         // itself, the missing "ex" description.
         k.VehicleRegNumber = QStringLiteral(" ") + QString(20, QLatin1Char('a')) + QStringLiteral(" ");
         k.WasteCodeExtended = true;
       },
       bkfExtended, u"Opisz rodzaj odpadu dla kodu „ex”."},
      {[](K& k) {
         // Turning the flag off lifts the demand for an "ex" description, even with the text
         // empty. The check then moves on to the reclassification text, where two spaces count as
         // empty.
         k.WasteCodeExtended = false;
         k.WasteCodeExtendedDescription.clear();
         k.HazardousWasteReclassification = true;
         k.HazardousWasteReclassificationDescription = QStringLiteral("  ");
       },
       bkfReclassification, u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."},
      {[](K& k) {
         k.HazardousWasteReclassificationDescription = QStringLiteral("inny");
         k.IsWasteGenerating = true;
       },
       bkfGenerating, u"Podaj miejsce wytworzenia odpadów (gminę z TERYT)."},
      {[](K& k) {
         k.WasteGeneratedTerytPk = QStringLiteral("1465011");
         // 1001 characters are one too many. The failure names no field, so bkfNone alone does not
         // mean that a card passed; the message tells the two apart. The last step puts two spaces
         // before 1000 characters and passes, as outer spaces are not counted.
         k.AdditionalInfo = QString(1001, QLatin1Char('x'));
       },
       bkfNone, u"Informacje dodatkowe mogą mieć najwyżej 1000 znaków."},
      {[](K& k) { k.AdditionalInfo = QStringLiteral("  ") + QString(1000, QLatin1Char('x')); }, bkfNone, u""},
  };
  // The false asks for the checks of a planned card; the next test passes true for those of an
  // approved one.
  RunCardSteps<K>(card, steps, [](const K& k) { return ValidateKpo(k, false); });
}

// The receiver and carrier stay empty throughout, yet the first failure is the waste code: the
// parties are not checked again at this stage. The real transport time takes the place of the
// planned one as the last thing asked for.
TEST(Bdo, ApprovedCardChecksSkipThePartiesAndNeedTheRealTime) {
  using K = TBdoKpo;
  TBdoKpo card;
  card.PlannedTransportTime = SomeTime;
  // The card has no KpoId and so counts as new, which means it still needs a means of transport.
  // Without this line the last step would not pass.
  card.TransportKinds = {btkRoad};
  // An "ex" description typed while the flag is off is emptied and never tested.
  card.WasteCodeExtendedDescription = QStringLiteral("x");
  const std::vector<TStep<K>> steps = {
      {nullptr, bkfWasteCode, u"Wybierz kod odpadu."},
      {[](K& k) {
         k.WasteCodeId = 1;
         // Filling in the code and a mass below the threshold in one step shows that the mass is
         // tested right after the code.
         k.WasteMass = 0.00004;
       },
       bkfMass, u"Podaj masę odpadów w megagramach (Mg) - większą od zera."},
      {[](K& k) { k.WasteMass = 1.5; }, bkfRealTime,
       u"Podaj rzeczywistą datę i godzinę rozpoczęcia transportu."},
      {[](K& k) { k.RealTransportTime = SomeTime; }, bkfNone, u""},
  };
  RunCardSteps<K>(card, steps, [](const K& k) { return ValidateKpo(k, true); });
}

TEST(Bdo, OnlyANewCardNeedsAMeansOfTransport) {
  // The register keeps no means of transport and reads none back: a card read
  // from it is saved and confirmed without one, a new card still needs it.
  TBdoKpo kpo;
  kpo.ReceiverCompanyId = QStringLiteral("r");
  kpo.ReceiverEupId = QStringLiteral("e");
  kpo.CarrierCompanyId = QStringLiteral("c");
  kpo.WasteCodeId = 7;
  kpo.WasteMass = 1;
  kpo.PlannedTransportTime = SomeTime;
  kpo.RealTransportTime = SomeTime;
  // The copy differs from the new card only in the KpoId set below, so any difference in the
  // results comes from that id.
  TBdoKpo read = kpo;
  read.KpoId = QStringLiteral("6b700000-0000-4000-8000-000000000001");
  // The results are computed while the array is built. Later changes to either card do not reach
  // them, which is why the checks after the loop call ValidateKpo again.
  const struct {
    TBdoValidationResult Result;
    TBdoKpoField Field;
  } cases[] = {
      {ValidateKpo(kpo, false), bkfTransport}, {ValidateKpo(kpo, true), bkfTransport},
      {ValidateKpo(read, false), bkfNone},     {ValidateKpo(read, true), bkfNone},
      {ValidateKpoCarrier(read), bkfNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Result.Field, c.Field) << S(c.Result.Message);
    // An error and a named field go together in these cases only. The overlong additional
    // information in the planned card test fails with bkfNone.
    EXPECT_EQ(c.Result.IsError(), c.Field != bkfNone);
  }
  // The means are the plan's alone: an update names none, so a read card
  // is never asked to describe one.
  read.TransportKinds = {btkOther};
  EXPECT_EQ(ValidateKpo(read, true).Field, bkfNone);
  // The same choice on a new card does demand a description, in contrast to the read card just
  // above.
  kpo.TransportKinds = {btkOther};
  EXPECT_EQ(ValidateKpo(kpo, false).Field, bkfOtherTransport);
}

// A decision is checked on its own values, without a card. The mass received follows the same
// threshold as the planned mass: 0.00005 fails and 0.00006 passes, and a negative mass fails too.
TEST(Bdo, DecisionChecks) {
  const struct {
    double Mass;
    bool Passes;
  } masses[] = {{0, false}, {0.00005, false}, {-1, false}, {0.00006, true}, {2.5, true}};
  for (const auto& c : masses) {
    const TBdoValidationResult result = ValidateConfirmReceive(c.Mass);
    EXPECT_EQ(result.IsError(), !c.Passes) << c.Mass;
    if (!c.Passes) {
      EXPECT_EQ(result.Field, bkfMass);
      EXPECT_EQ(result.Message,
                QStringLiteral("Podaj masę przejętych odpadów w megagramach (Mg) - większą od zera."));
    }
  }

  // A detail is demanded only for a reason that was ticked: brrVehicle alone passes with no code
  // and no mass, and a mass of 0 passes when brrMass is absent. With both brrMass and brrWasteCode
  // ticked, the code is asked for before the mass. No reason at all is an error that names no
  // field, so the message has to be compared as well.
  const struct {
    TBdoRejectReasons Reasons;
    int WasteCodeId;
    const char* WasteCode;
    double Mass;
    TBdoKpoField Field;
    const char16_t* Message;
  } rejections[] = {
      {{}, 0, "", 0, bkfNone, u"Zaznacz powód odrzucenia karty."},
      {{brrVehicle}, 0, "", 0, bkfNone, u""},
      {{brrMass, brrWasteCode}, 0, "", 0, bkfWasteCode, u"Wybierz właściwy kod odpadu."},
      {{brrMass, brrWasteCode}, 3, "15 01 02", 0, bkfMass, u"Podaj właściwą masę odpadów (Mg)."},
      {{brrMass}, 0, "", 0.00005, bkfMass, u"Podaj właściwą masę odpadów (Mg)."},
      {{brrMass}, 0, "", 0.2, bkfNone, u""},
      {{brrBadCompany, brrWasteCode}, 1, "15 01 02", 0, bkfNone, u""},
      // The code's text goes into the remarks: without it the code would be lost.
      {{brrWasteCode}, 1, " ", 0, bkfWasteCode, u"Wybierz właściwy kod odpadu."},
  };
  for (const auto& c : rejections) {
    TBdoRejection rejection;
    rejection.Reasons = c.Reasons;
    rejection.WasteCodeId = c.WasteCodeId;
    // The codes in the table are plain ASCII, so Latin-1 is enough here. The messages hold Polish
    // letters and are therefore kept as UTF-16.
    rejection.WasteCode = QString::fromLatin1(c.WasteCode);
    rejection.Mass = c.Mass;
    const TBdoValidationResult result = ValidateRejection(rejection);
    EXPECT_EQ(result.Field, c.Field);
    EXPECT_EQ(result.Message, QString::fromUtf16(c.Message));
  }
  EXPECT_FALSE(TBdoValidationResult::Ok().IsError());
  EXPECT_EQ(TBdoValidationResult::Make(bkfCommune, QStringLiteral("m")).Field, bkfCommune);
}

// Covers the record card and its kinds of entry, each starting from a default object. Only the
// text of the result is compared, and an empty text means that the object passes. The order
// differs between kinds: generated and excavated waste ask for the date first, while collected and
// treated waste ask for the mass first.
TEST(Bdo, RecordCardChecks) {
  using K = TBdoKeo;
  RunTextSteps<K>(
      TBdoKeo(),
      {
          {nullptr, u"Wybierz kod odpadu karty ewidencji."},
          {[](K& k) { k.WasteCodeId = 3; },
           u"Zaznacz rodzaj działalności (wytwarzanie, zbieranie, odzysk lub unieszkodliwianie)."},
          {[](K& k) {
             // One activity is enough to get past the activity check. The "ex" flag with a
             // description of one space then brings up the next failure.
             k.Activities = {bkeSalvage};
             k.WasteCodeExtended = true;
             k.WasteCodeExtendedDescription = QStringLiteral(" ");
           },
           u"Opisz rodzaj odpadu dla kodu „ex”."},
          {[](K& k) {
             k.WasteCodeExtendedDescription = QStringLiteral("ex");
             k.HazardousWasteReclassification = true;
           },
           u"Opisz rodzaj odpadu po zmianie statusu odpadu niebezpiecznego."},
          {[](K& k) { k.HazardousWasteReclassificationDescription = QStringLiteral("po"); }, u""},
      },
      ValidateKeo);

  using G = TBdoKeoGenerated;
  RunTextSteps<G>(
      TBdoKeoGenerated(),
      {
          {nullptr, u"Podaj datę wytworzenia odpadów."},
          {[](G& g) {
             g.ManufactureDate = SomeTime;
             // A negative mass gets its own message, ahead of the one for a missing mass. The next
             // step sets 0.00004, which is not negative but too small to count, so the mass is
             // asked for.
             g.MassExcludingInstallation = -0.5;
           },
           u"Masa odpadów nie może być ujemna."},
          {[](G& g) { g.MassExcludingInstallation = 0.00004; },
           u"Podaj masę wytworzonych odpadów (Mg) - w związku z eksploatacją instalacji lub poza "
           u"instalacją."},
          {[](G& g) { g.MassInstallation = 1; }, u"Podaj nazwę instalacji, w której wytworzono odpady."},
          {[](G& g) {
             // The name settles the demand raised by the installation mass of 1. Waste from
             // services then needs a commune, and an id made of spaces does not count as one.
             g.InstallationName = QStringLiteral("Linia 1");
             g.WasteFromServices = true;
             g.CommuneId = QStringLiteral("  ");
           },
           u"Podaj gminę pochodzenia odpadów z usług (TERYT)."},
          {[](G& g) { g.CommuneId = QStringLiteral("1465011"); }, u""},
          // Outside the installation only: no installation name needed.
          {[](G& g) {
             g.MassInstallation = 0;
             g.MassExcludingInstallation = 2;
             g.InstallationName.clear();
           },
           u""},
      },
      ValidateKeoGenerated);

  using E = TBdoKeoExcavated;
  RunTextSteps<E>(
      TBdoKeoExcavated(),
      {
          {nullptr, u"Podaj datę wydobycia odpadów ze składowiska."},
          {[](E& e) { e.ExcavatedDate = SomeTime; },
           u"Podaj masę odpadów wydobytych ze składowiska (Mg) - większą od zera."},
          {[](E& e) {
             e.WasteMass = 1;
             // 501 characters exceed the limit of 500. The following step puts a space before 500
             // characters and passes, so here too the length counts after trimming.
             e.InstallationName = QString(501, QLatin1Char('n'));
           },
           u"Nazwa instalacji może mieć najwyżej 500 znaków."},
          {[](E& e) { e.InstallationName = QStringLiteral(" ") + QString(500, QLatin1Char('n')); }, u""},
      },
      ValidateKeoExcavated);

  using F = TBdoKeoForwarded;
  RunTextSteps<F>(TBdoKeoForwarded(),
                  {
                      {nullptr, u"Podaj masę przekazanych odpadów (Mg) - większą od zera."},
                      {[](F& f) {
                         f.WasteMass = 1;
                         // Braces with nothing between them count as no card chosen. This text
                         // stays in place through the next steps, so the pass for
                         // btwPhysicalPersons shows that this way of transfer needs no transfer
                         // card.
                         f.KpoId = QStringLiteral(" {} ");
                       },
                       u"Wybierz kartę przekazania odpadów (KPO), na podstawie której przekazano odpady."},
                      // Abroad needs the foreign party, which only the register's portal takes.
                      {[](F& f) { f.TransferWay = btwExport; },
                       u"Wywóz odpadów poza terytorium RP wpisz w BDO (wymaga danych odbiorcy za granicą)."},
                      {[](F& f) { f.TransferWay = btwNotSelected; }, u"Wybierz sposób przekazania odpadów."},
                      {[](F& f) { f.TransferWay = btwPhysicalPersons; }, u""},
                      {[](F& f) {
                         // Going back to btwKpo brings back the need for a card, which any
                         // non-empty id meets here: the check does not look at the form of the id.
                         f.TransferWay = btwKpo;
                         f.KpoId = QStringLiteral("k");
                       },
                       u""},
                  },
                  ValidateKeoForwarded);

  using C = TBdoKeoCollected;
  // The default way of collection asks for a transfer card. The last step passes without one,
  // because bcwNotObligated does not need it.
  RunTextSteps<C>(TBdoKeoCollected(),
                  {
                      {nullptr, u"Podaj masę przyjętych odpadów (Mg) - większą od zera."},
                      {[](C& c) { c.WasteMass = 1; }, u"Podaj datę przejęcia odpadów."},
                      {[](C& c) { c.CollectedDate = SomeTime; },
                       u"Wybierz kartę przekazania odpadów (KPO), na podstawie której przyjęto odpady."},
                      {[](C& c) { c.CollectionWay = bcwImport; },
                       u"Przywóz odpadów spoza terytorium RP wpisz w BDO (wymaga danych przekazującego za "
                       u"granicą)."},
                      {[](C& c) { c.CollectionWay = bcwNotSelected; }, u"Wybierz sposób przyjęcia odpadów."},
                      {[](C& c) { c.CollectionWay = bcwNotObligated; }, u""},
                  },
                  ValidateKeoCollected);

  using T = TBdoKeoTreated;
  RunTextSteps<T>(
      TBdoKeoTreated(),
      {
          {nullptr, u"Podaj masę przetworzonych odpadów (Mg) - większą od zera."},
          {[](T& t) { t.WasteMass = 1; }, u"Podaj datę przetworzenia odpadów."},
          {[](T& t) { t.TreatedDate = SomeTime; }, u"Wybierz proces przetwarzania odpadów (R albo D)."},
          // A kind the register did not say is asked for.
          {[](T& t) {
             // WasteProcessId stays 10 through all later steps while the text changes from D10 to
             // R5 and back. The match between process and kind therefore rests on the text, and
             // the id only shows that a process was chosen.
             t.WasteProcessId = 10;
             t.WasteProcessText = QStringLiteral("D10 Przekształcanie termiczne");
             t.Kind = btrNotSelected;
           },
           u"Wybierz rodzaj przetwarzania odpadów."},
          {[](T& t) { t.Kind = btrRecycle; }, u"Do odzysku wybierz proces R."},
          {[](T& t) {
             t.Kind = btrNeutralization;
             t.WasteProcessText = QStringLiteral("R5");
           },
           u"Do unieszkodliwiania wybierz proces D."},
          {[](T& t) {
             // The leading space and the small letter are accepted as a D process, so the check
             // moves on to the PCB content. 100.5 and -0.1 are refused and exactly 100 passes, so
             // the upper bound belongs to the range.
             t.WasteProcessText = QStringLiteral(" d10");
             t.PcbContent = 100.5;
           },
           u"Zawartość PCB podaje się w procentach (0-100)."},
          {[](T& t) { t.PcbContent = -0.1; }, u"Zawartość PCB podaje się w procentach (0-100)."},
          {[](T& t) { t.PcbContent = 100; }, u""},
      },
      ValidateKeoTreated);
}

// The recovery kinds in the table need a process starting with R, and neutralization needs one
// starting with D, whatever the case or outer spaces. An empty or blank text counts as a match, so
// a missing process is left for ValidateKeoTreated to report.
TEST(Bdo, ProcessMatchesTreatmentKind) {
  const struct {
    TBdoTreatmentKind Kind;
    const char16_t* Text;
    bool Matches;
  } cases[] = {
      {btrRecycle, u"r 5", true},       {btrRecycle, u"D10", false},       {btrRecycle, u"", true},
      {btrNeutralization, u"  ", true}, {btrNeutralization, u"d5", true},  {btrNeutralization, u"R1", false},
      {btrFillingUp, u" R10 ", true},   {btrAnotherRecovery, u"X", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessMatchesTreatment(c.Kind, QString::fromUtf16(c.Text)), c.Matches)
        << S(QString::fromUtf16(c.Text));
}

// The ids count as empty when only spaces or braces are left: "{}" for the place is asked for
// again, while " {C} " is accepted as a client id.
TEST(Bdo, SettingsCheckWorksOnNormalisedSettings) {
  using T = TBdoSettings;
  TBdoSettings settings;
  settings.ClientId = QStringLiteral("   ");
  RunTextSteps<T>(settings,
                  {
                      {nullptr, u"Podaj identyfikator klienta API (Client ID) z konta BDO firmy."},
                      {[](T& s) { s.ClientId = QStringLiteral(" {C} "); },
                       u"Podaj klucz API (Client Secret) z konta BDO firmy."},
                      {[](T& s) { s.ClientSecret = QStringLiteral("secret"); },
                       u"Wybierz miejsce prowadzenia działalności (pobierz listę miejsc z BDO)."},
                      {[](T& s) { s.EupId = QStringLiteral("{}"); },
                       u"Wybierz miejsce prowadzenia działalności (pobierz listę miejsc z BDO)."},
                      {[](T& s) { s.EupId = QStringLiteral("e"); }, u""},
                  },
                  ValidateBdoSettings);
  // The steps worked on a copy, so this object still has its blank client id and is incomplete. If
  // RunTextSteps changed its argument, the settings would be complete by now and this line would
  // fail.
  EXPECT_FALSE(IsBdoSettingsComplete(settings));
  settings.ClientId = QStringLiteral("c");
  settings.ClientSecret = QStringLiteral("s");
  settings.EupId = QStringLiteral("e");
  EXPECT_TRUE(IsBdoSettingsComplete(settings));
}

} // namespace WASTRIX_TEST_UNIT
