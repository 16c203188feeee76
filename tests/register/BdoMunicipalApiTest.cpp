/*
 * Tests the register client for municipal waste cards (KPOK) and municipal record cards (KEOK)
 * against a fake HTTP server. The first fixture queues answers on that server, calls the client,
 * and compares the exact request text, the parsed result or the raised error. The second fixture
 * adds a stateful register and clients for a receiver and a carrier, so a card's status and
 * ownership decide what succeeds. Table-driven helpers check that refused input sends nothing and
 * that a failing operation names itself. Free reader tests parse JSON without a server.
 */
#include "BdoServerFixture.h"

#include "uBdoMunicipalApi.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"

#include <functional>

namespace WASTRIX_TEST_UNIT {

namespace {

// The two base paths; each test appends the operation's suffix, such as "/approve/card", so a
// changed base path has to be edited here only for the card operations. Printing and commune
// searches use other services and spell out their own paths.
const std::string Kpok = "/api/WasteRegister/WasteTransferCard/v1/Kpok";
const std::string Keok = "/api/WasteRegister/MunicipalWasteRecordCard/v1/Keok";
// The canonical form of the id: lower case, no braces, no spaces. Request bodies and query strings
// are expected to carry this form whichever form the caller gave.
const char* const CardId = "0a0b0c0d-1111-4222-8333-444455556666";
// The same id as CardId with spaces, braces and capitals. Passing this one in and expecting CardId
// on the wire shows that the client normalises ids before using them.
const char* const CardIdBraced = " {0A0B0C0D-1111-4222-8333-444455556666} ";
const char* const ReceiverCompany = "bbbbbbbb-0000-4000-8000-000000000002";
const char* const ReceiverEup = "bbbbbbbb-0000-4000-8000-0000000000e2";
const char* const CarrierCompany = "cccccccc-0000-4000-8000-000000000003";
const char* const CarrierEup = "cccccccc-0000-4000-8000-0000000000e3";
// The paging block of a first request: page 1 of 50 rows. Bodies are compared as text, so the
// member order and the absence of spaces matter here.
const std::string Pagination1 =
    R"("PaginationParameters":{"Page":{"Index":1,"Size":50},"Order":{"IsAscending":false,"OrderColumn":"Default"}})";

// Builds a body with the id as its single member: IdBody("KpokId") gives
// {"KpokId":"0a0b0c0d-1111-4222-8333-444455556666"}.
std::string IdBody(const char* member) { return std::string("{\"") + member + "\":\"" + CardId + "\"}"; }

// A planned card that passes its check, with values that normalisation changes.
TBdoKpok PlannedCard(TBdoKpokSubtype subtype) {
  // The sender's role is used because the own company plans the card; the carrier and the receiver
  // are then the counterparties that have to be filled in.
  TBdoKpok kpok = NewKpok(subtype, bcrSender);
  kpok.CarrierCompanyId = QStringLiteral("{CCCCCCCC-0000-4000-8000-000000000003}");
  kpok.ReceiverCompanyId = QString::fromLatin1(ReceiverCompany);
  kpok.ReceiverEupId = QStringLiteral(" BBBBBBBB-0000-4000-8000-0000000000E2 ");
  kpok.CommuneId = QStringLiteral(" 1261011 ");
  kpok.CommuneArea = QStringLiteral(" miejski ");
  kpok.WasteCodeId = 17;
  // Planning sends this as "KR 12345": trimmed, in capitals, with the double space reduced to one.
  // Tests of updates set the clean form themselves, because an update sends the number as the card
  // holds it.
  kpok.VehicleRegNumber = QStringLiteral(" kr  12345 ");
  // Five decimals on purpose: bodies carry masses with four, so this one is expected as 1.2346.
  kpok.WasteMass = 1.23456;
  // A winter date, so the expected text ends in +01:00. The approved card's July date covers the
  // summer offset.
  kpok.PlannedTransportTime = Local(2024, 3, 5, 14, 30);
  kpok.AdditionalInfo = QStringLiteral(" Uwagi ż ");
  // Set while the WasteCodeExtended flag stays off. Creating a card drops the description to null,
  // while updates and revisions send it, so this one value tells the two behaviours apart.
  kpok.WasteCodeExtendedDescription = QStringLiteral("bez flagi");
  kpok.HazardousWasteReclassification = true;
  kpok.HazardousWasteReclassificationDescription = QStringLiteral(" opis ");
  // Two kinds, so the expected flags mix true and false. The description of the other means is
  // sent along with btkOther.
  kpok.TransportKinds = {btkRoad, btkOther};
  kpok.OtherTransportDescription = QStringLiteral(" wózek ");
  return kpok;
}

// Each fragment ends with a comma so that fragments can be joined in the order the client writes
// them. Both id spellings given by PlannedCard, braces and spaces in capitals, appear here in
// canonical form.
const std::string Parties = R"("CarrierCompanyId":"cccccccc-0000-4000-8000-000000000003",)"
                            R"("ReceiverCompanyId":"bbbbbbbb-0000-4000-8000-000000000002",)"
                            R"("ReceiverEupId":"bbbbbbbb-0000-4000-8000-0000000000e2",)";
const std::string CardTail =
    R"("AdditionalInfo":"Uwagi \u017C","WasteCodeExtended":false,"WasteCodeExtendedDescription":null,)"
    R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis",)"
    R"("IsRoadTransport":true,"IsRailTransport":false,"IsWaterTransport":false,"IsAirTransport":false,)"
    R"("IsOtherTransport":true,"OtherTransportDescription":"w\u00F3zek"})";
// An update sends the card as it holds it, a description beside a flag that
// is off too, and no means of transport: no update names them.
const std::string UpdateTail =
    R"("AdditionalInfo":"Uwagi \u017C","WasteCodeExtended":false,"WasteCodeExtendedDescription":"bez flagi",)"
    R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis"})";

// Calls that must raise EBdoError (not a register error) with the message.
struct TCheckCase {
  // Takes the client as an argument so the table can be written before the helper runs each call
  // against the fixture's own client.
  std::function<void(TBdoMunicipalApi&)> Call;
  QString Message;
};

} // namespace

// Wires one client to the fake server and gives the tables of refusal cases their two runners.
// Tests build on the server expectations of the base fixture.
class TBdoMunicipalApiTest : public TBdoServerTest {
protected:
  // Each call raises its check's message and nothing is sent.
  void ExpectRefusedBeforeSending(const std::vector<TCheckCase>& cases) {
    for (const TCheckCase& c : cases) {
      // Many expected messages come from the validators themselves. An empty one would mean the
      // validator accepted the input and the case tests nothing, so the whole run stops here.
      ASSERT_FALSE(c.Message.isEmpty());
      try {
        c.Call(Client);
        ADD_FAILURE() << "nothing was raised: " << S(c.Message);
      } catch (const EBdoApiError&) {
        // The handler for register errors stands before the one for EBdoError because handlers are
        // tried in order. The other way round, a register error that is also an EBdoError would be
        // taken for a local check.
        ADD_FAILURE() << "a register error: " << S(c.Message);
      } catch (const EBdoError& error) {
        EXPECT_EQ(error.Message(), c.Message);
      }
    }
    // Looks at the server's whole request log once after the last case, so a test must not have
    // sent anything, not even a login, before it calls this helper.
    EXPECT_TRUE(Server.Requests().empty());
  }

  // One row of the table of failing calls. Target includes the query string where there is one,
  // and Operation is the Polish name expected at the start of the message, held as UTF-16 for
  // QString::fromUtf16.
  struct TNameCase {
    const char* Method;
    std::string Target;
    const char16_t* Operation;
    std::function<void(TBdoMunicipalApi&)> Call;
  };

  // Each call sends one request to its target and opens its error with its name.
  void ExpectNamedRefusals(const std::vector<TNameCase>& cases) {
    // Logging in first means that the calls in the table start authenticated, and the one request
    // expected of each is the operation's own.
    Api.Authenticate();
    for (const TNameCase& c : cases) {
      // The server answers with 403 and its own text, "Odmowa.". The call has to turn this into a
      // register error that keeps both the status and the text.
      const EBdoApiError error =
          RefuseOnly(c.Method, c.Target, TFakeHttpAnswer::Message(403, "Odmowa."), [&] { c.Call(Client); });
      EXPECT_EQ(error.StatusCode(), 403) << c.Target;
      // The message is put together from the operation's name, the client's explanation of a 403,
      // the register's own words and the HTTP status. The name is the only part that differs from
      // case to case.
      EXPECT_EQ(error.Message(), QString::fromUtf16(c.Operation) +
                                     QStringLiteral(": Brak uprawnień w BDO do tej operacji (konto, rola "
                                                    "firmy na karcie albo status karty). Komunikat BDO: "
                                                    "Odmowa. (HTTP 403)"));
    }
  }

