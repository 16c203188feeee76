#include "uBdoWindowClient.h"
#include "uBdoWindowFixture.h"

namespace WASTRIX_TEST_UNIT {

namespace {

class BdoWindowClient : public TBdoWindowFixture {};

} // namespace

TEST_F(BdoWindowClient, TheWindowsClientIsMadeAgainOnlyWhenTheStoredSettingsChanged) {
  TBdoWindowClient client(Context());
  EXPECT_FALSE(client.HasApi());
  TBdoApi* first = &client.Api();
  first->Authenticate();
  EXPECT_EQ(client.Made(), 1);
  EXPECT_EQ(&client.Api(), first);
  // A save of the same settings (and of the PKD text) changes nothing the client works with.
  StoreSettings(CompleteSettings());
  Repo->SaveReportPkd(Company.Id, QStringLiteral("38.11.Z"), QStringLiteral("jan"));
  EXPECT_EQ(&client.Api(), first);
  EXPECT_EQ(client.Made(), 1);

  // Another place stored elsewhere: the next use works for it.
  TBdoSettings moved = CompleteSettings();
  moved.EupId = Q(EupId2);
  StoreSettings(moved);
  TBdoApi& second = client.Api();
  EXPECT_EQ(client.Made(), 2);
  EXPECT_EQ(second.Settings().EupId, Q(EupId2));
  second.Authenticate();
  const std::vector<TFakeHttpRequest> tokens =
      Server.RequestsTo("POST", ApiPath("/Auth/generateEupAccessToken"));
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(FakeStr(tokens.back().Json(), "EupId"), EupId2);

  // New keys count as well; incomplete settings raise and leave no client.
  TBdoSettings rekeyed = moved;
  rekeyed.ClientSecret = QStringLiteral("inny-klucz");
  StoreSettings(rekeyed);
  EXPECT_EQ(client.Api().Settings().ClientSecret, u"inny-klucz");
  EXPECT_EQ(client.Made(), 3);
  rekeyed.EupId.clear();
  StoreSettings(rekeyed);
  EXPECT_THROW(client.Api(), EBdoError);
  EXPECT_FALSE(client.HasApi());
}

} // namespace WASTRIX_TEST_UNIT
