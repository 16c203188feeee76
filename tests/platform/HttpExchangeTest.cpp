// The one HTTP exchange against a plain loopback server: what each part of
// a policy does, and what the sink and the outcome get.

#include "uHttpExchange.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace WASTRIX_TEST_UNIT {

namespace {

// Each test gets its own server, listening on a second thread, and sends it real requests. Run
// collects the answer in Body, which the test then compares along with the outcome.
class HttpExchangeOnLoopback : public ::testing::Test {
protected:
  void SetUp() override {
    Server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(2000, 'x'), "application/octet-stream");
    });
    Server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big"); });
    Server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("brak", "text/plain");
    });
    Server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.get_header_value("X-Proba") + " " + req.body, "text/plain");
    });
    // A little, then nothing until the test ends.
    Server.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
      // A million bytes are announced but only 100 sent, so the client has a status and some body
      // and then waits. That leaves the deadline or the cancel callback to end the exchange.
      res.set_content_provider(1000000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0)
                                   sink.write(std::string(100, 'x').data(), 100);
                                 // Holds a server thread until TearDown sets Stop; returning false
                                 // then gives up the unfinished answer.
                                 while (!Stop)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 return false;
                               });
    });
    // Binding comes before the thread starts, so Port is already known when a test builds its
    // first address.
    Port = Server.bind_to_any_port("127.0.0.1");
    Thread = std::thread([this] { Server.listen_after_bind(); });
    // Without this wait a request, or the stop in TearDown, could come before the server is
    // running.
    while (!Server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    // Must come first: a handler still looping in /stalled ends only on this flag, and the join
    // would otherwise wait for it forever.
    Stop = true;
    Server.stop();
    Thread.join();
  }

  QString Url(const char* APath) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(QString::fromLatin1(APath));
  }

  // Takes the policy by value because it overwrites Protocols; the loopback server speaks plain
  // HTTP only. The Url of the request is replaced as well, so callers pass just a path.
  THttpOutcome Run(const char* APath, THttpPolicy APolicy, const THttpRequest& ARequest = {}) {
    THttpRequest request = ARequest;
    request.Url = Url(APath);
    APolicy.Protocols = "http";
    // One test makes several runs, and bytes left from the previous one would spoil the size
    // check.
    Body.clear();
    return HttpExchange(request, APolicy, [this](const char* AData, qsizetype ASize) {
      Body.append(AData, static_cast<std::size_t>(ASize));
      return true;
    });
  }

  httplib::Server Server;
  std::thread Thread;
  // Atomic because the test thread sets it while server threads read it.
  std::atomic<bool> Stop{false};
  int Port = 0;
  std::string Body;
};