  // Declared before Client, which keeps a pointer to it. Members are built in this order and
  // destroyed in reverse, so the pointer stays valid for the client's whole life.
  TBdoApi Api{Settings()};
  TBdoMunicipalApi Client{&Api};
};

// Passing null has to fail in the constructor with a readable message, rather than later at the
// first call.
TEST(TBdoMunicipalApi, RequiresTheRegisterClient) {
  try {
    TBdoMunicipalApi client(nullptr);
    ADD_FAILURE() << "nothing was raised";
  } catch (const EArgumentNilException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Klient odpadów komunalnych wymaga klienta API BDO."));
  }
}

// ---------------------------------------------------------------------------
// KPOK

TEST_F(TBdoMunicipalApiTest, CardBodiesCarryTheMassOnlyForTransferAndThePartiesOnlyWhenPlanned) {
  // The members shared by planned and approved bodies, kept apart from the parties and the times
  // because those vary. The commune's number and area are expected without the spaces PlannedCard
  // gives them.
  const std::string common = R"("CommuneId":"1261011","CommuneArea":"miejski","WasteCodeId":17,)"
                             R"("VehicleRegNumber":"KR 12345",)";
  const std::string planned = R"("PlannedTransportTime":"2024-03-05T14:30:00.000+01:00",)";
  // The card holds a mass of 1.23456, yet the receive body has no WasteMass at all. The answer
  // returns the id in braces, so the result below also shows that ids read from answers are
  // normalised.
  ExpectBody("POST", Kpok + "/create/plannedreceivecard", "{" + Parties + common + planned + CardTail,
             TFakeHttpAnswer::Json(200, {{"KpokId", CardIdBraced}}).Odd());
  EXPECT_EQ(Client.PlanKpok(PlannedCard(bksReceive)), QString::fromLatin1(CardId));
  // The transfer subtype goes to a different path and puts the rounded mass between the vehicle
  // number and the planned time; the rest of the body is the same.
  ExpectBody("POST", Kpok + "/create/plannedtransfercard",
             "{" + Parties + common + R"("WasteMass":1.2346,)" + planned + CardTail,
             TFakeHttpAnswer::Json(200, {{"KpokId", CardId}}));
  EXPECT_EQ(Client.PlanKpok(PlannedCard(bksTransfer)), QString::fromLatin1(CardId));

  // A saved card needs its id, which becomes the first member of the body. Without the cleaned
  // vehicle number the body would carry the untidy one, since updates send it as held.
  TBdoKpok saved = PlannedCard(bksTransfer);
  saved.KpokId = QString::fromLatin1(CardIdBraced);
  saved.VehicleRegNumber = QStringLiteral("KR 12345"); // as the plan sent it
  const std::string id = std::string(R"({"KpokId":")") + CardId + "\",";
  // A planned card can still change its parties, so the update names them again. UpdateTail then
  // replaces CardTail: the unflagged description is kept and the transport flags are gone.
  ExpectBody("PUT", Kpok + "/update/plannedtransfercard",
             id + Parties + common + R"("WasteMass":1.2346,)" + planned + UpdateTail);
  Client.UpdatePlannedKpok(saved);

  TBdoKpok approved = PlannedCard(bksReceive);
  approved.KpokId = QString::fromLatin1(CardId);
  approved.VehicleRegNumber = QStringLiteral("KR 12345");
  approved.RealTransportTime = Local(2024, 7, 6, 8, 0);
  // Once approved, the parties are no longer sent, and the real start of transport joins the
  // planned one. The July time is written with +02:00 and the March time with +01:00, so the
  // offset belongs to each date and not to the day of the run.
  ExpectBody("PUT", Kpok + "/update/approvedreceivecard",
             id + common + planned + R"("RealTransportTime":"2024-07-06T08:00:00.000+02:00",)" + UpdateTail);
  Client.UpdateApprovedKpok(approved);
}

TEST_F(TBdoMunicipalApiTest, SearchBodiesLeaveOutTheOwnRoleAndCarryTheSubtype) {
  // Role selects the path word. Members are the two counterparty flags expected for it, without
  // the searcher's own role.
  struct Case {
    TBdoCardRole Role;
    const char* Word;
    const char* Members;
  };
  const Case cases[] = {
      {bcrSender, "sender", R"("SearchInReceivers":true,"SearchInCarriers":true)"},
      {bcrReceiver, "receiver", R"("SearchInSenders":true,"SearchInCarriers":true)"},
      {bcrCarrier, "carrier", R"("SearchInSenders":true,"SearchInReceivers":true)"},
  };
  // ForYear sets both the subtype and the transport dates. For 2024 the range runs from 1 January
  // 00:00:00 to 31 December 23:59:59 in local time, as the expected text below shows.
  TBdoKpokFilter filter = TBdoKpokFilter::ForYear(bksTransfer, 2024);
  // Given in the order rejected, approved but expected as "APPROVED;REJECTED": the text follows a
  // fixed order of statuses and not the order in which they were listed.
  filter.Statuses = {bcsRejected, bcsApproved};
  filter.CounterpartyName = QStringLiteral(" Zakład ");
  filter.CardNumber = QStringLiteral(" KPOK/1 ");
  // Everything after the role flags, which is the same for all three roles. An unset waste text is
  // sent as null, while the unused confirmation range sends just its false flag without any dates.
  const std::string rest =
      R"("Name":"Zak\u0142ad","CardNumber":"KPOK/1","WasteCodeAndDescription":null,)"
      R"("CardStatusCodeNames":"APPROVED;REJECTED","CardSubtype":"TRANSFER",)"
      R"("TransportDateRange":true,"TransportDateFrom":"2024-01-01T00:00:00.000+01:00",)"
      R"("TransportDateTo":"2024-12-31T23:59:59.000+01:00","ReceiveConfirmationDateRange":false})";
  // Each role gets one empty page that offers no next one, so a single request has to end the
  // search without marking it as capped.
  for (const Case& c : cases) {
    ExpectBody("POST", Kpok + "/" + c.Word + "/search", "{" + Pagination1 + "," + c.Members + "," + rest,
               FakeContractAnswer("POST", Kpok + "/" + c.Word + "/search",
                                  {{"Items", TFakeJson::array()}, {"HasNextPage", false}}));
    const TBdoList<TBdoKpok> found = Client.SearchKpok(c.Role, filter);
    EXPECT_TRUE(found.Items.isEmpty()) << c.Word;
    EXPECT_FALSE(found.Capped) << c.Word;
  }

  // The default filter names no counterparty, and the two search flags turn false, whereas the
  // filter with a name above sends them as true. Statuses and dates that are not set are left out
  // altogether, while Name and CardNumber stay as null.
  TBdoKpokFilter empty;
  empty.WasteText = QStringLiteral(" 20 03 01 ");
  ExpectBody(
      "POST", Kpok + "/receiver/search",
      "{" + Pagination1 + R"(,"SearchInSenders":false,"SearchInCarriers":false,"Name":null,)" +
          R"("CardNumber":null,"WasteCodeAndDescription":"20 03 01",)" +
          R"("CardSubtype":"RECEIVE","TransportDateRange":false,"ReceiveConfirmationDateRange":false})",
      TFakeHttpAnswer::Json(200, TFakeJson::array()).Odd());
  // The answer here is a bare array instead of an object with Items. It is accepted as an empty
  // page.
  EXPECT_TRUE(Client.SearchKpok(bcrReceiver, empty).Items.isEmpty());
}

TEST_F(TBdoMunicipalApiTest, SearchPagesGoOnWhileTheRegisterOffersMoreAndSayWhenCapped) {
  // Every row has an id of its own: a row listed again by id would be one row.
  int made = 0;
  // The counter is captured by reference, so ids keep rising from one page to the next: page(2,
  // true) followed by page(1, false) makes three different cards.
  const auto page = [&made](int items, bool next) {
    TFakeJson list = TFakeJson::array();
    for (int i = 0; i < items; ++i, ++made)
      list.push_back({{"KpokId", FakeGuid(made + 1)}, {"CardNumber", "KPOK/" + std::to_string(made)}});
    // A row that is not an object. The expected counts leave it out, so the client has to skip it
    // without giving up the page.
    list.push_back("nie obiekt");
    return TFakeHttpAnswer::Json(200, {{"Items", list}, {"HasNextPage", next}}).Odd();
  };
  struct Case {
    std::vector<TFakeHttpAnswer> Pages;
    int Items;
  };
  // In the second and third cases the next page holds nothing usable: no Items although
  // HasNextPage is true, or an array with just a number. Both end the search with the rows found
  // so far, 2 and 1, and neither counts as capped.
  const std::vector<Case> cases = {
      {{page(2, true), page(1, false)}, 3},
      {{page(2, true), TFakeHttpAnswer::Json(200, {{"HasNextPage", true}}).Odd()}, 2},
      {{page(1, true), TFakeHttpAnswer::Json(200, TFakeJson::array({1})).Odd()}, 1},
  };
  for (const Case& c : cases) {
    // The count at the end of the loop covers one case, so requests of the previous case must be
    // forgotten first.
    Server.ClearRequests();
    for (const TFakeHttpAnswer& answer : c.Pages)
      Server.Expect("POST", Kpok + "/sender/search", answer);
    const TBdoList<TBdoKpok> found = Client.SearchKpok(bcrSender, {});
    EXPECT_EQ(found.Items.size(), c.Items);
    EXPECT_FALSE(found.Capped);
    // Both pages of a case must have been asked for and nothing beyond them; this catches a search
    // that stops early as well as one that runs on.
    EXPECT_EQ(Server.CountOf("POST", Kpok + "/sender/search"), static_cast<int>(c.Pages.size()));
  }

  Server.ClearRequests();
  // Each page offers another one, so nothing but the client's own limit can end this search. With
  // one usable row per page the result has BdoMaxPages items.
  for (int i = 0; i < BdoMaxPages; ++i)
    Server.Expect("POST", Kpok + "/sender/search", page(1, true));
  const TBdoList<TBdoKpok> capped = Client.SearchKpok(bcrSender, {});
  EXPECT_TRUE(capped.Capped);
  EXPECT_EQ(capped.Items.size(), BdoMaxPages);
  const std::vector<TFakeHttpRequest> sent = Server.RequestsTo("POST", Kpok + "/sender/search");
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(BdoMaxPages));
  // Page numbers start at 1, so the last request carries BdoMaxPages itself and no request for the
  // following page was sent.
  EXPECT_EQ(sent.back().Json()["PaginationParameters"]["Page"]["Index"], BdoMaxPages);
}

