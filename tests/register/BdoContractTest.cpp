// The register's published API contract on the wire: the contract table
// itself, the fake register that keeps to it, and the card reads, decisions
// and searches that depend on it, end to end.

#include "BdoServerFixture.h"

#include "uBdoMunicipalApi.h"
#include "uFakeBdoCards.h"
#include "uFakeBdoMunicipal.h"

#include <functional>

namespace {

const std::string Kpo = "/api/WasteRegister/WasteTransferCard/v1/Kpo";
const char* const ReceiverCompany = BdoReceiver.Company;
const char* const ReceiverEup = BdoReceiver.Eup;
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

template <typename TCard> void FillPlanned(TCard& card) {
  card.CarrierCompanyId = QString::fromLatin1(CarrierCompany);
  card.ReceiverCompanyId = QString::fromLatin1(ReceiverCompany);
  card.ReceiverEupId = QString::fromLatin1(ReceiverEup);
  card.WasteCodeId = 17;
  card.VehicleRegNumber = QStringLiteral("KR 12345");
  card.WasteMass = 1.5;
  card.PlannedTransportTime = Local(2024, 3, 5, 14, 30);
  card.TransportKinds = {btkRoad};
}

TBdoKpo PlannedKpo() {
  TBdoKpo kpo;
  NewKpo(kpo, bcrSender);
  FillPlanned(kpo);
  return kpo;
}

TBdoKpok PlannedKpok(TBdoKpokSubtype subtype) {
  TBdoKpok kpok = NewKpok(subtype, bcrSender);
  FillPlanned(kpok);
  kpok.CommuneId = QStringLiteral("1261011");
  kpok.CommuneArea = QStringLiteral("miejski");
  return kpok;
}

} // namespace

// ---------------------------------------------------------------------------
// The contract table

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
      {Request("POST", search, R"({"IsRoadTransport":true,"PaginationParameters":{"Page":{"Index":"1"}}})"), true, 1, 0},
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

class TBdoContractTest : public TBdoServerTest {};

TEST_F(TBdoContractTest, TheFakeServesOnlyTheContractsRoutesAndRefusesMembersOfTheWrongType) {
  TBdoApi api(Settings());
  // A route the register does not serve: 404 with an empty body, even when scripted.
  const TBdoHttpResponse missing = api.Send(bhmGet, QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo?kpoId=1"), {});
  EXPECT_EQ(missing.StatusCode, 404);
  EXPECT_TRUE(missing.Body.isEmpty());

  // A member of the wrong type: 400 in the framework's validation shape, before any script.
  const QString path = QStringLiteral("/WasteRegister/WasteTransferCard/v1/Kpo/sender/search");
  const TBdoHttpResponse refused = api.Send(bhmPost, path, QStringLiteral(R"({"CardStatusCodeNames":["PLANNED"]})"));
  EXPECT_EQ(refused.StatusCode, 400);
  const TFakeJson problem = TFakeJson::parse(S(refused.Body));
  EXPECT_EQ(problem["title"], "One or more validation errors occurred.");
  EXPECT_TRUE(problem["errors"].contains("$.CardStatusCodeNames")) << S(refused.Body);
  const EBdoApiError error = Raised<EBdoApiError>(
      [&] { api.SendJson(bhmPost, path, QStringLiteral(R"({"Year":"2024"})"), QStringLiteral("Operacja")); });
  EXPECT_TRUE(error.Message().contains(QStringLiteral("System.Int32"))) << S(error.Message());

  // A member it does not know reaches the route.
  Server.Expect("POST", ApiPath(S(path)), TFakeHttpAnswer::Json(200, {{"Items", TFakeJson::array()}}));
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
  EXPECT_EQ(moved.Message(), QStringLiteral("Pobieranie karty przekazania odpadów: karta nie ma już w BDO statusu "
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
  TBdoRejection rejection{{brrVehicle, brrMass}, 0, 1.25, QStringLiteral(" Waga niezgodna z kwitem ")};
  Receiver.RejectKpo(rejected, rejection);
  EXPECT_EQ(Receiver.GetKpo(rejected, bcsRejected, bcrReceiver).Remarks,
            QStringLiteral("Niezgodna masa odpadów; Niezgodny środek transportu. Waga niezgodna z kwitem"));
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
  receiver.RejectKpok(kpok, {{brrBadCompany}, 0, 0, {}});
  EXPECT_EQ(receiver.GetKpok(kpok, bcsRejected, bcrReceiver).Remarks,
            QStringLiteral("Odpady nie dla tego przejmującego"));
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
  EXPECT_FALSE(Server.RequestsTo("POST", Kpo + "/sender/search").back().Json().contains("CardStatusCodeNames"));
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
  // The receiver's completed cards come in one list for both subtypes.
  EXPECT_EQ(receiver.KpokForKeokAsReceiver(2024).Items.size(), 2);
  EXPECT_EQ(Server.CountOf("POST", "/api/WasteRegister/WasteTransferCard/v1/Kpok/sendercards/receiver"), 1);
  ExpectAllInContract();
}

TEST_F(TBdoContractRegisterTest, CompletedCardsForRecordCardsAreFilteredByYearOnOurSide) {
  TFakeJson card{{"SenderCompanyId", CompanyId},        {"ReceiverCompanyId", ReceiverCompany},
                 {"CarrierCompanyId", CarrierCompany},  {"CardStatusCodeName", "RECEIVE_CONFIRMATION"},
                 {"ReceiverName", "Odbiorca"},          {"SenderName", "Wytwórca"}};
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
