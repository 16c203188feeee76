/*
 * Tests how waste transfer cards are written to, searched in and read from the register through
 * TBdoApi. The first group queues an expected request body or answer on the fake server, makes one
 * call and compares what was sent or raised, while two parser tests feed JSON straight to the
 * readers. The last group runs sender, receiver and carrier clients against a fake register that
 * stores cards, so there the order of calls matters: each step depends on the status the step
 * before it left. PlannedCard is the shared starting point, and its untidy values only prove
 * something together with the tidy values in the expected bodies.
 */
#include "BdoServerFixture.h"

#include "uBdoMunicipalReaders.h"
#include "uBdoReaders.h"
#include "uFakeBdoCards.h"

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string Kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const char* const CardId = "0a0b0c0d-1111-4222-8333-444455556666";
// The same id as CardId, but in braces, upper case and padded with spaces. Tests pass this form in
// and expect CardId in the body or address, which shows that the id is normalised on the way out.
const char* const CardIdBraced = " {0A0B0C0D-1111-4222-8333-444455556666} ";
// These ids are in the form a request must carry. PlannedCard gives some of them in braces,
// capitals or spaces, so keep the two spellings of one id in step.
const char* const ReceiverCompany = "bbbbbbbb-0000-4000-8000-000000000002";
const char* const ReceiverEup = "bbbbbbbb-0000-4000-8000-0000000000e2";
const char* const CarrierCompany = "cccccccc-0000-4000-8000-000000000003";
const char* const CarrierEup = "cccccccc-0000-4000-8000-0000000000e3";

// A planned card that passes its check, with values that normalisation changes.
TBdoKpo PlannedCard() {
  TBdoKpo kpo;
  // Each test gets its own copy and changes only what it is about. No id and no real transport
  // time are set below, so operations that need them must have them added first.
  NewKpo(kpo, bcrSender);
  kpo.CarrierCompanyId = QStringLiteral("{CCCCCCCC-0000-4000-8000-000000000003}");
  kpo.ReceiverCompanyId = QString::fromLatin1(ReceiverCompany);
  kpo.ReceiverEupId = QStringLiteral(" BBBBBBBB-0000-4000-8000-0000000000E2 ");
  kpo.WasteCodeId = 17;
  // Goes out as "KR 12345" when the card is planned: the ends are trimmed, the double space
  // becomes one and the letters become capitals.
  kpo.VehicleRegNumber = QStringLiteral(" kr  12345 ");
  // Masses are sent with four decimals, so 1.23456 appears as 1.2346 in the expected bodies.
  kpo.WasteMass = 1.23456;
  kpo.PlannedTransportTime = Local(2024, 3, 5, 14, 30);
  // A text of spaces alone counts as empty and is sent as null.
  kpo.CertificateNumberAndBoxNumbers = QStringLiteral("  ");
  kpo.AdditionalInfo = QStringLiteral(" Uwagi ż ");
  // WasteCodeExtended is not switched on here, so this text tells two operations apart: a plan
  // sends null in its place, an update sends the text itself.
  kpo.WasteCodeExtendedDescription = QStringLiteral("bez flagi");
  kpo.HazardousWasteReclassification = true;
  kpo.HazardousWasteReclassificationDescription = QStringLiteral(" opis ");
  kpo.IsWasteGenerating = true;
  kpo.WasteGeneratedTerytPk = QStringLiteral(" 1261011 ");
  // A plan turns this set into five flags. Road and other are true, the remaining three false, and
  // the description further down belongs to "other".
  kpo.TransportKinds = {btkRoad, btkOther};
  kpo.OtherTransportDescription = QStringLiteral(" wózek ");
  return kpo;
}

const std::string PlannedTail =
    R"("WasteProcessId":null,"CertificateNumberAndBoxNumbers":null,"AdditionalInfo":"Uwagi \u017C",)"
    R"("WasteCodeExtended":false,"WasteCodeExtendedDescription":null,)"
    R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis",)"
    R"("IsWasteGenerating":true,"WasteGeneratedTerytPk":"1261011","WasteGeneratingAdditionalInfo":null,)"
    R"("IsRoadTransport":true,"IsRailTransport":false,"IsWaterTransport":false,"IsAirTransport":false,)"
    R"("IsOtherTransport":true,"OtherTransportDescription":"w\u00F3zek"})";

// An update sends the card as it holds it, a description beside a flag that
// is off too (the register may hold it so), and no means of transport: no
// update names them.
const std::string UpdateTail =
    R"("WasteProcessId":null,"CertificateNumberAndBoxNumbers":null,"AdditionalInfo":"Uwagi \u017C",)"
    R"("WasteCodeExtended":false,"WasteCodeExtendedDescription":"bez flagi",)"
    R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis",)"
    R"("IsWasteGenerating":true,"WasteGeneratedTerytPk":"1261011","WasteGeneratingAdditionalInfo":null})";

} // namespace

class TBdoKpoTest : public TBdoServerTest {};