TEST_F(TBdoMunicipalApiTest, DecisionBodiesCarryTheCardIdAndTheirMembers) {
  // The bodies checked in this test begin with the card id. The calls are given the braced form,
  // so normalisation is checked along with each decision.
  const std::string id = std::string(R"({"KpokId":")") + CardId + "\",";
  const QString braced = QString::fromLatin1(CardIdBraced);
  // The caller gives just a reason, and the remark is made from it: bwrMistake becomes "Błąd w
  // karcie". The reasons not chosen are sent as false and not left out.
  ExpectBody(
      "PUT", Kpok + "/card/withdrawn",
      id +
          R"("Remarks":"B\u0142\u0105d w karcie","IsWithdrawnReasonMistake":true,"IsWithdrawnReasonMalfunction":false,"IsWithdrawnReasonCancellation":false})");
  Client.WithdrawKpok(braced, {bwrMistake});
  ExpectBody(
      "PUT", Kpok + "/reject/card",
      id +
          R"("Remarks":"Niezgodny \u015Brodek transportu","IsRejectionReasonMass":false,"IsRejectionReasonVehicle":true,"IsRejectionReasonBadCompany":false,)" +
          R"("IsRejectionReasonWasteCode":false,"RejectionReasonWasteCodeId":null,"RejectionReasonMass":null})");
  // The 12 and the 3.0 come without the waste code or mass reason, so the body carries null for
  // both. Leftover values from unticked choices must not reach the register.
  Client.RejectKpok(braced, {{brrVehicle}, 12, 3.0, {}, {}});
  ExpectBody("PUT", Kpok + "/assign/receiveconfirmation",
             id + R"("CorrectedWasteMass":2.5000,"Remarks":"bez uwag"})");
  // The corrected mass is written with four decimals, 2.5 as 2.5000, and the remark is trimmed.
  Client.ConfirmReceive(braced, 2.5, QStringLiteral(" bez uwag "));
  // Without an end time the member is still present, as null. The second call shows the same
  // member filled in.
  ExpectBody("PUT", Kpok + "/status/transportconfirmation", id + R"("ReceiptEndingTime":null})");
  Client.ConfirmTransport(braced, {});
  ExpectBody("PUT", Kpok + "/status/transportconfirmation",
             id + R"("ReceiptEndingTime":"2024-03-06T16:45:00.000+01:00"})");
  Client.ConfirmTransport(braced, Local(2024, 3, 6, 16, 45));

  // A receive card on purpose: its plan would carry no mass, which makes the mass in the revision
  // further down worth checking.
  TBdoKpok card = PlannedCard(bksReceive);
  card.KpokId = braced;
  card.RealTransportTime = Local(2024, 3, 6, 7, 15);
  // The kinds ticked are the plan's alone; the number goes back as the card holds it.
  card.TransportKinds = {btkRail};
  card.VehicleRegNumber = QStringLiteral("KR 12345");
  // The one RealTransportTime is split for this operation: a date at midnight with its offset, and
  // the hour as the plain text "07:15".
  ExpectBody("PUT", Kpok + "/carrier/update/approved/generateconfirmation",
             id + R"("VehicleRegNumber":"KR 12345","RealTransportDate":"2024-03-06T00:00:00.000+01:00",)" +
                 R"("RealTransportTime":"07:15"})");
  Client.GenerateConfirmationByCarrier(card);
  // A revision carries the mass for the receive subtype as well.
  ExpectBody(
      "PUT", Kpok + "/revise",
      id +
          R"("WasteCodeId":17,"WasteMass":1.2346,"WasteCodeExtended":false,"WasteCodeExtendedDescription":"bez flagi",)" +
          R"("HazardousWasteReclassification":true,"HazardousWasteReclassificationDescription":"opis"})");
  Client.ReviseKpok(card);

  // The three expectations are queued before any of the calls is made. They can wait together
  // because each has its own path, and each body holds nothing but the id.
  for (const char* tail : {"/approve/card", "/promote/confirmationgenerated"})
    ExpectBody("PUT", Kpok + tail, IdBody("KpokId"));
  ExpectBody("DELETE", Kpok + "/delete", IdBody("KpokId"));
  Client.ApproveKpok(braced);
  Client.GenerateConfirmation(braced);
  Client.DeleteKpok(braced);
}

