/*
 * Runs an HTTP listener on its own thread that records each posted request, then answers it from
 * the test's override or from a feed kept in revision order. A feed page is serialised, signed as
 * a compact JWS and wrapped in a JSON envelope. The test's thread and the handler threads share
 * the feed, requests, override, page size, token and stall flag, all under FMutex. The signing key
 * is made before listening starts and only read afterwards.
 */
#include "uFakeMessageServer.h"

#include <httplib.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace TestKit {

std::string Base64Url(const QByteArray& ABytes) {
  return ABytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

struct TFakeMessageKey::TState {
  EVP_PKEY* Key = nullptr;
};

TFakeMessageKey::TFakeMessageKey() : FState(std::make_unique<TState>()) {
  FState->Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!FState->Key)
    throw std::runtime_error("P-256 key generation failed");
}

TFakeMessageKey::~TFakeMessageKey() { EVP_PKEY_free(FState->Key); }

QByteArray TFakeMessageKey::PublicKey() const {
  // The uncompressed point is a marker byte, X and Y: 1 + 32 + 32 = 65 bytes. Dropping the marker
  // leaves the 64 bytes returned.
  unsigned char point[65];
  std::size_t size = 0;
  if (EVP_PKEY_get_octet_string_param(FState->Key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) !=
          1 ||
      size != 65)
    throw std::runtime_error("P-256 public key");
  return QByteArray(reinterpret_cast<const char*>(point + 1), 64);
}

QByteArray TFakeMessageKey::Sign(const QByteArray& AData) const {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  std::size_t size = 0;
  EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, FState->Key);
  const auto* data = reinterpret_cast<const unsigned char*>(AData.constData());
  // With no buffer this call gives only the largest size. The second call sets size to the real
  // length, which may be shorter, so size and not der.size() is decoded below.
  EVP_DigestSign(md, nullptr, &size, data, std::size_t(AData.size()));
  std::vector<unsigned char> der(size);
  EVP_DigestSign(md, der.data(), &size, data, std::size_t(AData.size()));
  EVP_MD_CTX_free(md);
  const unsigned char* in = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &in, long(size));
  unsigned char rs[64];
  // ES256 in a JWS needs fixed widths, while DER drops leading zeros. A 31-byte R is padded to 32
  // here, so S still starts at byte 32.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs, 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs + 32, 32);
  ECDSA_SIG_free(sig);
  return QByteArray(reinterpret_cast<const char*>(rs), 64);
}

std::string TFakeMessageKey::Jws(const std::string& APayload, const std::string& AHeader) const {
  const std::string head =
      Base64Url(QByteArray::fromStdString(AHeader)) + '.' + Base64Url(QByteArray::fromStdString(APayload));
  // The signature covers the encoded "header.payload" text, not the raw JSON.
  return head + '.' + Base64Url(Sign(QByteArray::fromStdString(head)));
}

TMessageJson FakeMessage(int AId, const std::string& ATitle, const std::string& APublishedAt, bool AImportant,
                         const std::string& AContent, const std::string& ACategory) {
  // The "revision" member only repeats the id. Paging goes by the revision given to Publish, so id
  // 3 published at 10 is sent for since 9 but not for since 10.
  return TMessageJson{{"id", AId},
                      {"revision", AId},
                      {"title", ATitle},
                      {"category", ACategory},
                      {"important", AImportant},
                      {"publishedAt", APublishedAt},
                      {"content", AContent}};
}

