// The register's published API contract on the wire: the contract table
// itself, the fake register that keeps to it, and the card reads, decisions
// and searches that depend on it, end to end.

#include "BdoServerFixture.h"

#include "uBdoMunicipalApi.h"
#include "uBdoTransport.h"
#include "uBdoUpdateBodies.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"

#include <gtest/gtest-spi.h>
#include <httplib.h>

#include <algorithm>
#include <functional>
#include <set>

namespace WASTRIX_TEST_UNIT {

namespace {

const std::string Kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const char* const ReceiverCompany = BdoReceiver.Company;
const char* const CarrierCompany = BdoCarrier.Company;

TFakeHttpRequest Request(const std::string& method, const std::string& path, const std::string& body,
                         std::multimap<std::string, std::string> params = {}) {
  TFakeHttpRequest request;
  request.Method = method;
  request.Path = path;
  request.Body = body;
  request.Params = std::move(params);
  return request;
}

} // namespace

// ---------------------------------------------------------------------------
// The contract table

// Every update body of the client declares each member's one source, and the
// declaration keeps to the contract: the body's members are its request
// schema's, no more and no fewer; a member taken from the read names a member
// of the read by id; a value only the program keeps is one no read carries,
// and a save without it says why it is refused.
TEST(RegisterContract, EveryUpdateMemberHasOneSourceAndTheBodiesKeepToTheirSchemas) {
  const TFakeBdoContract& contract = TFakeBdoContract::Instance();
  const std::vector<TBdoUpdateBodyInfo> bodies = BdoUpdateBodies();
  std::set<std::string> paths;
  for (const TBdoUpdateBodyInfo& body : bodies) {
    SCOPED_TRACE(body.Method + " " + body.Path);
    EXPECT_TRUE(paths.insert(body.Path).second);
    const TFakeContractRoute* route = contract.Find(body.Method, body.Path);
    ASSERT_NE(route, nullptr);
    const auto* schema = contract.Schema(route->RequestSchema);
    ASSERT_NE(schema, nullptr) << route->RequestSchema;
    std::set<std::string> wanted, declared;
    for (const auto& [name, type] : *schema)
      wanted.insert(name);
    for (const TBdoBodyMemberInfo& member : body.Members)
      EXPECT_TRUE(declared.insert(member.Name).second) << member.Name << " declared twice";
    EXPECT_EQ(declared, wanted) << route->RequestSchema;

    const TFakeContractRoute* read = contract.Find("GET", body.ReadPath);
    ASSERT_NE(read, nullptr) << body.ReadPath;
    const auto* answer = contract.Schema(read->AnswerSchema);
    ASSERT_NE(answer, nullptr) << read->AnswerSchema;
    const auto carried = [answer](const std::string& name) {
      return std::any_of(answer->begin(), answer->end(),
                         [&](const auto& member) { return member.first == name; });
    };
    for (const TBdoBodyMemberInfo& member : body.Members) {
      SCOPED_TRACE(member.Name);
      switch (member.Source) {
      case TBdoMemberSource::Read:
      case TBdoMemberSource::Field: EXPECT_TRUE(carried(member.ReadName)) << member.ReadName; break;
      case TBdoMemberSource::Step:
        // The record's own id: the one the read by id asks for.
        EXPECT_NE(std::find(read->Query.begin(), read->Query.end(), member.Name), read->Query.end());
        break;
      case TBdoMemberSource::LastSent:
        EXPECT_FALSE(carried(member.Name));
        EXPECT_FALSE(member.Ask.isEmpty());
        break;
      }
    }
  }
  // The planned, approved and revise updates and the carrier's confirmation of
  // both kinds of transfer card (the municipal planned and approved updates
  // per subtype), the two record cards and the two kinds of entry an update
  // changes (the others are only created).
  EXPECT_EQ(bodies.size(), 14u);
}

TEST(RegisterContract, TheTableKnowsRoutesQueryNamesAndMemberTypes) {
  const TFakeBdoContract& contract = TFakeBdoContract::Instance();
  EXPECT_EQ(contract.Routes().size(), 125u);

  struct Case {
    TFakeHttpRequest Request;
    bool Route;
    std::size_t TypeErrors;
    std::size_t UnknownQuery;
  };
  const std::string search = Kpo + "/sender/search";
  const std::string read = Kpo + "/approved/card";
  const std::string id = "0a0b0c0d-1111-4222-8333-444455556666";
  const Case cases[] = {
      {Request("POST", search, R"({"CardStatusCodeNames":"PLANNED;APPROVED"})"), true, 0, 0},
      {Request("POST", search, R"({"CardStatusCodeNames":["PLANNED","APPROVED"]})"), true, 1, 0},
      // Members it does not know are the register's to ignore; nested members are typed too.
      {Request("POST", search, R"({"IsRoadTransport":true,"PaginationParameters":{"Page":{"Index":"1"}}})"),
       true, 1, 0},
      {Request("POST", search, R"({"Year":2024.5,"TransportDateFrom":"1 stycznia"})"), true, 2, 0},
      {Request("GET", read, "", {{"KpoId", id}, {"CompanyType", "2"}}), true, 0, 0},
      {Request("GET", read, "", {{"KpoId", "1"}, {"CompanyType", "3"}}), true, 2, 0},
      {Request("GET", read, "", {{"kpoId", id}, {"Year", "2024"}}), true, 0, 1},
      {Request("PUT", Kpo + "/carrier/update/approved/generateconfirmation",
               R"({"RealTransportDate":"2024-03-06T00:00:00.000+01:00","RealTransportTime":"07:15"})"),
       true, 0, 0},
      {Request("PUT", Kpo + "/withdraw", "{}"), false, 0, 0},
      {Request("GET", Kpo, "", {{"kpoId", id}}), false, 0, 0},
      {Request("DELETE", Kpo + "/delete", R"({"KpoId":""})"), true, 1, 0},
  };
  for (const Case& c : cases) {
    const TFakeContractCheck check = contract.Check(c.Request);
    EXPECT_EQ(check.Route != nullptr, c.Route) << c.Request.Method << ' ' << c.Request.Path;
    EXPECT_EQ(check.TypeErrors.size(), c.TypeErrors) << c.Request.Path << ' ' << c.Request.Body;
    EXPECT_EQ(check.UnknownQuery.size(), c.UnknownQuery) << c.Request.Path;
  }
}

TEST(RegisterContract, AnAnswerHoldsOnlyTheMembersAndTypesOfItsSchema) {
  const TFakeBdoContract& contract = TFakeBdoContract::Instance();
  const std::string id = "0a0b0c0d-1111-4222-8333-444455556666";
  const std::string read = Kpo + "/approved/card";
  const std::string search = Kpo + "/sender/search";
  const std::string entries = "/api/WasteRegister/WasteRecordCard/v1/Keo/KeoGenerated/search";
  const std::string printout = "/api/WasteRegister/DocumentService/v1/kpo/printingpage";
  struct Case {
    TFakeHttpRequest Request;
    TFakeHttpAnswer Answer;
    std::vector<std::string> Faults; // the start of each fault, in order
  };
  const auto json = [](const TFakeJson& body, int status = 200) {
    return TFakeHttpAnswer::Json(status, body);
  };
  const TFakeJson item{{"KpoId", id}, {"CardNumber", "KPO/1"}, {"RealTransportTime", nullptr}};
  // The generic page's counters are never null.
  const auto page = [](const TFakeJson& items) {
    return TFakeJson{{"PageSize", 50},         {"PageNumber", 1},          {"TotalPagesNumber", 1},
                     {"TotalResultNumber", 1}, {"HasPreviousPage", false}, {"HasNextPage", false},
                     {"Items", items}};
  };
  const auto without = [](TFakeJson value, const char* member) {
    value.erase(member);
    return value;
  };
  const auto with = [](TFakeJson value, const char* member, const TFakeJson& set) {
    value[member] = set;
    return value;
  };
  const TFakeJson wrapper{{"WasteMassSum", 1.0},
                          {"KeoDto", {{"KeoId", id}}},
                          {"GeneratedKeos", {{"Items", {{{"KeoGeneratedId", id}}}}}}};
  const Case cases[] = {
      {Request("GET", read, ""),
       json({{"KpoId", id}, {"WasteMass", 1.5}, {"Year", 2024}, {"CardStatus", nullptr}}),
       {}},
      // A member the schema lacks, a value of another type, a null where none is named.
      {Request("GET", read, ""),
       json({{"KpoId", id}, {"IsRoadTransport", true}}),
       {"$.IsRoadTransport: a member"}},
      {Request("GET", read, ""),
       json({{"WasteMass", "1.5"}, {"KpoId", "1"}, {"Year", 2024.5}}),
       {"$.WasteMass: a value of another type", "$.KpoId: a value of another type",
        "$.Year: a value of another type"}},
      // The framework writes a GUID without braces and a time with its time of day.
      {Request("GET", read, ""), json({{"KpoId", "{" + id + "}"}}), {"$.KpoId: a value of another type"}},
      {Request("GET", read, ""),
       json({{"RealTransportTime", "2024-03-05"}}),
       {"$.RealTransportTime: a value of another type"}},
      {Request("GET", read, ""), json({{"RealTransportTime", "2024-03-05T14:30:00.000+01:00"}}), {}},
      // Pages: the items of the route's item schema; a case variant of the schema's names.
      {Request("POST", search, "{}"), json(page(TFakeJson::array({item}))), {}},
      {Request("POST", search, "{}"),
       json(FakeRecased(page(TFakeJson::array({item})), TFakeCasing::Camel)),
       {}},
      {Request("POST", search, "{}"), json(page(nullptr)), {}},
      {Request("POST", search, "{}"),
       json(with(page(TFakeJson::array({item})), "Items", TFakeJson::array())),
       {}},
      {Request("POST", search, "{}"),
       json(page(TFakeJson::array({{{"KpoId", id}, {"ReceiveConfirmationTime", nullptr}}}))),
       {"$.Items[].ReceiveConfirmationTime: a member"}},
      {Request("POST", search, "{}"),
       json(with(page(TFakeJson::array({item})), "PageNumber", nullptr)),
       {"$.PageNumber: null"}},
      // A member the schema does not mark nullable is never left out.
      {Request("POST", search, "{}"),
       json(without(page(TFakeJson::array({item})), "HasNextPage")),
       {"$.HasNextPage: left out"}},
      {Request("POST", search, "{}"),
       json({{"Items", {item}}, {"HasNextPage", false}}),
       {"$.PageSize: left out", "$.PageNumber: left out", "$.TotalPagesNumber: left out",
        "$.TotalResultNumber: left out", "$.HasPreviousPage: left out"}},
      {Request("POST", search, "{}"), json(TFakeJson::array()), {"$: not an object"}},
      // Another spelling is another member: lower case with underscores for capitalised words.
      {Request("POST", search, "{}"),
       json(with(without(page(TFakeJson::array({item})), "PageSize"), "page_size", 50)),
       {"$.page_size: a member", "$.PageSize: left out"}},
      // A wrapper holds its page under its own name; its card and its page are always there.
      {Request("POST", entries, "{}"), json(wrapper), {}},
      {Request("POST", entries, "{}"),
       json(with(wrapper, "GeneratedKeos", {{"Items", {{{"KeoGeneratedId", id}, {"KeoId", id}}}}})),
       {"$.GeneratedKeos.Items[].KeoId: a member"}},
      {Request("POST", entries, "{}"), json(with(wrapper, "KeoDto", nullptr)), {"$.KeoDto: null"}},
      {Request("POST", entries, "{}"),
       json(without(wrapper, "GeneratedKeos")),
       {"$.GeneratedKeos: left out"}},
      {Request("POST", entries, "{}"),
       json(with(wrapper, "GeneratedKeos", TFakeJson::array())),
       {"$.GeneratedKeos: not an object"}},
      // Search records in lower case with underscores; capitals are a case variant, a name without its
      // underscore is not.
      {Request("GET", "/api/WasteRegister/v1/Search/searchcompany", ""),
       json({{{"company_id", id}, {"name", "Alfa"}, {"nip", "1"}}}),
       {}},
      {Request("GET", "/api/WasteRegister/v1/Search/searchcompany", ""),
       json({{{"CompanyId", id}, {"Name", "Alfa"}}}),
       {"$[].CompanyId: a member"}},
      // The key list's records in capitalised words, and not with underscores.
      {Request("POST", "/api/WasteRegister/v1/Auth/getEupList", "{}"),
       json({{"items", {{{"eupId", id}}}}}),
       {}},
      {Request("POST", "/api/WasteRegister/v1/Auth/getEupList", "{}"),
       json({{"items", {{{"eup_id", id}}}}}),
       {"$.items[].eup_id: a member"}},
      {Request("GET", "/api/WasteRegister/v1/WasteCode", ""),
       json({{{"WasteCodeId", 1},
              {"DateCreated", "2020-01-01T00:00:00"},
              {"Code", "15"},
              {"IsDangerous", false},
              {"Deleted", false},
              {"Level", 1},
              {"Kind", 2}}}),
       {"$[].Kind: a member"}},
      {Request("GET", "/api/WasteRegister/v1/WasteCode", ""),
       json({{{"WasteCodeId", 1}, {"Code", "15"}}}),
       {"$[].DateCreated: left out", "$[].IsDangerous: left out", "$[].Deleted: left out",
        "$[].Level: left out"}},
      // Answers without members: nothing or an empty object.
      {Request("PUT", Kpo + "/reject", "{}"), TFakeHttpAnswer::Empty(204), {}},
      {Request("PUT", Kpo + "/reject", "{}"), json(TFakeJson::object()), {}},
      {Request("PUT", Kpo + "/reject", "{}"), json({{"Remarks", "x"}}), {"$: {\"Remarks\":\"x\"}"}},
      // Nothing where the contract answers a record.
      {Request("GET", read, ""),
       TFakeHttpAnswer::Empty(200),
       {"$: no body where the contract answers object"}},
      // A printout is a JSON string: Base64 or a page as text are not.
      {Request("GET", printout, ""), TFakeHttpAnswer::PdfJsonString("x"), {}},
      {Request("GET", printout, ""), TFakeHttpAnswer::PdfBase64("x"), {"$: not JSON"}},
      {Request("GET", printout, ""), TFakeHttpAnswer::Html("<html></html>"), {"$: not JSON"}},
      {Request("GET", printout, ""), json({{"Document", "x"}}), {"$: not a JSON string"}},
      // Failures and routes the register does not serve are not held to a schema.
      {Request("GET", read, ""), json({{"message", "Nie znaleziono karty."}}, 404), {}},
      {Request("GET", Kpo + "/card", ""), json({{"Anything", 1}}), {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> faults = contract.CheckAnswer(c.Request, c.Answer);
    ASSERT_EQ(faults.size(), c.Faults.size()) << c.Request.Path << ' ' << c.Answer.Body << "\n"
                                              << (faults.empty() ? std::string() : faults.front());
    for (std::size_t i = 0; i < faults.size(); ++i)
      EXPECT_EQ(faults[i].rfind(c.Faults[i], 0), 0u) << faults[i];
  }
}

TEST(RegisterContract, ARequestBodyHoldsGuidsWithoutBracesAndMayGiveADateAlone) {
  const TFakeBdoContract& contract = TFakeBdoContract::Instance();
  const std::string id = "0a0b0c0d-1111-4222-8333-444455556666";
  struct Case {
    TFakeHttpRequest Request;
    std::size_t TypeErrors;
  };
  const Case cases[] = {
      {Request("DELETE", Kpo + "/delete", R"({"KpoId":")" + id + "\"}"), 0},
      {Request("DELETE", Kpo + "/delete", R"({"KpoId":"{)" + id + "}\"}"), 1},
      // The model binder of a query takes braces.
      {Request("GET", Kpo + "/approved/card", "", {{"KpoId", "{" + id + "}"}, {"CompanyType", "0"}}), 0},
      {Request("POST", Kpo + "/sender/search", R"({"TransportDateFrom":"2024-01-01"})"), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(contract.Check(c.Request).TypeErrors.size(), c.TypeErrors) << c.Request.Body;
}

TEST(RegisterContract, TheFakeFailsTheTestWhoseAnswerGoesBeyondTheContract) {
  const std::string id = "0a0b0c0d-1111-4222-8333-444455556666";
  // A member the schema lacks fails the test that caused it, when the fake goes.
  EXPECT_NONFATAL_FAILURE(
      {
        TFakeBdoServer server;
        server.Expect("GET", Kpo + "/approved/card",
                      TFakeHttpAnswer::Json(200, {{"KpoId", id}, {"IsRoadTransport", true}}));
        httplib::Client client("127.0.0.1", server.Port());
        EXPECT_EQ(client.Get(Kpo + "/approved/card")->status, 200);
      },
      "answer of GET /api/WasteRegister/WasteTransferCard/v1/Kpo/approved/card beyond the contract: "
      "$.IsRoadTransport");
  // So does a test's own stateful route: only the fake's own records are cut to the schema.
  EXPECT_NONFATAL_FAILURE(
      {
        TFakeBdoServer server;
        server.AddRoute(
            "GET", Kpo + "/approved/card",
            [id](const TFakeHttpRequest&, TFakeBdoState&) {
              return TFakeHttpAnswer::Json(200, {{"KpoId", id}, {"IsRoadTransport", true}});
            },
            false);
        httplib::Client client("127.0.0.1", server.Port());
        EXPECT_EQ(client.Get(Kpo + "/approved/card")->status, 200);
      },
      "beyond the contract: $.IsRoadTransport");
  {
    TFakeBdoServer server;
    server.AddRegisterRoute(
        "GET", Kpo + "/approved/card",
        [id](const TFakeHttpRequest&, TFakeBdoState&) {
          return TFakeHttpAnswer::Json(200, {{"KpoId", id}, {"IsRoadTransport", true}, {"EupId", id}});
        },
        false);
    httplib::Client client("127.0.0.1", server.Port());
    const auto answer = client.Get(Kpo + "/approved/card");
    EXPECT_EQ(TFakeJson::parse(answer->body), TFakeJson({{"KpoId", id}}));
    EXPECT_TRUE(server.Failures().empty());
  }
  // An odd answer a test gives on purpose is not held to it.
  TFakeBdoServer server;
  server.Expect("GET", Kpo + "/approved/card", TFakeHttpAnswer::Json(200, {{"IsRoadTransport", true}}).Odd());
  httplib::Client client("127.0.0.1", server.Port());
  EXPECT_EQ(client.Get(Kpo + "/approved/card")->status, 200);
  EXPECT_TRUE(server.Failures().empty());
}

TEST(RegisterContract, TheFakesOwnRecordsAreFittedToTheSchemaTheyAnswer) {
  // The fake's records of waste codes keep only what a test gave; the
  // register always sends the schema's required members.
  TFakeBdoServer server;
  server.Edit([](TFakeBdoState& state) {
    state.WasteCodes = TFakeJson::array({{{"WasteCodeId", 150101}, {"Code", "15 01 01"}, {"Note", "x"}}});
    state.Tokens["t"] = "e";
  });
  httplib::Client client("127.0.0.1", server.Port());
  const auto answer = client.Get("/api/WasteRegister/v1/WasteCode", {{"Authorization", "Bearer t"}});
  ASSERT_EQ(answer->status, 200);
  EXPECT_EQ(TFakeJson::parse(answer->body), TFakeJson::array({{{"WasteCodeId", 150101},
                                                               {"Code", "15 01 01"},
                                                               {"DateCreated", "0001-01-01T00:00:00"},
                                                               {"IsDangerous", false},
                                                               {"Deleted", false},
                                                               {"Level", 0}}}));
  EXPECT_TRUE(server.Failures().empty());
}

class TBdoContractTest : public TBdoServerTest {};

TEST_F(TBdoContractTest, TheFakeServesOnlyTheContractsRoutesAndRefusesMembersOfTheWrongType) {
  TBdoApi api(Settings());
  // A route the register does not serve: 404 with an empty body, even when scripted.
  const TBdoHttpResponse missing =
      api.Send(bhmGet, QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo?kpoId=1"), {});
  EXPECT_EQ(missing.StatusCode, 404);
  EXPECT_TRUE(missing.Body.isEmpty());

  // A member of the wrong type: 400 in the framework's validation shape, before any script.
  const QString path = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/sender/search");
  const TBdoHttpResponse refused =
      api.Send(bhmPost, path, QStringLiteral(R"({"CardStatusCodeNames":["PLANNED"]})"));
  EXPECT_EQ(refused.StatusCode, 400);
  const TFakeJson problem = TFakeJson::parse(S(refused.Body));
  EXPECT_EQ(problem["title"], "One or more validation errors occurred.");
  EXPECT_TRUE(problem["errors"].contains("$.CardStatusCodeNames")) << S(refused.Body);
  const EBdoApiError error = Raised<EBdoApiError>(
      [&] { api.SendJson(bhmPost, path, QStringLiteral(R"({"Year":"2024"})"), QStringLiteral("Operacja")); });
  EXPECT_TRUE(error.Message().contains(QStringLiteral("System.Int32"))) << S(error.Message());

  // A member it does not know reaches the route.
  Server.Expect("POST", ApiPath(S(path)),
                FakeContractAnswer("POST", ApiPath(S(path)), {{"Items", TFakeJson::array()}}));
  EXPECT_EQ(api.Send(bhmPost, path, QStringLiteral(R"({"IsOtherTransport":true})")).StatusCode, 200);
}

TEST_F(TBdoContractTest, DictionariesCompaniesPlacesAndCommunesAskWhatTheContractHas) {
  Server.AddCompany({{"CompanyId", CompanyId}, {"Name", "Wytwórca"}});
  Server.AddEup({{"EupId", EupId}, {"CompanyId", CompanyId}, {"Name", "Zakład"}});
  TFakeBdoMunicipal municipal(Server);
  TBdoApi api(Settings());
  TBdoMunicipalApi client(&api);
  api.WasteCodes();
  api.WasteProcesses();
  api.SearchCompanies(QStringLiteral("Wytwórca"));
  api.GetCompany(QString::fromLatin1(CompanyId));
  api.SearchEups(QString::fromLatin1(CompanyId), QStringLiteral("Zakład"));
  api.GetEup(QString::fromLatin1(EupId));
  TBdoApi::GetEups(beTest, QString::fromLatin1(ClientId), QString::fromLatin1(Secret));
  client.SearchCommunes(QStringLiteral("Kraków"));
  client.CommuneName(QStringLiteral("1261011"));
  const std::vector<TFakeHttpRequest> sent = Server.Requests();
  EXPECT_EQ(sent.size(), 10u); // with the token
  for (const TFakeHttpRequest& request : sent)
    ExpectInContract(request);
}

// ---------------------------------------------------------------------------
// Against the stateful register

class TBdoContractRegisterTest : public TBdoServerTest {
protected:
  void SetUp() override {
    TBdoServerTest::SetUp();
    AddParties("Wytwórca", "Odbiorca", "Przewoźnik");
  }

  // Every request so far kept to the contract.
  void ExpectAllInContract() {
    for (const TFakeHttpRequest& request : Server.Requests())
      if (request.Path.rfind("/api/WasteRegister/", 0) == 0)
        ExpectInContract(request);
  }

  TFakeBdoCards Cards{Server};
  TFakeBdoMunicipal Municipal{Server};
  TBdoApi Sender{Settings()};
  TBdoApi Receiver{PartySettings(BdoReceiver)};
  TBdoApi Carrier{PartySettings(BdoCarrier)};
};

TEST_F(TBdoContractRegisterTest, ACardIsReadByItsStatusForTheCallersRole) {
  const QString id = Sender.PlanKpo(PlannedKpo());
  const TBdoKpo planned = Sender.GetKpo(id, bcsPlanned, bcrSender);
  EXPECT_EQ(planned.KpoId, id);
  EXPECT_EQ(planned.Status, bcsPlanned);
  EXPECT_EQ(planned.WasteMass, 1.5);
  EXPECT_TRUE(planned.RealTransportTime.isNull()); // not in a planned card's answer

  // Each role names its own company type: 0 sender, 1 carrier, 2 receiver.
  Receiver.GetKpo(id, bcsPlanned, bcrReceiver);
  Carrier.GetKpo(id, bcsPlanned, bcrCarrier);
  const std::vector<TFakeHttpRequest> reads = Server.RequestsTo("GET", Kpo + "/planned/card");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].Query, "KpoId=" + S(id) + "&CompanyType=0");
  EXPECT_EQ(reads[1].Param("CompanyType"), "2");
  EXPECT_EQ(reads[2].Param("CompanyType"), "1");
  EXPECT_EQ(Raised<EBdoApiError>([&] { Receiver.GetKpo(id, bcsPlanned, bcrSender); }).StatusCode(), 403);

  // Read in a status it has left: the card is not in that status, never "deleted".
  Sender.ApproveKpo(id);
  const EBdoApiError moved = Raised<EBdoApiError>([&] { Sender.GetKpo(id, bcsPlanned, bcrSender); });
  EXPECT_EQ(moved.StatusCode(), 404);
  EXPECT_EQ(moved.Message(),
            QStringLiteral("Pobieranie karty przekazania odpadów: karta nie ma już w BDO statusu "
                           "„Planowana” - jej status mógł się zmienić. Odśwież listę i otwórz "
                           "kartę ponownie. (HTTP 404)"));
  EXPECT_FALSE(moved.Message().contains(QStringLiteral("usunięte")));
  const TBdoKpo approved = Sender.GetKpo(id, bcsApproved, bcrSender);
  EXPECT_EQ(approved.Status, bcsApproved);
  EXPECT_FALSE(approved.CardNumber.isEmpty());
  ExpectAllInContract();
}

TEST_F(TBdoContractRegisterTest, TheReasonsOfARejectionAndAWithdrawalAreKeptInTheRemarks) {
  const QString rejected = Sender.PlanKpo(PlannedKpo());
  Sender.ApproveKpo(rejected);
  Sender.GenerateConfirmation(rejected);
  TBdoRejection rejection{{brrVehicle, brrMass}, 0, 1.25, QStringLiteral(" Waga niezgodna z kwitem "), {}};
  Receiver.RejectKpo(rejected, rejection);
  EXPECT_EQ(Receiver.GetKpo(rejected, bcsRejected, bcrReceiver).Remarks,
            QStringLiteral("Niezgodna masa odpadów (właściwa masa: 1,2500 Mg); Niezgodny środek transportu. "
                           "Waga niezgodna z kwitem"));
  // The flags still go beside, for a register that knows them.
  const TFakeJson body = Server.RequestsTo("PUT", Kpo + "/reject").back().Json();
  EXPECT_EQ(body["IsRejectionReasonMass"], true);
  EXPECT_EQ(body["RejectionReasonMass"], 1.25);

  const QString withdrawn = Sender.PlanKpo(PlannedKpo());
  Sender.ApproveKpo(withdrawn);
  Sender.WithdrawKpo(withdrawn, {bwrCancellation}, QStringLiteral("Klient zrezygnował"));
  EXPECT_EQ(Sender.GetKpo(withdrawn, bcsWithdrawn, bcrSender).Remarks,
            QStringLiteral("Rezygnacja z przekazania. Klient zrezygnował"));

  // The municipal card keeps them the same way.
  TBdoMunicipalApi sender(&Sender);
  TBdoMunicipalApi receiver(&Receiver);
  const QString kpok = sender.PlanKpok(PlannedKpok(bksTransfer));
  sender.ApproveKpok(kpok);
  sender.GenerateConfirmation(kpok);
  receiver.RejectKpok(kpok, {{brrBadCompany, brrWasteCode}, 150102, 0, {}, QStringLiteral("15 01 02")});
  EXPECT_EQ(receiver.GetKpok(kpok, bcsRejected, bcrReceiver).Remarks,
            QStringLiteral(
                "Odpady nie dla tego przejmującego; Niezgodny kod odpadu (właściwy kod odpadu: 15 01 02)"));
  ExpectAllInContract();
}

TEST_F(TBdoContractRegisterTest, ASearchSendsTheChosenStatusesAsOneTextAndNoneWithoutAFilter) {
  const QString planned = Sender.PlanKpo(PlannedKpo());
  const QString approved = Sender.PlanKpo(PlannedKpo());
  Sender.ApproveKpo(approved);

  TBdoKpoFilter filter;
  filter.Statuses = {bcsApproved, bcsWithdrawn};
  const TBdoList<TBdoKpo> some = Sender.SearchAllKpo(bcrSender, filter);
  ASSERT_EQ(some.Items.size(), 1);
  EXPECT_EQ(some.Items[0].KpoId, approved);
  EXPECT_EQ(Server.RequestsTo("POST", Kpo + "/sender/search").back().Json()["CardStatusCodeNames"],
            "APPROVED;WITHDRAWN");

  const TBdoList<TBdoKpo> all = Sender.SearchAllKpo(bcrSender, {});
  EXPECT_EQ(all.Items.size(), 2);
  EXPECT_FALSE(
      Server.RequestsTo("POST", Kpo + "/sender/search").back().Json().contains("CardStatusCodeNames"));
  EXPECT_EQ(all.Items[1].KpoId, planned);
  ExpectAllInContract();
}

TEST_F(TBdoContractRegisterTest, AMunicipalCardOfEachSubtypeGoesThroughItsLifeCycle) {
  TBdoMunicipalApi sender(&Sender);
  TBdoMunicipalApi receiver(&Receiver);
  TBdoMunicipalApi carrier(&Carrier);
  for (TBdoKpokSubtype subtype : {bksReceive, bksTransfer}) {
    SCOPED_TRACE(S(KpokSubtypeCode(subtype)));
    TBdoKpok card = PlannedKpok(subtype);
    const QString id = sender.PlanKpok(card);
    card.KpokId = id;
    EXPECT_EQ(sender.GetKpok(id, bcsPlanned, bcrSender).Subtype, subtype);
    card.VehicleRegNumber = QStringLiteral("KR 54321");
    sender.UpdatePlannedKpok(card);
    sender.ApproveKpok(id);
    card.RealTransportTime = Local(2024, 3, 6, 7, 15);
    sender.UpdateApprovedKpok(card);
    EXPECT_EQ(carrier.GetKpok(id, bcsApproved, bcrCarrier).VehicleRegNumber, QStringLiteral("KR 54321"));
    carrier.GenerateConfirmationByCarrier(card);
    const TBdoKpok generated = receiver.GetKpok(id, bcsConfirmationGenerated, bcrReceiver);
    EXPECT_EQ(generated.RealTransportTime, Local(2024, 3, 6, 7, 15));
    receiver.ConfirmReceive(id, 1.25, QStringLiteral("bez uwag"));
    EXPECT_EQ(sender.GetKpok(id, bcsReceiveConfirmation, bcrSender).CorrectedWasteMass, 1.25);
    carrier.ConfirmTransport(id, Local(2024, 3, 6, 16, 45));
    const TBdoKpok done = receiver.GetKpok(id, bcsTransportConfirmation, bcrReceiver);
    EXPECT_EQ(done.Status, bcsTransportConfirmation);
    EXPECT_EQ(done.ReceiptEndingTime, Local(2024, 3, 6, 16, 45));
    EXPECT_EQ(done.Remarks, QStringLiteral("bez uwag"));
  }
  // The receiver's completed cards come in one list for both subtypes. Its
  // bare array does not say where pages start: index 0 is read beside 1.
  EXPECT_EQ(receiver.KpokForKeokAsReceiver(2024).Items.size(), 2);
  const std::vector<TFakeHttpRequest> pages =
      Server.RequestsTo("POST", "/api/WasteRegister/WasteTransferCard/v1/Kpok/sendercards/receiver");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Json()["PaginationParameters"]["Page"]["Index"], 1);
  EXPECT_EQ(pages[1].Json()["PaginationParameters"]["Page"]["Index"], 0);
  ExpectAllInContract();
}

TEST_F(TBdoContractRegisterTest, CompletedCardsForRecordCardsAreFilteredByYearOnOurSide) {
  TFakeJson card{{"SenderCompanyId", CompanyId},       {"ReceiverCompanyId", ReceiverCompany},
                 {"CarrierCompanyId", CarrierCompany}, {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                 {"ReceiverName", "Odbiorca"},         {"SenderName", "Wytwórca"}};
  card["ReceiveConfirmationTime"] = "2024-05-06T10:00:00.000+02:00";
  Cards.AddKpo(card);
  card["ReceiveConfirmationTime"] = "2023-12-30T10:00:00.000+01:00";
  Cards.AddKpo(card);
  EXPECT_EQ(Sender.KpoForKeo(2024, true).Items.size(), 1);
  EXPECT_EQ(Sender.KpoForKeo(0, true).Items.size(), 2);
  const TBdoList<TBdoKpoForKeo> asReceiver = Receiver.KpoForKeoAsReceiver(2023, true);
  ASSERT_EQ(asReceiver.Items.size(), 1);
  EXPECT_EQ(asReceiver.Items[0].SenderName, QStringLiteral("Wytwórca"));
  ExpectAllInContract();
}

} // namespace WASTRIX_TEST_UNIT