// Goes through the card operations with one refusal each, so an operation added to the client
// needs a row of its own here.
TEST_F(TBdoMunicipalApiTest, EveryCardOperationNamesItselfInItsErrors) {
  const QString id = QString::fromLatin1(CardIdBraced);
  TBdoKpok approved = PlannedCard(bksTransfer);
  approved.KpokId = id;
  // Without the real transport time, both the update of an approved card and the carrier's
  // confirmation would be refused by a local check, and no request would be sent to answer with
  // 403.
  approved.RealTransportTime = Local(2024, 3, 6, 7, 15);
  // A save names the card it saves.
  TBdoKpok planned = PlannedCard(bksReceive);
  planned.KpokId = id;
  // Printouts come from the document service and not from the card service, hence a base path of
  // its own.
  const std::string docs = "/api/WasteRegister/DocumentService/v1/kpok";
  // The full target is compared, so the table also fixes how calls become paths: the subtype
  // chooses "plannedtransfercard" or "plannedreceivecard", the sender's role gives CompanyType=0,
  // and " Kraków M " is trimmed and then escaped as Krak%C3%B3w%20M. The two ways to generate a
  // confirmation share one name.
  ExpectNamedRefusals({
      {"POST", Kpok + "/carrier/search", u"Wyszukiwanie kart przekazania odpadów komunalnych",
       [](TBdoMunicipalApi& c) { c.SearchKpok(bcrCarrier, {}); }},
      {"GET", Kpok + "/approved/card?KpokId=" + CardId + "&CompanyType=0",
       u"Pobieranie karty przekazania odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.GetKpok(id, bcsApproved, bcrSender); }},
      {"POST", Kpok + "/create/plannedtransfercard", u"Zapis karty przekazania odpadów komunalnych",
       [](TBdoMunicipalApi& c) { c.PlanKpok(PlannedCard(bksTransfer)); }},
      {"PUT", Kpok + "/update/plannedreceivecard", u"Zapis karty planowanej",
       [&](TBdoMunicipalApi& c) { c.UpdatePlannedKpok(planned); }},
      {"PUT", Kpok + "/update/approvedtransfercard", u"Zapis karty zatwierdzonej",
       [&](TBdoMunicipalApi& c) { c.UpdateApprovedKpok(approved); }},
      {"DELETE", Kpok + "/delete", u"Usunięcie karty planowanej",
       [&](TBdoMunicipalApi& c) { c.DeleteKpok(id); }},
      {"PUT", Kpok + "/approve/card", u"Zatwierdzenie karty",
       [&](TBdoMunicipalApi& c) { c.ApproveKpok(id); }},
      {"PUT", Kpok + "/promote/confirmationgenerated", u"Wygenerowanie potwierdzenia",
       [&](TBdoMunicipalApi& c) { c.GenerateConfirmation(id); }},
      {"PUT", Kpok + "/carrier/update/approved/generateconfirmation", u"Wygenerowanie potwierdzenia",
       [&](TBdoMunicipalApi& c) { c.GenerateConfirmationByCarrier(approved); }},
      {"PUT", Kpok + "/card/withdrawn", u"Wycofanie karty",
       [&](TBdoMunicipalApi& c) { c.WithdrawKpok(id, {bwrMistake}); }},
      {"PUT", Kpok + "/reject/card", u"Odrzucenie karty",
       [&](TBdoMunicipalApi& c) {
         // This reason needs neither a mass nor a waste code, so the zeros pass the local check
         // and the request is sent.
         c.RejectKpok(id, {{brrBadCompany}, 0, 0, {}, {}});
       }},
      {"PUT", Kpok + "/assign/receiveconfirmation", u"Potwierdzenie przejęcia odpadów",
       [&](TBdoMunicipalApi& c) { c.ConfirmReceive(id, 1, {}); }},
      {"PUT", Kpok + "/status/transportconfirmation", u"Potwierdzenie transportu",
       [&](TBdoMunicipalApi& c) { c.ConfirmTransport(id, {}); }},
      {"PUT", Kpok + "/revise", u"Korekta karty odrzuconej",
       [&](TBdoMunicipalApi& c) { c.ReviseKpok(approved); }},
      {"GET", docs + "/transfer/printingpage?KpokId=" + CardId,
       u"Wydruk karty przekazania odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.PrintKpok(id, bksTransfer); }},
      {"GET", docs + "/confirmation?KpokId=" + CardId,
       u"Wydruk potwierdzenia karty przekazania odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.PrintKpokConfirmation(id); }},
      {"GET", "/api/WasteRegister/v1/Search/searchterytcommune?query=Krak%C3%B3w%20M",
       u"Wyszukiwanie gminy w BDO",
       [](TBdoMunicipalApi& c) { c.SearchCommunes(QStringLiteral(" Kraków M ")); }},
  });
}

TEST_F(TBdoMunicipalApiTest, CardWritesAreCheckedBeforeAnythingIsSent) {
  // Each card below is valid except for the one thing its name tells, so the message can come from
  // that check alone.
  TBdoKpok noCommune = PlannedCard(bksReceive);
  noCommune.CommuneId = QStringLiteral("  ");
  TBdoKpok noMass = PlannedCard(bksTransfer);
  // Rounded to the four decimals that are sent, 0.00004 becomes 0.0000, so it has to be refused
  // just as a missing mass is.
  noMass.WasteMass = 0.00004;
  TBdoKpok noRealTime = PlannedCard(bksReceive);
  // A receive card can be planned without a mass, since its plan does not send one. A revision
  // does send it, so zero is refused there for this subtype too.
  TBdoKpok reviseNoMass = PlannedCard(bksReceive);
  reviseNoMass.WasteMass = 0;
  const QString id = QString::fromLatin1(CardId);
  // Where a shared validator exists, its message is the expected one, so the text can be reworded
  // in one place. The flag passed to ValidateKpok is false for a planned card and true for an
  // approved one, which adds the real transport time to the check.
  ExpectRefusedBeforeSending({
      {[&](TBdoMunicipalApi& c) { c.PlanKpok(noCommune); }, ValidateKpok(noCommune, false).Message},
      {[&](TBdoMunicipalApi& c) { c.PlanKpok(noMass); }, ValidateKpok(noMass, false).Message},
      {[&](TBdoMunicipalApi& c) { c.UpdatePlannedKpok(noCommune); }, ValidateKpok(noCommune, false).Message},
      {[&](TBdoMunicipalApi& c) { c.UpdateApprovedKpok(noRealTime); },
       ValidateKpok(noRealTime, true).Message},
      {[&](TBdoMunicipalApi& c) { c.GenerateConfirmationByCarrier(noRealTime); },
       QStringLiteral("Podaj rzeczywistą datę i godzinę rozpoczęcia transportu.")},
      {[&](TBdoMunicipalApi& c) { c.ReviseKpok(reviseNoMass); },
       QStringLiteral("Podaj masę odpadów w megagramach (Mg) - większą od zera.")},
      {[&](TBdoMunicipalApi& c) { c.WithdrawKpok(id, {}); },
       QStringLiteral("Zaznacz powód wycofania karty.")},
      {[&](TBdoMunicipalApi& c) {
         c.RejectKpok(id, {{brrMass}, 0, 0, {}, {}});
       },
       ValidateRejection({{brrMass}, 0, 0, {}, {}}).Message},
      {[&](TBdoMunicipalApi& c) { c.ConfirmReceive(id, 0, {}); }, ValidateConfirmReceive(0).Message},
  });
}

TEST_F(TBdoMunicipalApiTest, APlanAnsweredWithoutAnIdRaisesWithStatusZero) {
  // Three ways to answer without a usable id: a blank one, a member with a similar name, and an
  // array in place of the object. The HTTP status is 200 each time, so the body alone gives the
  // failure away.
  for (const TFakeJson& answer :
       {TFakeJson{{"KpokId", " "}}, TFakeJson{{"KpoId", CardId}}, TFakeJson::array({CardId})}) {
    Server.Expect("POST", Kpok + "/create/plannedreceivecard", TFakeHttpAnswer::Json(200, answer).Odd());
    const EBdoApiError error = Raised<EBdoApiError>([&] { Client.PlanKpok(PlannedCard(bksReceive)); });
    // Zero tells the caller that the register did not refuse the request over HTTP, but that its
    // answer could not be used.
    EXPECT_EQ(error.StatusCode(), 0) << answer.dump();
    EXPECT_EQ(error.Message(),
              QStringLiteral(
                  "Zapis karty przekazania odpadów komunalnych: BDO nie zwróciło identyfikatora karty."));
  }
}

TEST(KpokReaders, TakeTheSubtypeOfTheFilterOnlyForSearchItems) {
  // The keys start with a small letter here and with a capital in the card read further down, and
  // the status is in lower case; the readers accept these spellings. The null subtype leaves room
  // for the one given by the filter.
  const TBdoJson item = TBdoJson::parse(R"({
    "kpokId": "{0A0B0C0D-1111-4222-8333-444455556666}", "cardNumber": "KPOK/2024/7",
    "cardStatusCodeName": "approved", "cardStatus": "Zatwierdzona", "cardSubtype": null,
    "plannedTransportTime": "2023-12-31T23:30:00.000+01:00",
    "senderName": "", "senderFirstNameAndLastName": "Jan Kowalski", "receiverFirstAndLastName": "Anna Nowak",
    "kpokLastModifiedAt": "2024-01-02T10:00:00Z", "additionalInfo": "uwagi", "communeId": "1261011"})");
  const TBdoKpok found = KpokFromSearchItem(item, bcrCarrier, bksTransfer);
  EXPECT_EQ(found.Role, bcrCarrier);
  EXPECT_EQ(found.KpokId, QString::fromLatin1(CardId));
  EXPECT_EQ(found.Subtype, bksTransfer);
  EXPECT_EQ(found.Status, bcsApproved);
  // The company name is empty, so the person's name is used. The key for the receiver's person is
  // spelt differently from the sender's, and both have to be known.
  EXPECT_EQ(found.SenderName, QStringLiteral("Jan Kowalski"));
  EXPECT_EQ(found.ReceiverName, QStringLiteral("Anna Nowak"));
  // The year comes from the planned transport time in local terms, 31 December 2023 at 23:30, and
  // not from the modification in January 2024.
  EXPECT_EQ(found.Year, 2023);
  // The register gives 10:00 UTC, which is 11:00 in Polish winter time.
  EXPECT_EQ(found.LastModifiedAt, Local(2024, 1, 2, 11, 0));
  EXPECT_EQ(found.AdditionalInfo, QStringLiteral("uwagi"));
  // The commune is present in the item but deliberately not taken from a search result; a caller
  // that needs it has to read the card itself.
  EXPECT_TRUE(found.CommuneId.isEmpty());
  // With both times present the real one decides: 2025 instead of 2023. Ten past midnight at
  // +01:00 is still 2024 in UTC, so this also shows that the year is the local one. A subtype in
  // the item wins over that of the filter.
  TBdoJson both = item;
  both["realTransportTime"] = "2025-01-01T00:10:00.000+01:00";
  both["cardSubtype"] = "RECEIVE";
  EXPECT_EQ(KpokFromSearchItem(both, bcrSender, bksTransfer).Year, 2025);
  EXPECT_EQ(KpokFromSearchItem(both, bcrSender, bksTransfer).Subtype, bksReceive);
  // With neither time to go by, the year is 0, which stands for unknown.
  EXPECT_EQ(KpokFromSearchItem(TBdoJson::object(), bcrSender, bksReceive).Year, 0);

  const TBdoKpok read = KpokFromJson(TBdoJson::parse(R"({
    "KpokId": "0A0B0C0D-1111-4222-8333-444455556666", "Year": 2024, "CommuneId": "1261011",
    "CommuneArea": "wiejski", "ReceiverEupId": "{BBBBBBBB-0000-4000-8000-0000000000E2}",
    "WasteMass": 1.23456, "ReceiptEndingTime": "2024-03-06T16:45:00.000+01:00",
    "IsRailTransport": true, "IsOtherTransport": true, "OtherTransportDescription": "wózek",
    "SenderName": "nie w odczycie", "Remarks": "bez uwag"})"),
                                     bcrReceiver);
  // The JSON names no subtype, and the reader leaves it at receive. It does not work it out from
  // the mass, although a mass is present.
  EXPECT_EQ(read.Subtype, bksReceive);
  EXPECT_EQ(read.Year, 2024);
  EXPECT_EQ(read.CommuneId, QStringLiteral("1261011"));
  EXPECT_EQ(read.CommuneArea, QStringLiteral("wiejski"));
  EXPECT_EQ(read.ReceiverEupId, QString::fromLatin1(ReceiverEup));
  // Masses are rounded to four decimals when read as well, 1.23456 to 1.2346, so a card that is
  // read and saved again sends the same number.
  EXPECT_EQ(read.WasteMass, 1.2346);
  EXPECT_EQ(read.ReceiptEndingTime, Local(2024, 3, 6, 16, 45));
  EXPECT_EQ(read.TransportKinds, (TBdoTransportKinds{btkRail, btkOther}));
  EXPECT_EQ(read.OtherTransportDescription, QStringLiteral("wózek"));
  EXPECT_EQ(read.Remarks, QStringLiteral("bez uwag"));
  // The name is in the JSON but a card read does not take it over; names come from search items.
  EXPECT_TRUE(read.SenderName.isEmpty());
  // JSON of the wrong kind does not raise here: the result is an empty card that still knows the
  // role it was read for.
  const TBdoKpok cleared = KpokFromJson(TBdoJson::array(), bcrCarrier);
  EXPECT_EQ(cleared.Role, bcrCarrier);
  EXPECT_TRUE(cleared.KpokId.isEmpty());
}

TEST_F(TBdoMunicipalApiTest, CommunesAreSoughtFromThreeCharactersAndNamedWithoutRaising) {
  // Answers the commune requests from the records added below, until a test queues an answer of
  // its own for the same path.
  TFakeBdoMunicipal municipal(Server);
  municipal.AddCommune({{"PK", "1261011"},
                        {"gmina", "Kraków"},
                        {"rodzaj_gminy", "gmina miejska"},
                        {"powiat", "Kraków"},
                        {"wojewodztwo", "małopolskie"},
                        {"fulltext", ""}});
  // Its name also begins with "Krak", but it has no id. The search must leave it out, which is why
  // a single commune is expected.
  municipal.AddCommune({{"PK", ""}, {"gmina", "Krakówek"}});
  municipal.AddCommune({{"PK", "1206052"}, {"gmina", "Wieliczka"}, {"fulltext", " Wieliczka - miasto "}});

  // Spaces do not count towards the three characters: "  Kr  " is two once trimmed, so the result
  // is empty and nothing is asked of the register.
  EXPECT_TRUE(Client.SearchCommunes(QStringLiteral("  Kr  ")).isEmpty());
  EXPECT_TRUE(Server.Requests().empty());
  const QList<TBdoCommune> found = Client.SearchCommunes(QStringLiteral(" kra "));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].Id, QStringLiteral("1261011"));
  EXPECT_EQ(found[0].Kind, QStringLiteral("gmina miejska"));
  // This record has an empty full text, so the display text is put together from the name, kind,
  // district and province.
  EXPECT_EQ(found[0].DisplayText(),
            QStringLiteral("Kraków (gmina miejska), powiat Kraków, woj. małopolskie"));

  EXPECT_EQ(Client.CommuneName(QStringLiteral(" 1206052 ")), QStringLiteral("Wieliczka - miasto"));
  // An unknown id gives an empty name and no exception, yet it does cost a request: the count that
  // follows is two, one for each lookup.
  EXPECT_EQ(Client.CommuneName(QStringLiteral("9999999")), QString());
  EXPECT_EQ(Server.RequestsTo("GET", "/api/WasteRegister/v1/Search/getterytcommunebyid").size(), 2u);
  Server.ClearRequests();
  // A blank id is answered locally, with no request at all.
  EXPECT_EQ(Client.CommuneName(QStringLiteral("  ")), QString());
  EXPECT_TRUE(Server.Requests().empty());

  // A search answered with no list is the unexpected format, not "nothing found";
  // a name the details cannot read (no record, no JSON) is no name.
  Server.Expect("GET", "/api/WasteRegister/v1/Search/searchterytcommune",
                TFakeHttpAnswer::Json(200, {{"PK", "1"}}).Odd());
  EXPECT_EQ(Raised<EBdoApiError>([&] { Client.SearchCommunes(QStringLiteral("Kraków")); }).Message(),
            QStringLiteral("Wyszukiwanie gminy w BDO: BDO zwróciło odpowiedź w nieoczekiwanym formacie."));
  // JSON null and, after it, a page of HTML: neither raises, since the name is just shown to the
  // user and the id works without it.
  Server.Expect("GET", "/api/WasteRegister/v1/Search/getterytcommunebyid",
                TFakeHttpAnswer::Json(200, nullptr).Odd());
  EXPECT_EQ(Client.CommuneName(QStringLiteral("1261011")), QString());
  Server.Expect("GET", "/api/WasteRegister/v1/Search/getterytcommunebyid",
                TFakeHttpAnswer::Text(200, "<html>").Odd());
  EXPECT_EQ(Client.CommuneName(QStringLiteral("1261011")), QString());
}

// ---------------------------------------------------------------------------
// Against the stateful register