TFakeMessageServer::TFakeMessageServer() : FServer(std::make_unique<httplib::Server>()) {
  FServer->Post("/api/messages", [this](const httplib::Request& req, httplib::Response& res) {
    // A body that does not parse becomes a discarded value instead of an exception. It is still
    // recorded, and without an override Answer gives it 400.
    const TMessageJson request = TMessageJson::parse(req.body, nullptr, false);
    int index;
    {
      // Numbering and storing under one lock keep the index equal to the request's place in
      // Requests(). This happens before Answer, so a stalled request is already visible there.
      std::lock_guard lock(FMutex);
      index = int(FRequests.size());
      FRequests.push_back(request);
    }
    const TFakeMessageAnswer answer = Answer(request, index);
    res.status = answer.Status;
    if (!answer.Location.empty())
      res.set_header("Location", answer.Location);
    res.set_content(answer.Body, "application/json; charset=utf-8");
  });
  // Binding before the thread starts lets BaseUrl() name the port as soon as the constructor
  // returns.
  FPort = FServer->bind_to_any_port("127.0.0.1");
  FThread = std::thread([this] { FServer->listen_after_bind(); });
  while (!FServer->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFakeMessageServer::~TFakeMessageServer() {
  // Handlers held in Answer must wake first, since the listener waits for its handlers when it
  // stops and the join would hang.
  ReleaseStalled();
  FServer->stop();
  if (FThread.joinable())
    FThread.join();
}

QString TFakeMessageServer::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(FPort); }

void TFakeMessageServer::Publish(const TMessageJson& AMessage, long long ARevision) {
  std::lock_guard lock(FMutex);
  // Removing the old entry keeps one per id. Id 5 moved from revision 2 to 9 reaches a client at
  // since 4 again.
  FFeed.erase(std::remove_if(FFeed.begin(), FFeed.end(),
                             [&](const auto& entry) { return entry.second["id"] == AMessage["id"]; }),
              FFeed.end());
  FFeed.emplace_back(ARevision, AMessage);
  // Answer cuts pages by walking upwards through revisions, so the order must hold after each
  // insertion; equal revisions stay in publishing order.
  std::stable_sort(FFeed.begin(), FFeed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void TFakeMessageServer::SetPageSize(int ASize) {
  std::lock_guard lock(FMutex);
  FPageSize = ASize;
}

void TFakeMessageServer::SetToken(const std::string& AToken) {
  std::lock_guard lock(FMutex);
  FToken = AToken;
}

void TFakeMessageServer::SetOverride(
    std::function<std::optional<TFakeMessageAnswer>(const TMessageJson&, int)> AOverride) {
  std::lock_guard lock(FMutex);
  FOverride = std::move(AOverride);
}

void TFakeMessageServer::StallAnswers() {
  std::lock_guard lock(FMutex);
  FStalling = true;
}

void TFakeMessageServer::ReleaseStalled() {
  {
    std::lock_guard lock(FMutex);
    FStalling = false;
  }
  FStallRelease.notify_all();
}

std::vector<TMessageJson> TFakeMessageServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

std::string TFakeMessageServer::SignedReply(const TMessageJson& APayload) const {
  return TMessageJson{{"ok", true}, {"messages", FKey.Jws(APayload.dump())}}.dump();
}

TFakeMessageAnswer TFakeMessageServer::Answer(const TMessageJson& ARequest, int AIndex) {
  std::function<std::optional<TFakeMessageAnswer>(const TMessageJson&, int)> override;
  {
    std::unique_lock lock(FMutex);
    // The wait gives up FMutex while it sleeps, so the test can go on using the server. The
    // override is copied after it, so one set during the stall applies, and runs unlocked, so it
    // may call the server's locking methods.
    FStallRelease.wait(lock, [this] { return !FStalling; });
    override = FOverride;
  }
  if (override)
    if (std::optional<TFakeMessageAnswer> answer = override(ARequest, AIndex))
      return *answer;
  if (!ARequest.is_object() || !ARequest.contains("since") || !ARequest["since"].is_number_integer())
    return {400, R"({"ok":false,"error":"Nieprawidłowe zapytanie."})"};
  std::lock_guard lock(FMutex);
  if (ARequest.value("token", std::string()) != FToken)
    return {403, R"({"ok":false,"code":"TOKEN","error":"Nieprawidłowy token dostępu."})"};
  const long long since = ARequest["since"].get<long long>();
  TMessageJson messages = TMessageJson::array();
  long long revision = since;
  std::size_t taken = 0;
  bool more = false;
  for (const auto& [published, message] : FFeed) {
    if (published <= since)
      continue;
    // Checked only once another newer message is found, so a full last page says more is false.
    // With page size 2 and revisions 1, 2, 3, 5, since 1 gives 2 and 3, revision 3 and more true;
    // since 3 gives 5 and more false. An empty page returns since as its revision.
    if (FPageSize > 0 && taken == std::size_t(FPageSize)) {
      more = true;
      break;
    }
    messages.push_back(message);
    revision = published;
    ++taken;
  }
  const TMessageJson payload{{"product", ARequest.value("product", std::string())},
                             {"since", since},
                             {"revision", revision},
                             {"more", more},
                             {"messages", messages}};
  return {200, TMessageJson{{"ok", true}, {"messages", FKey.Jws(payload.dump())}}.dump()};
}

} // namespace TestKit
