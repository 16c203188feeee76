#pragma once
// A fake register with one pair of API keys for one place of business, and
// the settings of a local company that uses them in the test environment.

#include "uBdoApi.h"
#include "uBdoMunicipal.h"
#include "uFakeBdoContract.h"
#include "uFakeBdoServer.h"
#include "uFakeBdoVariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline std::string S(const QString& text) { return text.toStdString(); }
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

inline QDateTime Local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The exception of the kind that the call raises.
template <typename E, typename F> E Raised(F&& call) {
  try {
    call();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "nothing was raised";
  return E(QString());
}

// The other parties of a transfer card, each with its own keys for its place.
struct TBdoParty {
  const char* Company;
  const char* Eup;
  const char* Client;
  const char* Secret;
};
inline constexpr TBdoParty BdoReceiver{"bbbbbbbb-0000-4000-8000-000000000002",
                                       "bbbbbbbb-0000-4000-8000-0000000000e2",
                                       "bbbbbbbb-0000-4000-8000-0000000000c2", "sekret-odbiorcy"};
inline constexpr TBdoParty BdoCarrier{"cccccccc-0000-4000-8000-000000000003",
                                      "cccccccc-0000-4000-8000-0000000000e3",
                                      "cccccccc-0000-4000-8000-0000000000c3", "sekret-przewoznika"};

// A planned transfer card of the sender to the receiver by the carrier, as
// its check takes it.
template <typename TCard> void FillPlannedCard(TCard& card) {
  card.CarrierCompanyId = QString::fromLatin1(BdoCarrier.Company);
  card.ReceiverCompanyId = QString::fromLatin1(BdoReceiver.Company);
  card.ReceiverEupId = QString::fromLatin1(BdoReceiver.Eup);
  card.WasteCodeId = 17;
  card.VehicleRegNumber = QStringLiteral("KR 12345");
  card.WasteMass = 1.5;
  card.PlannedTransportTime = Local(2024, 3, 5, 14, 30);
  card.TransportKinds = {btkRoad};
}

inline TBdoKpo PlannedKpo() {
  TBdoKpo kpo;
  NewKpo(kpo, bcrSender);
  FillPlannedCard(kpo);
  return kpo;
}

inline TBdoKpok PlannedKpok(TBdoKpokSubtype subtype) {
  TBdoKpok kpok = NewKpok(subtype, bcrSender);
  FillPlannedCard(kpok);
  kpok.CommuneId = QStringLiteral("1261011");
  kpok.CommuneArea = QStringLiteral("miejski");
  return kpok;
}

class TBdoServerTest : public ::testing::Test {
public:
  static constexpr const char* ClientId = "2f6c1a4e-0b3d-4c5e-9f70-1a2b3c4d5e6f";
  static constexpr const char* Secret = "sekret-klienta";
  static constexpr const char* EupId = "7d1e2f30-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
  static constexpr const char* CompanyId = "c0ffee00-1111-4222-8333-944445555666";

protected:
  void SetUp() override {
    Server.UseAsHost(beTest);
    Server.AddClient({ClientId, Secret, {EupId}});
  }

  static TBdoSettings Settings() {
    TBdoSettings settings;
    settings.Environment = beTest;
    settings.ClientId = QString::fromLatin1(ClientId);
    settings.ClientSecret = QString::fromLatin1(Secret);
    settings.EupId = QString::fromLatin1(EupId);
    return settings;
  }

  // The sender (the keys of the settings), the receiver and the carrier, with
  // their companies of these names and their places of business.
  void AddParties(const char* senderName, const char* receiverName, const char* carrierName) {
    Server.AddClient({BdoReceiver.Client, BdoReceiver.Secret, {BdoReceiver.Eup}});
    Server.AddClient({BdoCarrier.Client, BdoCarrier.Secret, {BdoCarrier.Eup}});
    Server.AddCompany({{"CompanyId", CompanyId}, {"Name", senderName}});
    Server.AddCompany({{"CompanyId", BdoReceiver.Company}, {"Name", receiverName}});
    Server.AddCompany({{"CompanyId", BdoCarrier.Company}, {"Name", carrierName}});
    Server.AddEup({{"EupId", EupId}, {"CompanyId", CompanyId}, {"Name", "Zakład"}});
    Server.AddEup({{"EupId", BdoReceiver.Eup}, {"CompanyId", BdoReceiver.Company}, {"Name", "Składowisko"}});
    Server.AddEup({{"EupId", BdoCarrier.Eup}, {"CompanyId", BdoCarrier.Company}, {"Name", "Baza"}});
  }

  static TBdoSettings PartySettings(const TBdoParty& party) {
    TBdoSettings settings = Settings();
    settings.ClientId = QString::fromLatin1(party.Client);
    settings.ClientSecret = QString::fromLatin1(party.Secret);
    settings.EupId = QString::fromLatin1(party.Eup);
    return settings;
  }

  // A scripted request whose body must be exactly `body`; without an
  // answer, the least the route's contract answers (nothing, or the members
  // its answer schema requires).
  void ExpectBody(const std::string& method, const std::string& path, const std::string& body,
                  std::optional<TFakeHttpAnswer> answer = std::nullopt) {
    TFakeExpectation expectation;
    expectation.Method = method;
    expectation.Path = path;
    expectation.Body = body;
    const bool contract =
        path.rfind("/api/", 0) == 0 && TFakeBdoContract::Instance().Find(method, path.substr(4));
    expectation.Answer = answer     ? *answer
                         : contract ? FakeContractAnswer(method, path)
                                    : TFakeHttpAnswer::Empty(200);
    Server.Expect(std::move(expectation));
  }

  // Answers the one request of `call` with `answer`: the call must send just
  // that request, to `target` (path and query as sent), and raise. The
  // request must be one the register's contract has: its route, query names
  // and member types.
  EBdoApiError RefuseOnly(const std::string& method, const std::string& target, TFakeHttpAnswer answer,
                          const std::function<void()>& call) {
    Server.ClearRequests();
    Server.Expect(method, target.substr(0, target.find('?')), std::move(answer));
    const EBdoApiError error = Raised<EBdoApiError>(call);
    const std::vector<TFakeHttpRequest> sent = Server.Requests();
    EXPECT_EQ(sent.size(), 1u) << target;
    if (!sent.empty()) {
      EXPECT_EQ(sent[0].Method, method);
      EXPECT_EQ(sent[0].Target, target);
      ExpectInContract(sent[0]);
    }
    return error;
  }

  static void ExpectInContract(const TFakeHttpRequest& request) {
    const TFakeContractCheck check = TFakeBdoContract::Instance().Check(request);
    EXPECT_TRUE(check.Route) << request.Method << ' ' << request.Path << " is not a route of the register";
    for (const std::string& error : check.TypeErrors)
      ADD_FAILURE() << request.Method << ' ' << request.Target << ": " << error;
    for (const std::string& name : check.UnknownQuery)
      ADD_FAILURE() << request.Method << ' ' << request.Target << ": the route takes no query " << name;
  }

  // The path of the API under the server.
  static std::string ApiPath(const std::string& path) { return "/api" + path; }

  TFakeBdoServer Server;
};