// One card is carried through plan, planned update and approved update, each copy built from the
// one before. A value changed early therefore shows up in the later bodies as well.
TEST_F(TBdoKpoTest, PlannedAndApprovedBodiesDifferInPartiesTimeAndId) {
  TBdoApi api(Settings());
  ExpectBody("POST", Kpo + "/create/plannedcard",
             std::string(R"({"CarrierCompanyId":"cccccccc-0000-4000-8000-000000000003",)") +
                 R"("ReceiverCompanyId":"bbbbbbbb-0000-4000-8000-000000000002",)" +
                 R"("ReceiverEupId":"bbbbbbbb-0000-4000-8000-0000000000e2",)" +
                 R"("WasteCodeId":17,"VehicleRegNumber":"KR 12345","WasteMass":1.2346,)" +
                 R"("PlannedTransportTime":"2024-03-05T14:30:00.000+01:00",)" + PlannedTail,
             // Odd on purpose: an id in braces and spaces.
             TFakeHttpAnswer::Json(200, {{"KpoId", " {0A0B0C0D-1111-4222-8333-444455556666} "}}).Odd());
  const TBdoKpo planned = PlannedCard();
  EXPECT_EQ(api.PlanKpo(planned), QString::fromLatin1(CardId));

  // The id given here is again the braced form, while the expected body has the plain one, so the
  // update has to normalise it too.
  TBdoKpo saved = planned;
  saved.KpoId = QString::fromLatin1(CardIdBraced);
  saved.VehicleRegNumber = QStringLiteral("KR 12345"); // as the plan sent it
  ExpectBody("PUT", Kpo + "/update/plannedcard",
             std::string(R"({"KpoId":")") + CardId +
                 R"(","CarrierCompanyId":"cccccccc-0000-4000-8000-000000000003",)" +
                 R"("ReceiverCompanyId":"bbbbbbbb-0000-4000-8000-000000000002",)" +
                 R"("ReceiverEupId":"bbbbbbbb-0000-4000-8000-0000000000e2",)" +
                 R"("WasteCodeId":17,"VehicleRegNumber":"KR 12345","WasteMass":1.2346,)" +
                 R"("PlannedTransportTime":"2024-03-05T14:30:00.000+01:00",)" + UpdateTail);
  api.UpdatePlannedKpo(saved);

  TBdoKpo approved = saved;
  // A July time beside the planned March one: the same local zone gives +02:00 here and +01:00
  // there, so an offset fixed once for both would fail.
  approved.RealTransportTime = Local(2024, 7, 6, 8, 0);
  approved.WasteProcessId = 5;
  // An emptied number must go out as null. The member stays in the body and is not sent as an
  // empty string.
  approved.VehicleRegNumber.clear();
  // The approved body has no carrier or receiver members and places WasteProcessId earlier, so the
  // first two members of UpdateTail are cut off. The length of the cut is measured from a copy of
  // that text, which must stay identical to the start of UpdateTail or the cut lands in the wrong
  // place.
  ExpectBody(
      "PUT", Kpo + "/update/approvedcard",
      std::string(R"({"KpoId":")") + CardId + R"(","WasteCodeId":17,"VehicleRegNumber":null,)" +
          R"("WasteMass":1.2346,"PlannedTransportTime":"2024-03-05T14:30:00.000+01:00",)" +
          R"("RealTransportTime":"2024-07-06T08:00:00.000+02:00","WasteProcessId":5,"CertificateNumber":null,)" +
          UpdateTail.substr(
              std::string(R"("WasteProcessId":null,"CertificateNumberAndBoxNumbers":null,)").size()));
  api.UpdateApprovedKpo(approved);

  // The approved card's update names the certificate as its schema does,
  // with the value the read carried under its own name.
  approved.CertificateNumberAndBoxNumbers = QStringLiteral("Cert 7");
  ExpectBody(
      "PUT", Kpo + "/update/approvedcard",
      std::string(R"({"KpoId":")") + CardId + R"(","WasteCodeId":17,"VehicleRegNumber":null,)" +
          R"("WasteMass":1.2346,"PlannedTransportTime":"2024-03-05T14:30:00.000+01:00",)" +
          R"("RealTransportTime":"2024-07-06T08:00:00.000+02:00","WasteProcessId":5,"CertificateNumber":"Cert 7",)" +
          UpdateTail.substr(
              std::string(R"("WasteProcessId":null,"CertificateNumberAndBoxNumbers":null,)").size()));
  api.UpdateApprovedKpo(approved);
}

// The three roles share one filter and differ only in the address and in the two party flags. A
// second, nearly empty filter then shows which members become null and which disappear.
TEST_F(TBdoKpoTest, SearchBodiesCarryTheRoleMembersTheYearRangeAndTheStatuses) {
  struct Case {
    TBdoCardRole Role;
    const char* Word;
    const char* Members;
  };
  // The flags name the two parties other than the one searching: a sender looks for the
  // counterparty among carriers and receivers, and so on.
  const Case cases[] = {
      {bcrSender, "sender", R"("SearchInCarriers":true,"SearchInReceivers":true)"},
      {bcrReceiver, "receiver", R"("SearchInCarriers":true,"SearchInSenders":true)"},
      {bcrCarrier, "carrier", R"("SearchInSenders":true,"SearchInReceivers":true)"},
  };
  TBdoKpoFilter filter = TBdoKpoFilter::ForYear(2024);
  // Given in a different order from the one expected in the body,
  // PLANNED;RECEIVE_CONFIRMATION;WITHDRAWN, so the order of the caller's list must not leak into
  // the request.
  filter.Statuses = {bcsWithdrawn, bcsPlanned, bcsReceiveConfirmation};
  filter.CounterpartyName = QStringLiteral(" Zakład ");
  filter.CardNumber = QStringLiteral(" KPO/1 ");
  // Shared by all the searches of this test, so the later call with page -3 is also held to Index
  // 1.
  const std::string pagination =
      R"({"PaginationParameters":{"Page":{"Index":1,"Size":50},"Order":{"IsAscending":false,"OrderColumn":"Default"}},)";
  // A year becomes a closed range in local time, from midnight on 1 January to 23:59:59 on 31
  // December, both at +01:00.
  const std::string rest =
      R"("Name":"Zak\u0142ad","CardNumber":"KPO/1","WasteCodeAndDescription":null,)"
      R"("CardStatusCodeNames":"PLANNED;RECEIVE_CONFIRMATION;WITHDRAWN",)"
      R"("TransportDateRange":true,"TransportDateFrom":"2024-01-01T00:00:00.000+01:00",)"
      R"("TransportDateTo":"2024-12-31T23:59:59.000+01:00","ReceiveConfirmationDateRange":false})";
  TBdoApi api(Settings());
  for (const Case& c : cases) {
    ExpectBody("POST", Kpo + "/" + c.Word + "/search", pagination + c.Members + "," + rest,
               FakeContractAnswer("POST", Kpo + "/" + c.Word + "/search",
                                  {{"Items", TFakeJson::array()}, {"HasNextPage", false}}));
    const TBdoKpoPage page = api.SearchKpo(c.Role, filter, 1);
    EXPECT_TRUE(page.Items.isEmpty()) << c.Word;
    EXPECT_FALSE(page.HasNextPage()) << c.Word;
  }

  // No year, no statuses, no name; a negative page asks for page 1.
  TBdoKpoFilter empty;
  empty.WasteText = QStringLiteral(" 15 01 ");
  // With no name to look for, both party flags are false. The status member and the two range
  // dates are left out altogether, unlike the empty texts, which are sent as null.
  ExpectBody("POST", Kpo + "/sender/search",
             pagination +
                 R"("SearchInCarriers":false,"SearchInReceivers":false,"Name":null,"CardNumber":null,)" +
                 R"("WasteCodeAndDescription":"15 01","TransportDateRange":false,)" +
                 R"("ReceiveConfirmationDateRange":false})",
             FakeContractAnswer("POST", Kpo + "/sender/search",
                                {{"Items", TFakeJson::array()}, {"HasNextPage", false}}));
  const TBdoKpoPage none = api.SearchKpo(bcrSender, empty, -3);
  // The number comes from the answer and not from the request: index 1 was asked for, yet 0 is
  // what the page reports.
  EXPECT_EQ(none.PageNumber, 0);
  EXPECT_EQ(none.TotalPages, 0);
  EXPECT_TRUE(none.Items.isEmpty());
}

// Each decision is checked for its exact members, and reasons are checked twice over: as flags and
// as the Polish sentence built from them in the remarks.
TEST_F(TBdoKpoTest, DecisionBodiesCarryTheirReasonMembers) {
  TBdoApi api(Settings());
  // An object left open after its first member. The text appended to it has to supply the rest and
  // the closing brace.
  const std::string id = std::string(R"({"KpoId":")") + CardId + "\",";
  // The remarks are the texts of the ticked reasons joined by "; ", and the reason that was not
  // ticked still goes out as false.
  ExpectBody(
      "PUT", Kpo + "/withdrawn",
      id +
          R"("Remarks":"Awaria (pojazdu, instalacji); Rezygnacja z przekazania",)"
          R"("IsWithdrawnReasonMistake":false,"IsWithdrawnReasonMalfunction":true,"IsWithdrawnReasonCancellation":true})");
  api.WithdrawKpo(QString::fromLatin1(CardIdBraced), {bwrMalfunction, bwrCancellation});

  struct Case {
    TBdoRejection Rejection;
    std::string Members;
  };
  // In the first case a code (12) and a mass (3.0) are given but only the vehicle is ticked, so
  // both must go out as null. In the second the reasons are ticked as mass, code, company, yet the
  // remarks list mass, company, code: the order is fixed and not the caller's. The mass 0.00025
  // becomes 0.0002 in the remark and in the member alike, and the trimmed free text follows after
  // a full stop.
  const Case cases[] = {
      {{{brrVehicle}, 12, 3.0, {}, {}},
       R"("Remarks":"Niezgodny \u015Brodek transportu","IsRejectionReasonMass":false,"IsRejectionReasonVehicle":true,"IsRejectionReasonBadCompany":false,)"
       R"("IsRejectionReasonWasteCode":false,"RejectionReasonWasteCodeId":null,"RejectionReasonMass":null})"},
      // The correct mass and code are in the remarks too: the contract's body has nothing else.
      {{{brrMass, brrWasteCode, brrBadCompany},
        12,
        0.00025,
        QStringLiteral(" Zwrot "),
        QStringLiteral("15 01 02")},
       R"("Remarks":"Niezgodna masa odpad\u00F3w (w\u0142a\u015Bciwa masa: 0,0002 Mg); Odpady nie dla tego przejmuj\u0105cego; )"
       R"(Niezgodny kod odpadu (w\u0142a\u015Bciwy kod odpadu: 15 01 02). Zwrot",)"
       R"("IsRejectionReasonMass":true,"IsRejectionReasonVehicle":false,"IsRejectionReasonBadCompany":true,)"
       R"("IsRejectionReasonWasteCode":true,"RejectionReasonWasteCodeId":12,"RejectionReasonMass":0.0002})"},
  };
  for (const Case& c : cases) {
    ExpectBody("PUT", Kpo + "/reject", id + c.Members);
    api.RejectKpo(QString::fromLatin1(CardId), c.Rejection);
  }

  // The mass is written with all four decimals, 2.5 as 2.5000, and the remarks are trimmed.
  ExpectBody("PUT", Kpo + "/assign/receiveconfirmation",
             id + R"("CorrectedWasteMass":2.5000,"Remarks":"bez uwag"})");
  api.ConfirmReceive(QString::fromLatin1(CardId), 2.5, QStringLiteral(" bez uwag "));
  // 0.00006 rounds up to 0.0001 and is therefore still a mass. Compare 0.00004 in
  // WritesAreCheckedBeforeAnythingIsSent, which is refused.
  ExpectBody("PUT", Kpo + "/assign/receiveconfirmation",
             id + R"("CorrectedWasteMass":0.0001,"Remarks":null})");
  api.ConfirmReceive(QString::fromLatin1(CardId), 0.00006, QStringLiteral("  "));

  TBdoKpo carrier = PlannedCard();
  carrier.KpoId = QString::fromLatin1(CardIdBraced);
  // One value feeds two members: the date, sent as local midnight of 6 March, and the time, sent
  // as the text 07:15.
  carrier.RealTransportTime = Local(2024, 3, 6, 7, 15);
  // The kinds ticked are the plan's alone; the number goes back as the card holds it.
  carrier.TransportKinds = {btkRail};
  carrier.VehicleRegNumber = QStringLiteral("KR 12345");
  ExpectBody("PUT", Kpo + "/carrier/update/approved/generateconfirmation",
             id + R"("VehicleRegNumber":"KR 12345","RealTransportDate":"2024-03-06T00:00:00.000+01:00",)" +
                 R"("RealTransportTime":"07:15"})");
  api.GenerateConfirmationByCarrier(carrier);

  // A revision takes a whole card but sends only the waste code, the mass and the two flags with
  // their descriptions. Vehicle, times and parties set on the card stay out of the body.
  ExpectBody(
      "PUT", Kpo + "/revise",
      id +
          R"("WasteCodeId":17,"WasteMass":1.2346,"WasteCodeExtended":false,"WasteCodeExtendedDescription":"bez flagi",)" +
          R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis"})");
  api.ReviseKpo(carrier);

  // These steps need nothing but the card, so all of them, the deletion included, send the same
  // body holding just the normalised id.
  for (const char* tail : {"/approve", "/generateconfirmation", "/status/transportconfirmation"})
    ExpectBody("PUT", Kpo + tail, std::string(R"({"KpoId":")") + CardId + "\"}");
  ExpectBody("DELETE", Kpo + "/delete", std::string(R"({"KpoId":")") + CardId + "\"}");
  api.ApproveKpo(QString::fromLatin1(CardIdBraced));
  api.GenerateConfirmation(QString::fromLatin1(CardIdBraced));
  api.ConfirmTransport(QString::fromLatin1(CardIdBraced));
  api.DeleteKpo(QString::fromLatin1(CardIdBraced));
}