class TBdoMunicipalRegisterTest : public TBdoMunicipalApiTest {
protected:
  // The base fixture has to be set up before parties and dictionary entries can be added. The ids
  // 17 and 3 are those used by PlannedCard, RecordCard and the processed entries, so reads can
  // return their code and name.
  void SetUp() override {
    TBdoMunicipalApiTest::SetUp();
    AddParties("Gmina Odbiór", "Instalacja komunalna", "Przewoźnik");
    Server.Edit([](TFakeBdoState& state) {
      state.WasteCodes.push_back(
          {{"WasteCodeId", 17}, {"Code", "20 03 01"}, {"Description", "Niesegregowane"}});
      state.WasteProcesses.push_back(
          {{"WasteProcessId", 3}, {"CodeName", "R12"}, {"Name", "Wymiana odpadów"}});
    });
  }

  // Runs a call that the register must refuse and returns the HTTP status, so a test can tell a
  // wrong status of the card (400) from a wrong party (403) or a card that is not visible (404).
  int Refused(const std::function<void()>& call) { return Raised<EBdoApiError>(call).StatusCode(); }

  // Keeps the cards and their statuses between requests. Tests also read it directly, so what was
  // stored is checked without going through the client's readers.
  TFakeBdoMunicipal Municipal{Server};
  // One connection for each further party, with that party's own settings; Client from the base
  // fixture stays the own company. Again the connections are declared before the clients that
  // point to them.
  TBdoApi ReceiverApi{PartySettings(BdoReceiver)};
  TBdoApi CarrierApi{PartySettings(BdoCarrier)};
  TBdoMunicipalApi Receiver{&ReceiverApi};
  TBdoMunicipalApi Carrier{&CarrierApi};
};

TEST_F(TBdoMunicipalRegisterTest, ACardGoesThroughItsLifeCycleAndRefusesWhatItsStatusDoesNotAllow) {
  // Reads the status from the fake's own record and gives an empty text when there is none, so a
  // failed comparison shows the actual status.
  const auto status = [&](const QString& id) {
    return Municipal.Kpok(S(id)).value("CardStatusCodeName", "");
  };

  TBdoKpok card = PlannedCard(bksReceive);
  const QString id = Client.PlanKpok(card);
  EXPECT_EQ(status(id), "PLANNED");
  // The receive plan leaves the mass out, and the stored card confirms that it is absent and not
  // merely zero.
  EXPECT_FALSE(Municipal.Kpok(S(id)).contains("WasteMass"));
  // PlanKpok returns the id without writing it into the caller's card. The card is used for each
  // later save, so it must be given the id here.
  card.KpokId = id;
  card.CommuneArea = QStringLiteral("wiejski");
  Client.UpdatePlannedKpok(card);
  EXPECT_EQ(Municipal.Kpok(S(id))["CommuneArea"], "wiejski");
  // The card is of the receive subtype; a save under the other subtype is refused.
  TBdoKpok asTransfer = card;
  // The subtype decides the path of the save, so this request reaches the transfer operation with
  // the id of a receive card.
  asTransfer.Subtype = bksTransfer;
  EXPECT_EQ(Refused([&] { Client.UpdatePlannedKpok(asTransfer); }), 400);

  // Approval belongs to the sender, so the receiver gets 403. The two calls after it come from the
  // right party but too early, before approval, and so get 400.
  EXPECT_EQ(Refused([&] { Receiver.ApproveKpok(id); }), 403);
  EXPECT_EQ(Refused([&] { Client.GenerateConfirmation(id); }), 400);
  EXPECT_EQ(Refused([&] { Client.PrintKpokConfirmation(id); }), 400);
  Client.ApproveKpok(id);
  EXPECT_EQ(status(id), "APPROVED");
  // Deleting works for planned cards only, and approval has ended that stage.
  EXPECT_EQ(Refused([&] { Client.DeleteKpok(id); }), 400);

  // Needed by the next three uses of the card: the approved update, the carrier's confirmation
  // and, through the same object, the later revision all go on from here.
  card.RealTransportTime = Local(2024, 3, 6, 7, 15);
  card.TransportKinds = {btkRail};
  Client.UpdateApprovedKpok(card);
  Carrier.GenerateConfirmationByCarrier(card);
  EXPECT_EQ(status(id), "CONFIRMATION_GENERATED");
  // A rejection is not the end of the card: the sender's revision below takes it from REJECTED
  // back to CONFIRMATION_GENERATED, after which the receiver can accept it.
  Receiver.RejectKpok(id, {{brrVehicle}, 0, 0, {}, {}});
  EXPECT_EQ(status(id), "REJECTED");
  card.WasteMass = 2;
  Client.ReviseKpok(card);
  EXPECT_EQ(status(id), "CONFIRMATION_GENERATED");
  Receiver.ConfirmReceive(id, 1.9, QStringLiteral(" zgodnie "));
  // The last step is the carrier's alone. The receiver is refused with 403 although the card is in
  // the right status, and the same step then succeeds for the carrier.
  EXPECT_EQ(Refused([&] { Receiver.ConfirmTransport(id, {}); }), 403);
  Carrier.ConfirmTransport(id, Local(2024, 3, 6, 16, 45));
  EXPECT_EQ(status(id), "TRANSPORT_CONFIRMATION");

  // The read is given the status and the role because both go into the request; the values below
  // are gathered from steps made by three different parties.
  const TBdoKpok read = Receiver.GetKpok(id, bcsTransportConfirmation, bcrReceiver);
  EXPECT_EQ(read.Role, bcrReceiver);
  EXPECT_EQ(read.KpokId, id);
  EXPECT_EQ(read.Subtype, bksReceive);
  EXPECT_EQ(read.Status, bcsTransportConfirmation);
  // The mass the receiver confirmed, not the 2 from the sender's revision.
  EXPECT_EQ(read.CorrectedWasteMass, 1.9);
  EXPECT_EQ(read.Remarks, QStringLiteral("zgodnie"));
  EXPECT_EQ(read.CommuneId, QStringLiteral("1261011"));
  EXPECT_EQ(read.ReceiptEndingTime, Local(2024, 3, 6, 16, 45));
  EXPECT_TRUE(read.TransportKinds.IsEmpty()); // the card reads carry no means of transport
  EXPECT_EQ(read.CarrierCompanyId, QString::fromLatin1(CarrierCompany));

  const TBdoList<TBdoKpok> asReceiver =
      Receiver.SearchKpok(bcrReceiver, TBdoKpokFilter::ForYear(bksReceive, 2024));
  ASSERT_EQ(asReceiver.Items.size(), 1);
  EXPECT_EQ(asReceiver.Items[0].KpokId, id);
  EXPECT_EQ(asReceiver.Items[0].SenderName, QStringLiteral("Gmina Odbiór"));
  EXPECT_EQ(asReceiver.Items[0].WasteCode, QStringLiteral("20 03 01"));
  EXPECT_FALSE(asReceiver.Items[0].CardNumber.isEmpty());
  // Three searches that must find nothing: the wrong subtype, the wrong year, and the sender
  // looking in the role of receiver. Each differs from the successful search in what it tests.
  EXPECT_TRUE(Receiver.SearchKpok(bcrReceiver, TBdoKpokFilter::ForYear(bksTransfer, 2024)).Items.isEmpty());
  EXPECT_TRUE(Receiver.SearchKpok(bcrReceiver, TBdoKpokFilter::ForYear(bksReceive, 2023)).Items.isEmpty());
  EXPECT_TRUE(Client.SearchKpok(bcrReceiver, {}).Items.isEmpty());

  // The first four bytes are enough to show that the document came through as binary data and not
  // as JSON or text.
  EXPECT_EQ(Client.PrintKpok(id, bksReceive).left(4), QByteArray("%PDF"));
  EXPECT_EQ(Client.PrintKpokConfirmation(id).left(4), QByteArray("%PDF"));

  // A transfer card carries its mass; a planned card can be withdrawn only once approved, deleted before.
  const QString transfer = Client.PlanKpok(PlannedCard(bksTransfer));
  EXPECT_EQ(Municipal.Kpok(S(transfer))["WasteMass"], 1.2346);
  EXPECT_EQ(Refused([&] { Client.WithdrawKpok(transfer, {bwrMistake}); }), 400);
  Client.DeleteKpok(transfer);
  // The fake returns a discarded JSON value for a card it no longer has, so this tells deletion
  // apart from an emptied record. The first card is then the one remaining.
  EXPECT_TRUE(Municipal.Kpok(S(transfer)).is_discarded());
  EXPECT_EQ(Municipal.KpokCount(), 1);
}

// ---------------------------------------------------------------------------
// KEOK

namespace {

// A record card that passes its check and, like PlannedCard, holds values that change on the way
// out. Calls to it give equal cards, so a test can use a fresh one for comparison.
TBdoKeok RecordCard() {
  TBdoKeok keok = NewKeok(2024);
  keok.WasteCodeId = 17;
  keok.CommuneId = QStringLiteral(" 1261011 ");
  keok.Activities = {bkkReceive, bkkNeutralization};
  // The body is expected to carry 0.1234 for this value.
  keok.InitialWasteMass = 0.12345;
  keok.WasteCodeExtended = true;
  keok.WasteCodeExtendedDescription = QStringLiteral(" odpady ż ");
  // The flag it belongs to stays off, so the body sends null. The other description has its flag
  // on and is sent trimmed.
  keok.HazardousWasteReclassificationDescription = QStringLiteral("bez flagi");
  return keok;
}

// Shared by create and update: the update just puts the KeokId in front. The year of the card is
// not among the members, and the two activities set in RecordCard are the ones that are true.
const std::string RecordBody =
    R"("InitialWasteMass":0.1234,"WasteCodeId":17,"WasteOriginTerytId":"1261011","IsWasteReceive":true,)"
    R"("IsWasteCollecting":false,"IsSalvage":false,"IsNeutralization":true,"WasteCodeExtended":true,)"
    R"("WasteCodeExtendedDescription":"odpady \u017C","HazardousWasteReclassification":false,)"
    R"("HazardousWasteReclassificationDescription":null})";

} // namespace

