#pragma once
// A fake of the maker's message service on 127.0.0.1 (an ephemeral port):
// POST <base>messages with {"product", "token", "since"} answers a page of
// the published feed, signed with ES256 by a P-256 key made for the test.
// Tests may replace any answer and read every request.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace TestKit {

using TMessageJson = nlohmann::ordered_json;

std::string Base64Url(const QByteArray& ABytes);

// A P-256 key pair of the test.
class TFakeMessageKey {
public:
  TFakeMessageKey();
  ~TFakeMessageKey();
  TFakeMessageKey(const TFakeMessageKey&) = delete;
  TFakeMessageKey& operator=(const TFakeMessageKey&) = delete;

  // X and Y, 32 bytes each.
  QByteArray PublicKey() const;
  // R and S, 32 bytes each.
  QByteArray Sign(const QByteArray& AData) const;
  // A compact JWS of the payload under the header.
  std::string Jws(const std::string& APayload,
                  const std::string& AHeader = R"({"alg":"ES256","typ":"JWT"})") const;

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// A message element of the feed.
TMessageJson FakeMessage(int AId, const std::string& ATitle,
                         const std::string& APublishedAt = "2026-03-01T08:00:00Z", bool AImportant = false,
                         const std::string& AContent = "Treść", const std::string& ACategory = "Porady");

struct TFakeMessageAnswer {
  TFakeMessageAnswer(int AStatus, std::string ABody, std::string ALocation = {})
      : Status(AStatus), Body(std::move(ABody)), Location(std::move(ALocation)) {}
  int Status;
  std::string Body;
  std::string Location; // a redirect's target
};

class TFakeMessageServer {
public:
  TFakeMessageServer();
  ~TFakeMessageServer();
  TFakeMessageServer(const TFakeMessageServer&) = delete;
  TFakeMessageServer& operator=(const TFakeMessageServer&) = delete;

  // "http://127.0.0.1:<port>/api/"
  QString BaseUrl() const;
  const TFakeMessageKey& Key() const { return FKey; }

  // Adds or replaces a message (or its withdrawal) at the feed revision.
  void Publish(const TMessageJson& AMessage, long long ARevision);
  // Messages per page; 0 puts everything on one page.
  void SetPageSize(int ASize);
  // The access token the service accepts.
  void SetToken(const std::string& AToken);
  // Replaces the answer to a request (the request body and its number from
  // 0); no value lets the feed answer.
  void SetOverride(std::function<std::optional<TFakeMessageAnswer>(const TMessageJson&, int)> AOverride);
  // Holds every answer from now on until ReleaseStalled() or the server's
  // end. The wait lives in the server, so a test never hands its own stack
  // to a handler thread that may outlive the test's body.
  void StallAnswers();
  void ReleaseStalled();
  // The signed reply of a payload: {"ok": true, "messages": <JWS>}.
  std::string SignedReply(const TMessageJson& APayload) const;

  std::vector<TMessageJson> Requests() const;

private:
  TFakeMessageAnswer Answer(const TMessageJson& ARequest, int AIndex);

  TFakeMessageKey FKey;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  mutable std::mutex FMutex;
  std::vector<std::pair<long long, TMessageJson>> FFeed;
  std::vector<TMessageJson> FRequests;
  std::function<std::optional<TFakeMessageAnswer>(const TMessageJson&, int)> FOverride;
  std::condition_variable FStallRelease;
  bool FStalling = false;
  int FPageSize = 0;
  std::string FToken = "token-testowy";
};

} // namespace TestKit