// Refuses each operation with the same 403 and compares the whole message, so that a user can tell
// from the text alone which step failed. Each argument must pass the local checks, or the call
// would raise before reaching the server.
TEST_F(TBdoKpoTest, EveryOperationNamesItselfInItsErrors) {
  struct Case {
    const char* Method;
    std::string Target;
    // The words the error message must begin with. Several calls may share them, as both searches
    // do.
    const char16_t* Operation;
    std::function<void(TBdoApi&)> Call;
  };
  // The lambdas below capture this id and the two cards by reference, so they have to live as long
  // as the case list does.
  const QString id = QString::fromLatin1(CardIdBraced);
  TBdoKpo approved = PlannedCard();
  approved.KpoId = id;
  // Both the approved update and the carrier's confirmation are refused locally without a real
  // transport time, and then the 403 would never be met.
  approved.RealTransportTime = Local(2024, 3, 6, 7, 15);
  // A save names the card it saves.
  TBdoKpo planned = PlannedCard();
  planned.KpoId = id;
  const std::string docs = "/api/WasteRegister/DocumentService/v1/kpo";
  const std::vector<Case> cases = {
      {"POST", Kpo + "/carrier/search", u"Wyszukiwanie kart przekazania odpadów",
       [](TBdoApi& api) { api.SearchKpo(bcrCarrier, {}, 1); }},
      {"POST", Kpo + "/receiver/search", u"Wyszukiwanie kart przekazania odpadów",
       [](TBdoApi& api) { api.SearchAllKpo(bcrReceiver, {}); }},
      {"GET", Kpo + "/approved/card?KpoId=" + CardId + "&CompanyType=0",
       u"Pobieranie karty przekazania odpadów",
       [&](TBdoApi& api) { api.GetKpo(id, bcsApproved, bcrSender); }},
      {"POST", Kpo + "/create/plannedcard", u"Zapis karty przekazania odpadów",
       [](TBdoApi& api) { api.PlanKpo(PlannedCard()); }},
      {"PUT", Kpo + "/update/plannedcard", u"Zapis karty planowanej",
       [&](TBdoApi& api) { api.UpdatePlannedKpo(planned); }},
      {"PUT", Kpo + "/update/approvedcard", u"Zapis karty zatwierdzonej",
       [&](TBdoApi& api) { api.UpdateApprovedKpo(approved); }},
      {"DELETE", Kpo + "/delete", u"Usunięcie karty planowanej", [&](TBdoApi& api) { api.DeleteKpo(id); }},
      {"PUT", Kpo + "/approve", u"Zatwierdzenie karty", [&](TBdoApi& api) { api.ApproveKpo(id); }},
      {"PUT", Kpo + "/generateconfirmation", u"Wygenerowanie potwierdzenia",
       [&](TBdoApi& api) { api.GenerateConfirmation(id); }},
      {"PUT", Kpo + "/carrier/update/approved/generateconfirmation", u"Wygenerowanie potwierdzenia",
       [&](TBdoApi& api) { api.GenerateConfirmationByCarrier(approved); }},
      {"PUT", Kpo + "/withdrawn", u"Wycofanie karty",
       [&](TBdoApi& api) { api.WithdrawKpo(id, {bwrMistake}); }},
      {"PUT", Kpo + "/reject", u"Odrzucenie karty",
       [&](TBdoApi& api) {
         // A wrong company needs neither a correct mass nor a code, so zeros pass here. With
         // brrMass a zero mass would be refused before sending.
         api.RejectKpo(id, {{brrBadCompany}, 0, 0, {}, {}});
       }},
      {"PUT", Kpo + "/assign/receiveconfirmation", u"Potwierdzenie przejęcia odpadów",
       [&](TBdoApi& api) { api.ConfirmReceive(id, 1, {}); }},
      {"PUT", Kpo + "/status/transportconfirmation", u"Potwierdzenie transportu",
       [&](TBdoApi& api) { api.ConfirmTransport(id); }},
      {"PUT", Kpo + "/revise", u"Korekta karty odrzuconej", [&](TBdoApi& api) { api.ReviseKpo(approved); }},
      {"GET", docs + "/printingpage?KpoId=" + CardId, u"Wydruk karty przekazania odpadów",
       [&](TBdoApi& api) { api.PrintKpo(id); }},
      {"GET", docs + "/confirmation?KpoId=" + CardId, u"Wydruk potwierdzenia karty przekazania odpadów",
       [&](TBdoApi& api) { api.PrintKpoConfirmation(id); }},
  };
  TBdoApi api(Settings());
  // Logging in before the loop leaves the refusal to the operation under test.
  api.Authenticate();
  for (const Case& c : cases) {
    const EBdoApiError error =
        RefuseOnly(c.Method, c.Target, TFakeHttpAnswer::Message(403, "Odmowa."), [&] { c.Call(api); });
    EXPECT_EQ(error.StatusCode(), 403) << c.Target;
    // Only the opening words differ between cases. The explanation of a 403, the register's own
    // message and the HTTP code follow in the same form each time.
    EXPECT_EQ(error.Message(), QString::fromUtf16(c.Operation) +
                                   QStringLiteral(": Brak uprawnień w BDO do tej operacji (konto, rola "
                                                  "firmy na karcie albo status karty). Komunikat BDO: "
                                                  "Odmowa. (HTTP 403)"));
  }
}