TEST_F(TBdoMunicipalApiTest, RecordCardBodiesAndACreateThatMustGiveTheId) {
  ExpectBody("POST", Keok, "{" + RecordBody, TFakeHttpAnswer::Json(200, {{"KeokId", CardIdBraced}}).Odd());
  const TBdoKeok created = Client.CreateKeok(RecordCard());
  EXPECT_EQ(created.KeokId, QString::fromLatin1(CardId));
  // The card comes back as the body sent it: trimmed, a description without its flag gone.
  EXPECT_EQ(created.CommuneId, QStringLiteral("1261011"));
  EXPECT_EQ(created.WasteCodeExtendedDescription, QStringLiteral("odpady ż"));
  EXPECT_TRUE(created.HazardousWasteReclassificationDescription.isEmpty());
  // Rounding is done for the body alone. The returned card keeps 0.12345 although 0.1234 was sent,
  // unlike the texts, which come back normalised.
  EXPECT_EQ(created.InitialWasteMass, RecordCard().InitialWasteMass);

  // The answer is not JSON, and the update must succeed all the same: it has nothing to read from
  // it, since the id is already known. Only a create depends on the answer.
  ExpectBody("PUT", Keok, std::string(R"({"KeokId":")") + CardId + "\"," + RecordBody,
             TFakeHttpAnswer::Text(200, "nie JSON").Odd());
  Client.UpdateKeok(created);

  // An empty id and an id under another name are both refused, because a card without its id could
  // be neither updated nor deleted later.
  for (const TFakeJson& answer : {TFakeJson{{"KeokId", ""}}, TFakeJson{{"Id", CardId}}}) {
    Server.Expect("POST", Keok, TFakeHttpAnswer::Json(200, answer).Odd());
    const EBdoApiError error = Raised<EBdoApiError>([&] { Client.CreateKeok(RecordCard()); });
    EXPECT_EQ(error.StatusCode(), 0);
    EXPECT_EQ(
        error.Message(),
        QStringLiteral("Zapis karty ewidencji odpadów komunalnych: BDO nie zwróciło identyfikatora karty."));
  }

  // Year 0 means any year, and the member is then left out instead of being sent as 0. With 2024
  // it comes first in the body.
  ExpectBody("POST", Keok + "/search", "{" + Pagination1 + "}",
             TFakeHttpAnswer::Json(200, {{"Items", TFakeJson::array()}}).Odd());
  EXPECT_TRUE(Client.SearchKeok(0).Items.isEmpty());
  ExpectBody("POST", Keok + "/search", R"({"Year":2024,)" + Pagination1 + "}",
             TFakeHttpAnswer::Json(200, TFakeJson::array()).Odd());
  EXPECT_TRUE(Client.SearchKeok(2024).Items.isEmpty());
  ExpectBody("DELETE", Keok, IdBody("KeokId"));
  Client.DeleteKeok(QString::fromLatin1(CardIdBraced));
}

TEST_F(TBdoMunicipalApiTest, EntryBodiesCarryTheirWaysAndConstantMembers) {
  const QString keokId = QString::fromLatin1(CardIdBraced);
  const std::string keok = std::string(R"("KeokId":")") + CardId + "\"";
  const std::string kpok = "dddddddd-0000-4000-8000-000000000004";

  // The date is filled in but does not appear in the expected body, and the additional information
  // made of spaces is sent as null.
  TBdoKeokCollected collected;
  collected.KeokId = keokId;
  collected.KpokId = QString::fromStdString(kpok);
  collected.WasteMass = 3;
  collected.ReceiveDate = Local(2024, 2, 1);
  collected.AdditionalInfo = QStringLiteral("  ");
  ExpectBody("POST", Keok + "/collectedFromRealEstateOwner",
             R"({"CollectedWasteMass":3.0000,)" + keok + R"(,"KpokId":")" + kpok +
                 R"(","AdditionalInfo":null})",
             // Odd on purpose: an id in braces and capitals comes back normalised.
             TFakeHttpAnswer::Json(
                 200, {{"KeokCollectedFromRealEstateOwnerId", "{AAAAAAAA-0000-4000-8000-000000000001}"}})
                 .Odd());
  EXPECT_EQ(Client.CreateKeokCollected(collected).Id, QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));

  TBdoKeokReceived received;
  received.KeokId = keokId;
  received.Way = bkrNotObligated;
  // A card id is given although this way of receiving has no card. Both KpokId and KpoId are
  // expected as null, so an id left from an earlier choice is not sent.
  received.CardId = QString::fromStdString(kpok);
  received.WasteMass = 1.5;
  received.ReceiveDate = Local(2024, 2, 2, 9, 0);
  received.InstallationName = QStringLiteral(" Sortownia ");
  ExpectBody(
      "POST", Keok + "/received",
      R"({"ReceivedWasteMass":1.5000,)" + keok +
          R"(,"KpokId":null,"KpoId":null,"CollectionWay":"NOT_OBLIGATED_WASTE_HOLDER",)" +
          R"("ReceiveDate":"2024-02-02T09:00:00.000+01:00","AdditionalInfo":null,"InstallationName":"Sortownia"})",
      TFakeHttpAnswer::Json(200, {{"KeokReceivedId", FakeGuid(11)}}));
  Client.CreateKeokReceived(received);

  // Members the client sends with the same null or false value for both ways tried here. They
  // still have to be present, because the body is compared as a whole.
  const std::string transferTail =
      R"("CountryId":null,"Locality":null,"Street":null,"BuildingNumber":null,"LocalNumber":null,)"
      R"("PostalCode":null,"TransportDate":null,"IsRoadTransport":false,"IsRailwayTransport":false,)"
      R"("IsMaritimeTransport":false,"IsAirTransport":false,"IsInlandWaterTransport":false,"ProcessR":false,)"
      R"("ProcessD":false,"WasteProcessId":null,"IsRecycle":false})";
  TBdoKeokTransferred transferred;
  transferred.KeokId = keokId;
  transferred.Way = bktKpok;
  transferred.CardId = QString::fromStdString(kpok);
  transferred.WasteMass = 2.25;
  // For a transfer based on a card this date is not sent, and WasteCollectionDate is null. The
  // same date does go out once the way is changed to natural persons.
  transferred.TransferDate = Local(2024, 2, 3);
  ExpectBody("POST", Keok + "/transferred",
             R"({"ReceivedWasteMass":2.2500,)" + keok + R"(,"KpoId":null,"KpokId":")" + kpok +
                 R"(","AdditionalInfo":null,"TransferAbroad":false,"TransferToNaturalPersons":false,)" +
                 R"("OwnerExemptFromRecords":false,"WasteCollectionDate":null,)" + transferTail,
             TFakeHttpAnswer::Json(200, {{"KeokTransferredId", FakeGuid(12)}}));
  Client.CreateKeokTransferred(transferred);
  // Just the way changes, and with it three things in the body: the card id becomes null,
  // TransferToNaturalPersons becomes true and WasteCollectionDate takes the transfer date.
  transferred.Way = bktNaturalPersons;
  ExpectBody("POST", Keok + "/transferred",
             R"({"ReceivedWasteMass":2.2500,)" + keok +
                 R"(,"KpoId":null,"KpokId":null,"AdditionalInfo":null,)" +
                 R"("TransferAbroad":false,"TransferToNaturalPersons":true,"OwnerExemptFromRecords":false,)" +
                 R"("WasteCollectionDate":"2024-02-03T00:00:00.000+01:00",)" + transferTail,
             TFakeHttpAnswer::Json(200, {{"KeokTransferredId", FakeGuid(13)}}));
  Client.CreateKeokTransferred(transferred);

  // The kind turns into one true flag among the five kinds of treatment. The text of the process
  // is for display, so the body carries its id and not the text.
  TBdoKeokProcessed processed;
  processed.KeokId = keokId;
  processed.Kind = btrPreparationForReUse;
  processed.WasteProcessId = 3;
  processed.WasteProcessText = QStringLiteral("R12 Wymiana");
  processed.WasteMass = 0.5;
  processed.ProcessedDate = Local(2024, 2, 4);
  const std::string processedTail =
      R"("WasteProcessId":3,"IsRecycle":false,"IsFillingUpDisadvantagedAreas":false,"IsPreparationForReuse":true,)"
      R"("IsAnotherRecoveryProcess":false,"IsNeutralization":false,"InstallationName":null,)"
      R"("WasteRecycleTime":"2024-02-04T00:00:00.000+01:00","Type":null,"LossOfWasteStatus":false})";
  ExpectBody("POST", Keok + "/processed",
             R"({"ProcessedWasteMass":0.5000,"PcbContent":null,"MassInTonnes":null,)" + keok + "," +
                 processedTail,
             TFakeHttpAnswer::Json(200, {{"KeokProcessedId", FakeGuid(14)}}));
  Client.CreateKeokProcessed(processed);
  // Left unset, the content was sent as null. Once set it is written as it is, 0.25, and not
  // padded to four decimals as masses are.
  processed.PcbContent = 0.25;
  ExpectBody("POST", Keok + "/processed",
             R"({"ProcessedWasteMass":0.5000,"PcbContent":0.25,"MassInTonnes":null,)" + keok + "," +
                 processedTail,
             TFakeHttpAnswer::Json(200, {{"KeokProcessedId", FakeGuid(15)}}));
  Client.CreateKeokProcessed(processed);

  // A create answered without the entry's id is refused, so a second save cannot add it again.
  Server.Expect("POST", Keok + "/processed", TFakeHttpAnswer::Json(200, {{"Id", FakeGuid(16)}}).Odd());
  const EBdoApiError error = Raised<EBdoApiError>([&] { Client.CreateKeokProcessed(processed); });
  EXPECT_EQ(error.StatusCode(), 0);
  EXPECT_EQ(error.Message(),
            QStringLiteral("Zapis wpisu „Przetwarzane odpady”: BDO nie zwróciło identyfikatora wpisu."));

  // Each kind of entry has its own name for the id, so the member in the body must match the path
  // that the entry is deleted from.
  ExpectBody("DELETE", Keok + "/received", IdBody("KeokReceivedId"));
  Client.DeleteKeokReceived(QString::fromLatin1(CardIdBraced));
}

