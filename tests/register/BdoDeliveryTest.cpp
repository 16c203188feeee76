#include "BdoServerFixture.h"
#include "uBdoTransport.h"

#include <memory>

namespace WASTRIX_TEST_UNIT {

// Whether a failed exchange may have reached the register decides whether a
// create may be sent again without asking.
class TBdoDeliveryTest : public TBdoServerTest {};

TEST_F(TBdoDeliveryTest, AFailureAfterTheRequestWentOutMayHaveBeenDeliveredOneBeforeItCannot) {
  TBdoHttpTransport transport(TBdoHttpTimeouts{2000, 1});
  TBdoHttpRequest request;
  request.Method = bhmPost;
  request.Body = QStringLiteral("{\"a\":1}");

  // A server that is gone refuses the connection before anything is sent.
  auto gone = std::make_unique<TFakeBdoServer>();
  request.Url = Q(gone->BaseUrl() + "/api/Probe");
  gone.reset();
  EXPECT_FALSE(Raised<EBdoConnectionError>([&] { transport.Execute(request); }).MayHaveBeenDelivered());

  // The request reached the server, whose answer never came.
  Server.Expect("POST", "/api/Probe", TFakeHttpAnswer::Stalled());
  request.Url = Q(Server.BaseUrl() + "/api/Probe");
  EXPECT_TRUE(Raised<EBdoConnectionError>([&] { transport.Execute(request); }).MayHaveBeenDelivered());
  EXPECT_EQ(Server.CountOf("POST", "/api/Probe"), 1);
}

} // namespace WASTRIX_TEST_UNIT