// Invalid input has to raise a plain EBdoError carrying the checker's text, and must leave the
// server without a single request.
TEST_F(TBdoKpoTest, WritesAreCheckedBeforeAnythingIsSent) {
  TBdoKpo noReceiver = PlannedCard();
  // An id made of a space alone must count as missing.
  noReceiver.ReceiverCompanyId = QStringLiteral(" ");
  // An unchanged copy is enough: PlannedCard sets no real transport time, which a plan does not
  // need but an approved card does.
  TBdoKpo noRealTime = PlannedCard();
  TBdoKpo noCode = PlannedCard();
  noCode.WasteCodeId = 0;
  TBdoKpo noMass = PlannedCard();
  // Above zero as typed, yet refused with the "greater than zero" text: the check looks at the
  // mass as it would be sent, in four decimals.
  noMass.WasteMass = 0.00005;
  struct Case {
    std::function<void(TBdoApi&)> Call;
    QString Message;
  };
  const QString id = QString::fromLatin1(CardId);
  // Where the expected text comes from ValidateKpo or ValidateConfirmReceive, the test ties the
  // call to that checker and not to a wording. The other texts are spelled out. The receipt of
  // 0.00004 is expected to fail with the very message given for 0.
  const std::vector<Case> cases = {
      {[&](TBdoApi& api) { api.PlanKpo(noReceiver); }, ValidateKpo(noReceiver, false).Message},
      {[&](TBdoApi& api) { api.UpdatePlannedKpo(noReceiver); }, ValidateKpo(noReceiver, false).Message},
      {[&](TBdoApi& api) { api.UpdateApprovedKpo(noRealTime); }, ValidateKpo(noRealTime, true).Message},
      {[&](TBdoApi& api) { api.GenerateConfirmationByCarrier(noRealTime); },
       QStringLiteral("Podaj rzeczywistą datę i godzinę rozpoczęcia transportu.")},
      {[&](TBdoApi& api) { api.WithdrawKpo(id, {}); }, QStringLiteral("Zaznacz powód wycofania karty.")},
      {[&](TBdoApi& api) {
         // The mass is ticked as the reason but left at 0, so there is no correct mass to send.
         api.RejectKpo(id, {{brrMass}, 0, 0, {}, {}});
       },
       QStringLiteral("Podaj właściwą masę odpadów (Mg).")},
      {[&](TBdoApi& api) { api.ConfirmReceive(id, 0.00004, {}); }, ValidateConfirmReceive(0).Message},
      {[&](TBdoApi& api) { api.ReviseKpo(noCode); }, QStringLiteral("Wybierz kod odpadu.")},
      {[&](TBdoApi& api) { api.ReviseKpo(noMass); },
       QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera.")},
  };
  TBdoApi api(Settings());
  for (const Case& c : cases) {
    // An empty text would mean that the checker accepted the input, and the comparison below would
    // then have nothing to prove.
    ASSERT_FALSE(c.Message.isEmpty());
    // The first matching handler wins, so the one for EBdoApiError must stand before the one for
    // EBdoError. Swapped, an error from the register could pass as a local refusal.
    try {
      c.Call(api);
      ADD_FAILURE() << "nothing was raised: " << S(c.Message);
    } catch (const EBdoApiError&) {
      ADD_FAILURE() << "a register error: " << S(c.Message);
    } catch (const EBdoError& error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
  }
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TBdoKpoTest, APlanAnsweredWithoutAnIdRaisesWithStatusZero) {
  TBdoApi api(Settings());
  // Three ways to answer 200 without a usable id: a blank one, one under another member name, and
  // an array where an object is expected.
  for (const TFakeJson& answer :
       {TFakeJson{{"KpoId", " "}}, TFakeJson{{"Id", CardId}}, TFakeJson::array({CardId})}) {
    Server.Expect("POST", Kpo + "/create/plannedcard", TFakeHttpAnswer::Json(200, answer).Odd());
    const EBdoApiError error = Raised<EBdoApiError>([&] { api.PlanKpo(PlannedCard()); });
    // The HTTP exchange itself succeeded, so there is no failing status to report, and 0 marks
    // that.
    EXPECT_EQ(error.StatusCode(), 0) << answer.dump();
    EXPECT_EQ(error.Message(),
              QStringLiteral("Zapis karty przekazania odpadów: BDO nie zwróciło identyfikatora karty."));
  }
}

TEST(KpoFromSearchItem, ReadsNamesOfPersonsAndTheYearOfTheTransport) {
  // The item mixes the awkward cases: an id in braces, a padded lower-case status, an empty sender
  // name beside a person's name, both names for the receiver, and no real transport time.
  const TBdoJson item = TBdoJson::parse(R"({
    "kpoId": "{0A0B0C0D-1111-4222-8333-444455556666}", "cardNumber": "KPO/2024/7",
    "cardStatusCodeName": " approved ", "cardStatus": "Zatwierdzona", "wasteCode": "15 01 01",
    "wasteCodeDescription": "Opakowania z papieru", "vehicleRegNumber": "KR 1",
    "plannedTransportTime": "2023-12-31T23:30:00.000+01:00", "realTransportTime": null,
    "senderName": "", "senderFirstNameAndLastName": "Jan Kowalski",
    "receiverName": "Odbiorca", "receiverFirstAndLastName": "Anna Nowak",
    "kpoLastModifiedAt": "2024-01-02T10:00:00Z", "wasteCodeExtended": true,
    "wasteCodeExtendedDescription": "ex", "hazardousWasteReclassification": false})");
  const TBdoKpo kpo = KpoFromSearchItem(item, bcrReceiver);
  EXPECT_EQ(kpo.Role, bcrReceiver);
  EXPECT_EQ(kpo.KpoId, QString::fromLatin1(CardId));
  EXPECT_EQ(kpo.CardNumber, QStringLiteral("KPO/2024/7"));
  EXPECT_EQ(kpo.Status, bcsApproved);
  EXPECT_EQ(kpo.StatusText, QStringLiteral("Zatwierdzona"));
  // The person's name steps in only because the company name is empty. The receiver has both, and
  // there the company name wins.
  EXPECT_EQ(kpo.SenderName, QStringLiteral("Jan Kowalski"));
  EXPECT_EQ(kpo.ReceiverName, QStringLiteral("Odbiorca"));
  // With the real time null, the year is taken from the planned one, 31 December 2023 at 23:30.
  EXPECT_EQ(kpo.Year, 2023);
  // 10:00 in UTC is 11:00 in local winter time.
  EXPECT_EQ(kpo.LastModifiedAt, Local(2024, 1, 2, 11, 0));
  EXPECT_TRUE(kpo.WasteCodeExtended);
  EXPECT_EQ(kpo.WasteCodeExtendedDescription, QStringLiteral("ex"));
  EXPECT_TRUE(kpo.ReceiverCompanyId.isEmpty());

  TBdoJson real = item;
  // Ten past midnight on 1 January at +01:00 is still 2023 in UTC. The expected 2024 shows that
  // the real time takes precedence over the planned one and that the year is read in local time.
  real["realTransportTime"] = "2024-01-01T00:10:00.000+01:00";
  EXPECT_EQ(KpoFromSearchItem(real, bcrSender).Year, 2024);
  EXPECT_EQ(KpoFromSearchItem(TBdoJson::object(), bcrSender).Year, 0);
}

// A corrected mass the card's read left null or out is not known, never 0;
// one it sent is read as sent (a text too), rounded, 0 included.
TEST(KpoFromJson, ACorrectedMassTheReadDidNotCarryIsNotKnown) {
  const struct {
    // Raw text spliced into the object after its last member, hence the leading comma. An empty
    // text leaves the member out.
    const char* Member;
    std::optional<double> Mass;
  } cases[] = {
      {"", std::nullopt},
      {R"(,"CorrectedWasteMass":null)", std::nullopt},
      {R"(,"CorrectedWasteMass":0)", 0.0},
      {R"(,"CorrectedWasteMass":1.23456)", 1.2346},
      {R"(,"CorrectedWasteMass":"1,5")", 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Member);
    // The object carries both ids, so one text serves both readers. Its WasteMass of 2.5 would
    // show up in the result if a missing correction were ever filled in from the original mass.
    const TBdoJson object =
        TBdoJson::parse(std::string(R"({"KpoId":")") + CardId + R"(","KpokId":")" + CardId +
                        R"(","WasteMass":2.5,"CardSubtype":"TRANSFER")" + c.Member + "}");
    // Both sides are optional values, and an empty one does not equal 0.0, so "not known" and
    // "corrected to zero" cannot be mixed up here.
    EXPECT_EQ(KpoFromJson(object, bcrSender).CorrectedWasteMass, c.Mass);
    EXPECT_EQ(KpokFromJson(object, bcrSender).CorrectedWasteMass, c.Mass);
  }
}