TEST(KeokReaders, TakeCardNumbersByWayAndFallBackToTheEmergencyNumber) {
  const QString keokId = QString::fromLatin1(CardIdBraced);
  const TBdoKeok keok = KeokFromJson(TBdoJson::parse(R"({"KeokId": "{0A0B0C0D-1111-4222-8333-444455556666}",
    "Year": 2024, "WasteCode": "20 03 01", "WasteCodeName": "Niesegregowane", "InitialWasteMass": 1.00004,
    "WasteOriginTerytId": "1261011", "WasteOriginAddressFormatted": "", "ProvinceRegionCommune": "małopolskie / Kraków",
    "IsWasteCollecting": true, "IsSalvage": true, "CanBeDeleted": true})"));
  EXPECT_EQ(keok.KeokId, QString::fromLatin1(CardId));
  EXPECT_EQ(keok.WasteCodeDescription, QStringLiteral("Niesegregowane"));
  // 1.00004 loses its fifth decimal and becomes exactly 1.0.
  EXPECT_EQ(keok.InitialWasteMass, 1.0);
  EXPECT_EQ(keok.CommuneId, QStringLiteral("1261011"));
  // The formatted address is empty, so the text with province and commune takes its place.
  EXPECT_EQ(keok.CommuneName, QStringLiteral("małopolskie / Kraków"));
  EXPECT_EQ(keok.Activities, (TBdoKeokActivities{bkkCollecting, bkkSalvage}));
  EXPECT_TRUE(keok.CanBeDeleted);

  const TBdoKeokReceived byKpo = KeokReceivedFromJson(TBdoJson::parse(R"({"KeokReceivedId": "R1",
    "CollectionWay": "based_on_kpo_card", "KpoCardNumber": "", "KpokCardNumber": "KPOK/1",
    "EmergencyModeCardNumber": "AW/1", "ReceivedWasteMass": 2})"),
                                                      keokId);
  EXPECT_EQ(byKpo.KeokId, QString::fromLatin1(CardId));
  EXPECT_EQ(byKpo.Way, bkrKpo);
  // The way says KPO, so the KPO number is looked at first. It is empty, and the emergency number
  // is taken; the KPOK number, though filled in, belongs to another way.
  EXPECT_EQ(byKpo.CardNumber, QStringLiteral("AW/1"));
  // The entry carries card numbers but no card id, so the id stays empty and is not guessed from
  // the number.
  EXPECT_TRUE(byKpo.CardId.isEmpty());
  const TBdoKeokTransferred transferred =
      KeokTransferredFromJson(TBdoJson::parse(R"({"KeokTransferredId": "T1",
    "TransferWay": "BASED_ON_KPOK_CARD", "KpokCardNumber": "KPOK/2", "KpoCardNumber": "KPO/2", "WasteMass": 1.5,
    "TransferDate": "2024-02-03", "TransportDate": "2024-02-04"})"),
                              keokId);
  // Both card numbers are present here, and the way decides which one is used: KPOK/2.
  EXPECT_EQ(transferred.Way, bktKpok);
  EXPECT_EQ(transferred.CardNumber, QStringLiteral("KPOK/2"));
  // The transfer date is preferred to the transport date of the following day. A date without an
  // hour is read as local midnight.
  EXPECT_EQ(transferred.TransferDate, Local(2024, 2, 3));
  const TBdoKeokProcessed processed = KeokProcessedFromJson(TBdoJson::parse(R"({"KeokProcessedId": "P1",
    "ProcessedWasteMass": 0.5, "WasteRecycleTime": "2024-02-04", "PcbContent": 0.123456,
    "WasteProcessCodeName": "D10", "WasteProcessName": "", "IsPreparationForReUse": true})"),
                                                            keokId);
  // The flag is spelt IsPreparationForReUse in what is read and IsPreparationForReuse in what is
  // sent, so the two spellings must not be merged.
  EXPECT_EQ(processed.Kind, btrPreparationForReUse);
  EXPECT_EQ(processed.WasteProcessText, QStringLiteral("D10"));
  // Unlike masses, this value keeps its six decimals. The process is known by its code alone here,
  // so its text is "D10" and its id stays 0.
  EXPECT_EQ(processed.PcbContent, 0.123456);
  EXPECT_EQ(processed.WasteProcessId, 0);
}

TEST_F(TBdoMunicipalApiTest, CompletedCardsAreReadPerSubtypeUntilAPageIsNotFull) {
  const std::string receiver = Kpok + "/sendercards/receiver";
  // Makes a page with `count` cards, of which the first `used` are marked as used. The ids start
  // after `from`, so cards(49, 0, 50) goes on from 51 to 99 without repeating the first page.
  const auto cards = [](int count, int used = 0, int from = 0) {
    TFakeJson list = TFakeJson::array();
    for (int i = 0; i < count; ++i)
      list.push_back({{"KpokId", FakeGuid(from + i + 1)},
                      {"NameOrFirstNameAndLastName", "Gmina"},
                      {"IsUsed", i < used}});
    return TFakeHttpAnswer::Json(200, list);
  };
  // The receiver's list has no subtype, so it is asked once: 50 go on to
  // page 2, 49 end it. A bare array does not say where its pages start, so
  // index 0 is read too; this register answers it with its first page.
  Server.Expect("POST", receiver, cards(50, 1));
  Server.Expect("POST", receiver, cards(50, 1));
  Server.Expect("POST", receiver, cards(49, 0, 50));
  const TBdoList<TBdoKpoForKeo> found = Client.KpokForKeokAsReceiver(2024);
  // The first page has 50 cards, one of them used, which leaves 49; the second adds 49. The repeat
  // of the first page under index 0 adds nothing, because its ids are already in the list.
  EXPECT_EQ(found.Items.size(), 49 + 49);
  EXPECT_FALSE(found.Capped);
  EXPECT_EQ(found.Items[0].SenderName, QStringLiteral("Gmina"));
  const std::vector<TFakeHttpRequest> sent = Server.RequestsTo("POST", receiver);
  ASSERT_EQ(sent.size(), 3u);
  // The request already asks for unused cards, yet the reader drops used ones itself, since the
  // register may return them all the same.
  EXPECT_EQ(sent[0].Body, "{" + Pagination1 + R"(,"IsUsed":false,"Year":2024})");
  EXPECT_EQ(sent[1].Json()["PaginationParameters"]["Page"]["Index"], 0);
  // The order of reading is 1, 0, 2: index 0 is tried right after the first page and before going
  // on.
  EXPECT_EQ(sent[2].Json()["PaginationParameters"]["Page"]["Index"], 2);

  // A card without an id is left out; the cap holds for each subtype.
  Server.ClearRequests();
  const std::string sender = Kpok + "/receivercards/sender";
  // Odd on purpose: a card whose id is blank.
  for (int page = 0; page < 2 * BdoMaxPages; ++page) {
    TFakeJson full = TFakeJson::array();
    for (int i = 0; i < 50; ++i)
      full.push_back({{"KpokId", i == 0 ? " " : FakeGuid(page * 50 + i + 1)},
                      {"ReceiverCompanyName", "Odbiorca"},
                      {"IsUsed", false}});
    Server.Expect("POST", sender, TFakeHttpAnswer::Json(200, full).Odd());
  }
  const TBdoList<TBdoKpoForKeo> capped = Client.KpokForKeokAsSender(0);
  EXPECT_TRUE(capped.Capped);
  // The blank id takes one row from each page of 50, leaving 49, and this over the pages of both
  // subtypes.
  EXPECT_EQ(capped.Items.size(), 2 * BdoMaxPages * 49);
  EXPECT_EQ(capped.Items[0].ReceiverName, QStringLiteral("Odbiorca"));
  const std::vector<TFakeHttpRequest> senderPages = Server.RequestsTo("POST", sender);
  ASSERT_EQ(senderPages.size(), static_cast<std::size_t>(2 * BdoMaxPages));
  // Year 0 is sent here as null, while the search for record cards leaves the member out.
  EXPECT_TRUE(senderPages[0].Json()["Year"].is_null());
  // The first BdoMaxPages requests belong to the first subtype, so this index is the first request
  // of the second one.
  EXPECT_EQ(senderPages[BdoMaxPages].Json()["CardSubtype"], "TRANSFER");
}