TEST_F(HttpExchangeOnLoopback, EachPartOfThePolicy) {
  struct TCase {
    const char* Name;
    const char* Path;
    std::function<void(THttpPolicy&)> Set;
    THttpStop Stop;
    int Status;
    std::size_t BodySize;
  };
  // The cap is inclusive: 2000 bytes pass a limit of 2000, while 1999 stops the exchange with
  // nothing given to the sink, though the status is known. On a deadline the 100 bytes already
  // delivered stay with the caller. Cancelling at once leaves the status at 0.
  const TCase cases[] = {
      {"plain", "/big", [](THttpPolicy&) {}, THttpStop::None, 200, 2000},
      {"cap above the answer", "/big", [](THttpPolicy& p) { p.MaxBytes = 2000; }, THttpStop::None, 200, 2000},
      {"cap below the answer", "/big", [](THttpPolicy& p) { p.MaxBytes = 1999; }, THttpStop::TooLarge, 200,
       0},
      {"redirect not followed", "/moved", [](THttpPolicy&) {}, THttpStop::None, 302, 0},
      {"redirect followed", "/moved", [](THttpPolicy& p) { p.FollowRedirects = true; }, THttpStop::None, 200,
       2000},
      {"deadline", "/stalled", [](THttpPolicy& p) { p.TotalMs = 300; }, THttpStop::Overdue, 200, 100},
      {"cancel", "/stalled", [](THttpPolicy& p) { p.Cancelled = [] { return true; }; }, THttpStop::Cancelled,
       0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh policy for each case, so one case's limit cannot carry over to the next.
    THttpPolicy policy;
    c.Set(policy);
    const THttpOutcome outcome = Run(c.Path, policy);
    EXPECT_EQ(outcome.Stop, c.Stop);
    EXPECT_EQ(outcome.Completed, c.Stop == THttpStop::None);
    EXPECT_EQ(outcome.Status, c.Status);
    EXPECT_EQ(Body.size(), c.BodySize);
    // A completed exchange carries no error text, whatever its status.
    EXPECT_FALSE(outcome.Completed && !outcome.Error.isEmpty());
  }
}

TEST_F(HttpExchangeOnLoopback, RequestStatusTextAndProgress) {
  THttpRequest request;
  request.Method = "POST";
  request.Headers << "X-Proba: naglowek";
  request.Body = "tresc";
  // The server echoes method, header and body in one line, so a single comparison proves that all
  // three arrived.
  THttpOutcome outcome = Run("/echo", {}, request);
  ASSERT_TRUE(outcome.Completed) << outcome.Error.toStdString();
  EXPECT_EQ(Body, "POST naglowek tresc");

  outcome = Run("/missing", {});
  // An HTTP error status is still a completed exchange; callers have to look at Status themselves.
  EXPECT_TRUE(outcome.Completed);
  EXPECT_EQ(outcome.Status, 404);
  EXPECT_EQ(outcome.StatusText, "Not Found");

  THttpPolicy policy;
  qint64 received = 0;
  // Keeps the last count reported, which has to reach the full 2000 bytes.
  policy.Progress = [&received](qint64 AReceived, qint64) { received = AReceived; };
  EXPECT_TRUE(Run("/big", policy).Completed);
  EXPECT_EQ(received, 2000);

  // A sink that cannot take the answer ends the exchange.
  THttpRequest get;
  get.Url = Url("/big");
  THttpPolicy plain;
  plain.Protocols = "http";
  // Called directly, since Run brings its own accepting sink. Stop stays None because no limit of
  // the policy was hit, so only Completed and Error show the failure.
  outcome = HttpExchange(get, plain, [](const char*, qsizetype) { return false; });
  EXPECT_FALSE(outcome.Completed);
  EXPECT_EQ(outcome.Stop, THttpStop::None);
  EXPECT_FALSE(outcome.Error.isEmpty());

  // Only the schemes the policy names.
  plain.Protocols = "https";
  // The address is still http, so it is refused before anything is sent, and the outcome can say
  // for certain that the request was not delivered.
  outcome = HttpExchange(get, plain, [](const char*, qsizetype) { return true; });
  EXPECT_FALSE(outcome.Completed);
  EXPECT_FALSE(outcome.MayHaveBeenDelivered);
}

TEST_F(HttpExchangeOnLoopback, AllowedAddresses) {
  // Any host is allowed over https, but plain http only to the machine itself, by name or by IPv4
  // or IPv6 loopback address. The scheme matches in any case.
  for (const char* url : {"https://bdo.example.pl/api", "http://127.0.0.1:8080/", "http://localhost/x",
                          "http://[::1]:80/", "HTTPS://host/"})
    EXPECT_TRUE(IsAllowedHttpUrl(QString::fromLatin1(url))) << url;
  // Loopback does not excuse another scheme such as ftp, and the numeric http address lies just
  // past the loopback range.
  for (const char* url :
       {"http://bdo.example.pl/api", "ftp://127.0.0.1/", "http://128.0.0.1/", "nie adres", ""})
    EXPECT_FALSE(IsAllowedHttpUrl(QString::fromLatin1(url))) << url;
}

} // namespace

} // namespace WASTRIX_TEST_UNIT
