#pragma once
// A fake register with one pair of API keys for one place of business, and
// the settings of a local company that uses them in the test environment.

#include "uBdoApi.h"
#include "uFakeBdoServer.h"

#include <gtest/gtest.h>

#include <functional>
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

  // A scripted request whose body must be exactly `body`.
  void ExpectBody(const std::string& method, const std::string& path, const std::string& body,
                  TFakeHttpAnswer answer = TFakeHttpAnswer::Empty(200)) {
    TFakeExpectation expectation;
    expectation.Method = method;
    expectation.Path = path;
    expectation.Body = body;
    expectation.Answer = std::move(answer);
    Server.Expect(std::move(expectation));
  }

  // Answers the one request of `call` with `answer`: the call must send just
  // that request, to `target` (path and query as sent), and raise.
  EBdoApiError RefuseOnly(const std::string& method, const std::string& target,
                          TFakeHttpAnswer answer, const std::function<void()>& call) {
    Server.ClearRequests();
    Server.Expect(method, target.substr(0, target.find('?')), std::move(answer));
    const EBdoApiError error = Raised<EBdoApiError>(call);
    const std::vector<TFakeHttpRequest> sent = Server.Requests();
    EXPECT_EQ(sent.size(), 1u) << target;
    if (!sent.empty()) {
      EXPECT_EQ(sent[0].Method, method);
      EXPECT_EQ(sent[0].Target, target);
    }
    return error;
  }

  // The path of the API under the server.
  static std::string ApiPath(const std::string& path) { return "/api" + path; }

  TFakeBdoServer Server;
};