TEST_F(TBdoMunicipalApiTest, EveryRecordCardOperationNamesItselfInItsErrors) {
  const QString id = QString::fromLatin1(CardIdBraced);
  TBdoKeok card = RecordCard();
  card.KeokId = id;
  TBdoKeokCollected collected;
  // The entry needs its card, a KPOK and a mass to pass the local check; without them no request
  // would be sent and there would be no refusal to look at.
  collected.KeokId = id;
  collected.KpokId = id;
  collected.WasteMass = 1;
  const std::string docs = "/api/WasteRegister/DocumentService/v1/keok";
  // Creating and updating a record card share one name, as do the two in the user's eyes. For
  // entries the name also quotes the section, so the message tells which of the four lists failed.
  ExpectNamedRefusals({
      {"POST", Keok + "/search", u"Wyszukiwanie kart ewidencji odpadów komunalnych",
       [](TBdoMunicipalApi& c) { c.SearchKeok(2024); }},
      {"GET", Keok + "?KeokId=" + CardId, u"Pobieranie karty ewidencji odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.GetKeok(id); }},
      {"POST", Keok, u"Zapis karty ewidencji odpadów komunalnych",
       [](TBdoMunicipalApi& c) { c.CreateKeok(RecordCard()); }},
      {"PUT", Keok, u"Zapis karty ewidencji odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.UpdateKeok(card); }},
      {"DELETE", Keok, u"Usunięcie karty ewidencji odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.DeleteKeok(id); }},
      {"GET", docs + "/printingpage?KeokId=" + CardId, u"Wydruk karty ewidencji odpadów komunalnych",
       [&](TBdoMunicipalApi& c) { c.PrintKeok(id); }},
      {"POST", Keok + "/collectedFromRealEstateOwner/search", u"Pobieranie wpisów „Odebrane odpady”",
       [&](TBdoMunicipalApi& c) { c.KeokCollected(id); }},
      {"POST", Keok + "/received/search", u"Pobieranie wpisów „Przyjęte odpady”",
       [&](TBdoMunicipalApi& c) { c.KeokReceived(id); }},
      {"POST", Keok + "/transferred/search", u"Pobieranie wpisów „Przekazane odpady”",
       [&](TBdoMunicipalApi& c) { c.KeokTransferred(id); }},
      {"POST", Keok + "/processed/search", u"Pobieranie wpisów „Przetwarzane odpady”",
       [&](TBdoMunicipalApi& c) { c.KeokProcessed(id); }},
      {"POST", Keok + "/collectedFromRealEstateOwner", u"Zapis wpisu „Odebrane odpady”",
       [&](TBdoMunicipalApi& c) { c.CreateKeokCollected(collected); }},
      {"DELETE", Keok + "/collectedFromRealEstateOwner", u"Usunięcie wpisu „Odebrane odpady”",
       [&](TBdoMunicipalApi& c) { c.DeleteKeokCollected(id); }},
      {"DELETE", Keok + "/transferred", u"Usunięcie wpisu „Przekazane odpady”",
       [&](TBdoMunicipalApi& c) { c.DeleteKeokTransferred(id); }},
      {"DELETE", Keok + "/processed", u"Usunięcie wpisu „Przetwarzane odpady”",
       [&](TBdoMunicipalApi& c) { c.DeleteKeokProcessed(id); }},
      {"POST", Kpok + "/receivercards/sender",
       u"Pobieranie zrealizowanych kart przekazania odpadów komunalnych",
       [](TBdoMunicipalApi& c) { c.KpokForKeokAsSender(2024); }},
  });
}

TEST_F(TBdoMunicipalApiTest, RecordCardWritesAreCheckedBeforeAnythingIsSent) {
  // As with the KPOK cards, each object lacks something its check asks for. The validators for
  // KEOK return the message itself, so it is compared without going through a result object.
  TBdoKeok noCommune = RecordCard();
  noCommune.CommuneId = QStringLiteral(" ");
  TBdoKeokCollected noKpok;
  noKpok.WasteMass = 1;
  TBdoKeokReceived noDate;
  noDate.Way = bkrNotObligated;
  noDate.WasteMass = 1;
  TBdoKeokTransferred abroad;
  abroad.Way = bktAbroad;
  TBdoKeokProcessed noProcess;
  noProcess.WasteMass = 1;
  noProcess.ProcessedDate = Local(2024, 1, 2);
  ExpectRefusedBeforeSending({
      {[&](TBdoMunicipalApi& c) { c.CreateKeok(noCommune); }, ValidateKeok(noCommune)},
      {[&](TBdoMunicipalApi& c) { c.UpdateKeok(noCommune); }, ValidateKeok(noCommune)},
      {[&](TBdoMunicipalApi& c) { c.CreateKeokCollected(noKpok); }, ValidateKeokCollected(noKpok)},
      {[&](TBdoMunicipalApi& c) { c.CreateKeokReceived(noDate); }, ValidateKeokReceived(noDate)},
      {[&](TBdoMunicipalApi& c) { c.CreateKeokTransferred(abroad); }, ValidateKeokTransferred(abroad)},
      {[&](TBdoMunicipalApi& c) { c.CreateKeokProcessed(noProcess); }, ValidateKeokProcessed(noProcess)},
  });
}

TEST_F(TBdoMunicipalRegisterTest, EntriesAreBasedOnConfirmedCardsThatAreThenNoLongerOffered) {
  // Two confirmed cards: one the company sent, one it received.
  const std::string sent = Municipal.AddKpok({{"CardNumber", "KPOK/2024/1"},
                                              {"CardSubtype", "TRANSFER"},
                                              {"CardStatusCodeName", "TRANSPORT_CONFIRMATION"},
                                              {"Year", 2024},
                                              {"SenderCompanyId", CompanyId},
                                              {"ReceiverCompanyId", ReceiverCompany},
                                              {"ReceiverName", "Instalacja komunalna"},
                                              {"WasteMass", 4.0},
                                              {"WasteCode", "20 03 01"},
                                              {"ReceiveConfirmationTime", "2024-05-06T10:00:00.000+02:00"}});
  const std::string taken = Municipal.AddKpok({{"CardNumber", "KPOK/2024/2"},
                                               {"CardSubtype", "RECEIVE"},
                                               {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                                               {"Year", 2024},
                                               {"SenderCompanyId", ReceiverCompany},
                                               {"ReceiverCompanyId", CompanyId},
                                               {"SenderName", "Instalacja komunalna"},
                                               {"CorrectedWasteMass", 1.5}});
  // A card that is merely approved, sent by the own company in the same year. It must not be
  // offered, so exactly one card is expected in the sender's list.
  Municipal.AddKpok({{"CardSubtype", "RECEIVE"},
                     {"CardStatusCodeName", "APPROVED"},
                     {"Year", 2024},
                     {"SenderCompanyId", CompanyId}});

  const TBdoKeok card = Client.CreateKeok(RecordCard());
  EXPECT_EQ(Municipal.KeokCount(), 1);
  // The search covers both subtypes in turn, and the card found is the confirmed transfer card.
  const TBdoList<TBdoKpoForKeo> offered = Client.KpokForKeokAsSender(2024);
  ASSERT_EQ(offered.Items.size(), 1);
  EXPECT_EQ(offered.Items[0].KpoId, Q(sent));
  EXPECT_EQ(offered.Items[0].ReceiverName, QStringLiteral("Instalacja komunalna"));
  EXPECT_EQ(offered.Items[0].WasteMass, 4.0);
  const TBdoList<TBdoKpoForKeo> received = Client.KpokForKeokAsReceiver(2024);
  ASSERT_EQ(received.Items.size(), 1);
  EXPECT_EQ(received.Items[0].SenderName, QStringLiteral("Instalacja komunalna"));
  EXPECT_TRUE(Client.KpokForKeokAsSender(2023).Items.isEmpty());

  // The way is not set, so its default applies; reading the entry back shows bktKpok. The receipt
  // below relies on its own default in the same manner.
  TBdoKeokTransferred transferred;
  transferred.KeokId = card.KeokId;
  transferred.CardId = offered.Items[0].KpoId;
  transferred.WasteMass = 4;
  const TBdoKeokTransferred savedTransfer = Client.CreateKeokTransferred(transferred);
  EXPECT_FALSE(savedTransfer.Id.isEmpty());
  TBdoKeokReceived receipt;
  receipt.KeokId = card.KeokId;
  receipt.CardId = Q(taken);
  receipt.WasteMass = 1.5;
  receipt.ReceiveDate = Local(2024, 5, 7);
  receipt.InstallationName = QStringLiteral("Sortownia");
  Client.CreateKeokReceived(receipt);
  TBdoKeokProcessed processed;
  processed.KeokId = card.KeokId;
  processed.Kind = btrAnotherRecovery;
  processed.WasteProcessId = 3;
  processed.WasteProcessText = QStringLiteral("R12 Wymiana odpadów");
  processed.WasteMass = 1;
  processed.ProcessedDate = Local(2024, 6, 1);
  Client.CreateKeokProcessed(processed);

  // The cards are now used by entries and disappear from both lists. The receiver's list is asked
  // for without a year, so the year cannot be the reason it is empty.
  EXPECT_TRUE(Client.KpokForKeokAsSender(2024).Items.isEmpty());
  EXPECT_TRUE(Client.KpokForKeokAsReceiver(0).Items.isEmpty());

  const TBdoList<TBdoKeokTransferred> transfers = Client.KeokTransferred(card.KeokId);
  ASSERT_EQ(transfers.Items.size(), 1);
  EXPECT_EQ(transfers.Items[0].Id, savedTransfer.Id);
  EXPECT_EQ(transfers.Items[0].Way, bktKpok);
  // The entry was saved with the card's id; the number shown here was supplied by the register
  // from that card.
  EXPECT_EQ(transfers.Items[0].CardNumber, QStringLiteral("KPOK/2024/1"));
  EXPECT_EQ(transfers.Items[0].WasteMass, 4.0);
  const TBdoList<TBdoKeokReceived> receipts = Client.KeokReceived(card.KeokId);
  ASSERT_EQ(receipts.Items.size(), 1);
  EXPECT_EQ(receipts.Items[0].Way, bkrKpok);
  EXPECT_EQ(receipts.Items[0].CardNumber, QStringLiteral("KPOK/2024/2"));
  EXPECT_EQ(receipts.Items[0].ReceiveDate, Local(2024, 5, 7));
  EXPECT_EQ(receipts.Items[0].InstallationName, QStringLiteral("Sortownia"));
  const TBdoList<TBdoKeokProcessed> treated = Client.KeokProcessed(card.KeokId);
  ASSERT_EQ(treated.Items.size(), 1);
  EXPECT_EQ(treated.Items[0].Kind, btrAnotherRecovery);
  EXPECT_EQ(treated.Items[0].WasteProcessText, QStringLiteral("R12 Wymiana odpadów"));
  EXPECT_TRUE(Client.KeokCollected(card.KeokId).Items.isEmpty());

  // A card with entries stays; once they are gone it can be deleted (the
  // list items say so, the card read does not).
  const auto deletable = [&] {
    const TBdoList<TBdoKeok> cards = Client.SearchKeok(2024);
    return cards.Items.size() == 1 && cards.Items[0].CanBeDeleted;
  };
  EXPECT_FALSE(deletable());
  // The register itself refuses the deletion while entries exist; the client sends the request
  // without checking CanBeDeleted.
  EXPECT_EQ(Refused([&] { Client.DeleteKeok(card.KeokId); }), 400);
  Client.DeleteKeokTransferred(savedTransfer.Id);
  Client.DeleteKeokReceived(receipts.Items[0].Id);
  Client.DeleteKeokProcessed(treated.Items[0].Id);
  // Deleting the entry frees the card it was based on, and it is offered again.
  EXPECT_EQ(Client.KpokForKeokAsSender(2024).Items.size(), 1);
  EXPECT_TRUE(deletable());
  // Changes start from a fresh read, so the update sends back the values the register holds, with
  // just the activities replaced.
  TBdoKeok changed = Client.GetKeok(card.KeokId);
  EXPECT_EQ(changed.WasteCode, QStringLiteral("20 03 01"));
  EXPECT_EQ(changed.Activities, (TBdoKeokActivities{bkkReceive, bkkNeutralization}));
  changed.Activities = {bkkCollecting};
  Client.UpdateKeok(changed);
  EXPECT_EQ(Client.GetKeok(card.KeokId).Activities, TBdoKeokActivities{bkkCollecting});
  EXPECT_EQ(Client.PrintKeok(card.KeokId).left(4), QByteArray("%PDF"));
  // Another company's record card is answered with 404, as if it did not exist, and not with the
  // 403 that a party of a shared card receives.
  EXPECT_EQ(Refused([&] { Receiver.GetKeok(card.KeokId); }), 404);
  Client.DeleteKeok(card.KeokId);
  EXPECT_EQ(Municipal.KeokCount(), 0);
}

} // namespace WASTRIX_TEST_UNIT