// ---------------------------------------------------------------------------
// Against the stateful register

class TBdoKpoRegisterTest : public TBdoKpoTest {
protected:
  // The names given here come back in the search results, where the life cycle test compares them.
  void SetUp() override {
    TBdoKpoTest::SetUp();
    AddParties("Wytwórca", "Odbiorca odpadów", "Przewoźnik");
  }

  TBdoKpoPage Page1(TBdoApi& api) { return api.SearchKpo(bcrSender, {}, 1); }

  // Members are built in this order and before SetUp runs, so the fake register is in place before
  // the three clients, and the clients exist before the parties are added.
  TFakeBdoCards Cards{Server};
  TBdoApi Sender{Settings()};
  TBdoApi Receiver{PartySettings(BdoReceiver)};
  TBdoApi Carrier{PartySettings(BdoCarrier)};
};

// Follows one card from plan to confirmed transport and tries a forbidden call at many of the
// stops. A 403 stands for the wrong party, a 400 for the wrong status and a 404 for an unknown
// card.
TEST_F(TBdoKpoRegisterTest, ACardGoesThroughItsLifeCycleAndRefusesWhatItsStatusDoesNotAllow) {
  // Reads the status from the fake's own store and not through the API, so a fault in reading
  // cards cannot hide a wrong status.
  const auto status = [&](const QString& id) { return Cards.Kpo(S(id)).value("CardStatusCodeName", ""); };
  // Hands back the message so that a caller can also check its wording; many calls need only the
  // code.
  const auto refused = [&](int code, const std::function<void()>& call) {
    const EBdoApiError error = Raised<EBdoApiError>(call);
    EXPECT_EQ(error.StatusCode(), code);
    return error.Message();
  };

  TBdoKpo card = PlannedCard();
  const QString id = Sender.PlanKpo(card);
  EXPECT_EQ(status(id), "PLANNED");
  card.KpoId = id;
  // An update sends the number back as the card holds it: as the plan sent it.
  card.VehicleRegNumber = QStringLiteral("KR 12345");
  card.WasteMass = 2;
  Sender.UpdatePlannedKpo(card);
  EXPECT_EQ(Cards.Kpo(S(id))["WasteMass"], 2.0);

  EXPECT_TRUE(
      refused(403, [&] { Receiver.ApproveKpo(id); }).startsWith(QStringLiteral("Zatwierdzenie karty: ")));
  EXPECT_TRUE(
      refused(400, [&] {
        Sender.GenerateConfirmation(id);
      }).contains(QStringLiteral("Komunikat BDO: Karta o statusie PLANNED nie pozwala na tę operację.")));
  EXPECT_TRUE(refused(400, [&] {
                Sender.PrintKpoConfirmation(id);
              }).startsWith(QStringLiteral("Wydruk potwierdzenia karty przekazania odpadów: ")));
  Sender.ApproveKpo(id);
  EXPECT_EQ(status(id), "APPROVED");
  refused(400, [&] { Sender.UpdatePlannedKpo(card); });

  // Has to be set before the next two calls, since both refuse a card without a real transport
  // time.
  card.RealTransportTime = Local(2024, 3, 6, 7, 15);
  card.TransportKinds = {btkRail};
  Sender.UpdateApprovedKpo(card);
  Carrier.GenerateConfirmationByCarrier(card);
  EXPECT_EQ(status(id), "CONFIRMATION_GENERATED");
  // The waste has to be received before the transport can be confirmed. The same call by the same
  // client succeeds once the receiver has confirmed.
  refused(400, [&] { Carrier.ConfirmTransport(id); });
  Receiver.ConfirmReceive(id, 1.9, QStringLiteral(" zgodnie "));
  EXPECT_EQ(status(id), "RECEIVE_CONFIRMATION");
  refused(400, [&] { Receiver.RejectKpo(id, {{brrVehicle}, 0, 0, {}, {}}); });
  // The status already allows this step, as the carrier's call right after it shows, so the
  // refusal is about the party.
  refused(403, [&] { Receiver.ConfirmTransport(id); });
  Carrier.ConfirmTransport(id);

  const TBdoKpo read = Receiver.GetKpo(id, bcsTransportConfirmation, bcrReceiver);
  EXPECT_EQ(read.Role, bcrReceiver);
  EXPECT_EQ(read.KpoId, id);
  EXPECT_EQ(read.Status, bcsTransportConfirmation);
  EXPECT_EQ(read.StatusText, QStringLiteral("Potwierdzenie transportu"));
  EXPECT_EQ(read.Year, 2024);
  EXPECT_TRUE(read.CardNumber.startsWith(QStringLiteral("KPO/2024/")));
  EXPECT_EQ(read.SenderCompanyId, QString::fromLatin1(CompanyId));
  EXPECT_EQ(read.SenderEupId, QString::fromLatin1(EupId));
  EXPECT_EQ(read.ReceiverEupId, QString::fromLatin1(ReceiverEup));
  EXPECT_EQ(read.CarrierCompanyId, QString::fromLatin1(CarrierCompany));
  EXPECT_EQ(read.WasteCodeId, 17);
  // The correction does not overwrite the declared mass: 2.0 stays as the sender saved it and the
  // receiver's 1.9 stands beside it.
  EXPECT_EQ(read.WasteMass, 2.0);
  EXPECT_EQ(read.CorrectedWasteMass, 1.9);
  EXPECT_EQ(read.Remarks, QStringLiteral("zgodnie"));
  EXPECT_EQ(read.RealTransportTime, card.RealTransportTime);
  EXPECT_EQ(read.PlannedTransportTime, card.PlannedTransportTime);
  EXPECT_TRUE(read.ReceiveConfirmationTime.isValid());
  EXPECT_TRUE(read.TransportKinds.IsEmpty()); // the card reads carry no means of transport
  EXPECT_EQ(read.VehicleRegNumber, QStringLiteral("KR 12345"));
  EXPECT_EQ(read.WasteGeneratedTerytPk, QStringLiteral("1261011"));
  EXPECT_EQ(read.HazardousWasteReclassificationDescription, QStringLiteral("opis"));
  EXPECT_TRUE(read.SenderName.isEmpty()); // names come from the search item
  EXPECT_EQ(Carrier.PrintKpoConfirmation(id), QByteArray::fromStdString(FakePdfBytes()));

  // Rejected, revised, withdrawn; a card no longer planned is not deleted.
  const QString second = Sender.PlanKpo(PlannedCard());
  Sender.ApproveKpo(second);
  Sender.GenerateConfirmation(second);
  Receiver.RejectKpo(second, {{brrVehicle}, 0, 0, {}, {}});
  EXPECT_EQ(status(second), "REJECTED");
  TBdoKpo revised = PlannedCard();
  revised.KpoId = second;
  revised.WasteMass = 3;
  refused(403, [&] { Receiver.ReviseKpo(revised); });
  Sender.ReviseKpo(revised);
  // A revision puts the rejected card back to where the receiver can decide again, not back to
  // planned or approved.
  EXPECT_EQ(status(second), "CONFIRMATION_GENERATED");
  EXPECT_EQ(Cards.Kpo(S(second))["WasteMass"], 3.0);
  Sender.WithdrawKpo(second, {bwrCancellation});
  EXPECT_EQ(status(second), "WITHDRAWN");
  refused(400, [&] { Sender.DeleteKpo(second); });
  // The fixed id was never planned in this register, which hands out its own ids.
  refused(404, [&] { Sender.ApproveKpo(QString::fromLatin1(CardId)); });

  const QString third = Sender.PlanKpo(PlannedCard());
  EXPECT_EQ(Cards.KpoCount(), 3);
  Sender.DeleteKpo(third);
  EXPECT_EQ(Cards.KpoCount(), 2);

  // Each party finds the cards by its role, newest first, with the names.
  const TBdoList<TBdoKpo> sent = Sender.SearchAllKpo(bcrSender, TBdoKpoFilter::ForYear(2024));
  // Three cards were planned and one deleted. The withdrawn one is still stored, so it is found
  // and, being newer, comes first.
  ASSERT_EQ(sent.Items.size(), 2);
  EXPECT_FALSE(sent.Capped);
  EXPECT_EQ(sent.Items[0].KpoId, second);
  EXPECT_EQ(sent.Items[0].Status, bcsWithdrawn);
  EXPECT_EQ(sent.Items[1].ReceiverName, QStringLiteral("Odbiorca odpadów"));
  EXPECT_EQ(sent.Items[1].SenderName, QStringLiteral("Wytwórca"));
  TBdoKpoFilter done;
  done.Statuses = {bcsTransportConfirmation};
  const TBdoList<TBdoKpo> carried = Carrier.SearchAllKpo(bcrCarrier, done);
  ASSERT_EQ(carried.Items.size(), 1);
  EXPECT_EQ(carried.Items[0].KpoId, id);
  EXPECT_EQ(carried.Items[0].Role, bcrCarrier);
  // The role limits the search to cards on which the caller is that party, and the receiver has
  // sent none.
  EXPECT_TRUE(Receiver.SearchAllKpo(bcrSender, {}).Items.isEmpty());
  EXPECT_TRUE(Sender.SearchAllKpo(bcrSender, TBdoKpoFilter::ForYear(2023)).Items.isEmpty());
}

