#pragma once
// A fake register with one pair of API keys for one place of business, and
// the settings of a local company that uses them in the test environment.

#include "uBdoApi.h"
#include "uFakeBdoServer.h"

#include <gtest/gtest.h>

#include <string>

inline std::string S(const QString& text) { return text.toStdString(); }
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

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

  // The path of the API under the server.
  static std::string ApiPath(const std::string& path) { return "/api" + path; }

  TFakeBdoServer Server;
};