// Covers the ways a full search may end: no next page, an empty page that claims more, and the
// limit of 200 pages. Capped and Complete are separate signs, and the middle case is incomplete
// without being capped.
TEST_F(TBdoKpoRegisterTest, SearchingAllPagesStopsByItsRules) {
  const std::string search = Kpo + "/sender/search";
  const TFakeJson card{{"SenderCompanyId", CompanyId},
                       {"PlannedTransportTime", "2024-02-01T08:00:00.000+01:00"}};

  // One page that says there is no next one: one request.
  Cards.AddKpos(card, 3);
  // The login and the clearing come first so that only the requests of the search are left to
  // count.
  Sender.Authenticate();
  Server.ClearRequests();
  TBdoList<TBdoKpo> all = Sender.SearchAllKpo(bcrSender, {});
  EXPECT_EQ(all.Items.size(), 3);
  EXPECT_FALSE(all.Capped);
  EXPECT_EQ(Server.CountOf("POST", search), 1);

  // A second page without items ends the list even when it claims more, as
  // an incomplete list.
  Server.ClearRequests();
  const TFakeJson item{{"KpoId", CardId}};
  Server.Expect("POST", search,
                FakeContractAnswer(
                    "POST", search,
                    {{"Items", {item}}, {"PageNumber", 1}, {"TotalPagesNumber", 5}, {"HasNextPage", true}}));
  Server.Expect("POST", search,
                FakeContractAnswer("POST", search,
                                   {{"Items", TFakeJson::array()},
                                    {"PageNumber", 2},
                                    {"TotalPagesNumber", 5},
                                    {"HasNextPage", true}}));
  all = Sender.SearchAllKpo(bcrSender, {});
  // The row from the first page is kept although the second page brought nothing. Both pages
  // promise five in total, but no third one is asked for.
  EXPECT_EQ(all.Items.size(), 1);
  EXPECT_FALSE(all.Capped);
  EXPECT_FALSE(all.Complete());
  EXPECT_EQ(Server.CountOf("POST", search), 2);

  // A register that ends at page 200 gives a complete list; one that goes on
  // is cut there and says so.
  for (const bool endless : {false, true}) {
    // The handler answers in place of the stored cards, one row a page with an id made from the
    // page number. The number of rows therefore equals the number of pages read, and the last id
    // tells where reading stopped. For the finite register, page 200 reports no next page; for the
    // endless one it reports 201 pages and more to come.
    Cards.OnSearchPage([endless](int page, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
      const TFakeJson item{{"KpoId", FakeGuid(page)}};
      const bool more = endless || page < 200;
      return TFakeHttpAnswer::Json(200, {{"Items", {item}},
                                         {"PageNumber", page},
                                         {"TotalPagesNumber", more ? page + 1 : page},
                                         {"HasNextPage", more}});
    });
    Server.ClearRequests();
    all = Sender.SearchAllKpo(bcrSender, {});
    EXPECT_EQ(all.Items.size(), 200);
    // Both runs read the same 200 rows, so this flag is what tells a caller that the list was cut.
    EXPECT_EQ(all.Capped, endless);
    EXPECT_EQ(all.Items.back().KpoId, Q(FakeGuid(200)));
    const std::vector<TFakeHttpRequest> pages = Server.RequestsTo("POST", search);
    // Must hold before the last request is looked at, since back() on an empty vector is
    // undefined.
    ASSERT_EQ(pages.size(), 200u);
    EXPECT_EQ(pages.back().Json()["PaginationParameters"]["Page"]["Index"], 200);
  }
}

TEST_F(TBdoKpoRegisterTest, ATokenLostInTheMiddleOfAListIsRenewedAndAFailureDiscardsThePages) {
  const std::string search = Kpo + "/sender/search";
  // At 50 cards a page this makes three pages, of 50, 50 and 20.
  Cards.AddKpos({{"SenderCompanyId", CompanyId}}, 120);
  int expired = 0;
  Cards.OnSearchPage([&](int page, TFakeBdoState& state) -> std::optional<TFakeHttpAnswer> {
    // The counter moves only when page 2 is asked for. The first time it is 0 and the tokens are
    // dropped; on the repeat it is 1 and the page is served, so the loss happens once.
    if (page == 2 && expired++ == 0)
      state.Tokens.clear();
    // No answer from the handler lets the fake register serve the page from its stored cards.
    return std::nullopt;
  });
  const TBdoList<TBdoKpo> all = Sender.SearchAllKpo(bcrSender, {});
  EXPECT_EQ(all.Items.size(), 120);
  // One token from the first login and one from the renewal in the middle of the list.
  EXPECT_EQ(Server.IssuedTokens(), 2);
  EXPECT_EQ(Server.CountOf("POST", search), 4); // the page after went twice

  Cards.OnSearchPage([](int page, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
    // Pages 1 and 2 are read before this, yet the call raises, so the caller gets no partial list
    // that could be taken for a whole one.
    if (page == 3)
      return TFakeHttpAnswer::Message(503, "Przerwa techniczna.");
    return std::nullopt;
  });
  const EBdoApiError error = Raised<EBdoApiError>([&] { Sender.SearchAllKpo(bcrSender, {}); });
  EXPECT_EQ(error.StatusCode(), 503);
  EXPECT_TRUE(
      error.Message().startsWith(QStringLiteral("Wyszukiwanie kart przekazania odpadów: Usługa BDO")));

  // Two 401 in a row on a page: the caller sees the login text.
  Cards.OnSearchPage([](int page, TFakeBdoState&) -> std::optional<TFakeHttpAnswer> {
    // Unlike the first handler, this one refuses page 2 each time, so a renewed token does not
    // help and the 401 has to reach the caller instead of being retried without end.
    if (page == 2)
      return TFakeHttpAnswer::Message(401, "Token wygasł.");
    return std::nullopt;
  });
  EXPECT_EQ(Raised<EBdoApiError>([&] { Sender.SearchAllKpo(bcrSender, {}); }).StatusCode(), 401);
}

} // namespace WASTRIX_TEST_UNIT
