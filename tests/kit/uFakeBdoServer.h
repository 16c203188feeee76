#pragma once
// A fake of the register's REST API on 127.0.0.1 (an ephemeral port), for the
// register client's tests through the real transport.
//
// A request under "/api/WasteRegister/" first meets the register's published
// API contract (uFakeBdoContract.h): a route the contract does not have is
// answered 404 with an empty body, a member of the wrong JSON type 400 in the
// framework's validation shape; members the contract does not know pass.
//
// Two layers answer a request. The scripted layer comes first: expectations
// (method, path, optionally the query, headers and exact body bytes) with
// their answers, each used once, in the order scripted among those of the
// same method and path. What no expectation claims goes to the stateful
// layer: routes by path over a small register that keeps API keys, tokens,
// companies, places of business and dictionaries, and that later register
// units extend with their own routes (AddRegisterRoute, Edit), and tests with
// theirs (AddRoute). Every request is recorded for assertions. The answers of
// the fake's own register routes are fitted to the contract's answer schema
// (uFakeBdoContract.h), and every successful answer of either layer, a
// test's own route included, is held to it: a member beyond it, a value of
// another type or a required member null or left out fails the test, unless
// the answer is marked odd on purpose (Odd()); nothing else turns the check
// off.
//
// Answers come in the casings the register is known to use: capitalised
// words for most records, camelCase for the key-list pages and lower case
// with underscores for search records.

#include "uBdo.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

using TFakeJson = nlohmann::ordered_json;

// A request as the server saw it.
struct TFakeHttpRequest {
  std::string Method;
  std::string Path;   // decoded, without the query
  std::string Target; // path and query as sent, not decoded
  std::string Query;  // the query as sent, after "?"; empty when none
  std::vector<std::pair<std::string, std::string>> Headers;
  std::multimap<std::string, std::string> Params; // decoded query parameters
  std::string Body;

  bool HasHeader(const std::string& name) const;
  // The first value of a header (name ignoring case); empty when absent.
  std::string Header(const std::string& name) const;
  std::string Param(const std::string& name) const;
  // The body parsed; a discarded value when it is not JSON.
  TFakeJson Json() const;
};

struct TFakeHttpAnswer {
  int Status = 200;
  std::string Body;
  std::string ContentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> Headers;
  // Held back, without a byte sent, until the server is stopped.
  bool Stall = false;
  // An odd answer a test gives on purpose, not held to the contract's answer
  // schemas (every other successful answer is, and a member beyond them fails
  // the test).
  bool OffContract = false;

  static TFakeHttpAnswer Json(int status, const TFakeJson& body);
  static TFakeHttpAnswer Text(int status, std::string text,
                              std::string contentType = "text/plain; charset=utf-8");
  static TFakeHttpAnswer Empty(int status);
  // {"message": text}
  static TFakeHttpAnswer Message(int status, const std::string& text);
  // A problem-details object: type, title, status and "errors" (member name
  // to a list of texts).
  static TFakeHttpAnswer Problem(int status, const std::string& title, const TFakeJson& errors);
  static TFakeHttpAnswer Redirect(const std::string& location, int status = 302);
  // A printout: Base64 of the PDF bytes as the body, the same as a JSON
  // string, or an HTML page.
  static TFakeHttpAnswer PdfBase64(const std::string& pdf);
  static TFakeHttpAnswer PdfJsonString(const std::string& pdf);
  static TFakeHttpAnswer Html(const std::string& html);
  static TFakeHttpAnswer Stalled();
  // This answer, marked as off the contract on purpose.
  TFakeHttpAnswer Odd() const;
};

// A small PDF document (it starts with the PDF signature).
std::string FakePdfBytes();

struct TFakeExpectation {
  std::string Method;
  std::string Path;                                         // decoded, without the query
  std::optional<std::string> Query;                         // as sent
  std::optional<std::string> Body;                          // exact bytes
  std::vector<std::pair<std::string, std::string>> Headers; // exact values
  TFakeHttpAnswer Answer;
};

// The string member of an object; empty when it is absent or not a string.
std::string FakeStr(const TFakeJson& object, const char* name);
std::string FakeLower(const std::string& text);

// The product report API's base path, before the report's own routes.
inline constexpr const char* FakeProductReportApi = "/productreportapi";

enum class TFakeCasing { Pascal, Camel, Snake };
// The value with every member name of its objects written in the casing
// (names are kept in capitalised words).
TFakeJson FakeRecased(const TFakeJson& value, TFakeCasing casing);

// Where one page of a list of `count` items lies, `size` a page, for a
// register that counts its pages from `first` (0 or 1): an index below it
// asks for the first page. The items are [Begin, End); Number is the page's
// own index.
struct TFakePageSpan {
  int Begin = 0;
  int End = 0;
  int Number = 1;
  int Pages = 0;
  bool HasPrevious = false;
  bool HasNext = false;
};
TFakePageSpan FakePageSpan(int count, int index, int size, int first);

// API keys and the places of business they may act for.
struct TFakeBdoClient {
  std::string ClientId;
  std::string ClientSecret;
  std::vector<std::string> EupIds;
};

// What the register does with a member of its update schema that an update
// body leaves out. The contract does not say: a register may keep it, or, as
// a server that binds the body to an object does, clear it.
enum class TFakeUpdateMode { KeepsWhatItLeavesOut, ClearsWhatItLeavesOut };

// The register's data, in capitalised member names. Places of business carry
// EupId, CompanyId, Name, IdentificationNumber, Street, BuildingNumber,
// LocalNumber, PostalCode, Locality, IsActive; companies carry CompanyId,
// RegistrationNumber, Name, Nip, Address, BuildingNumber, LocalNumber,
// PostalCode.
struct TFakeBdoState {
  std::vector<TFakeBdoClient> Clients;
  TFakeJson Companies = TFakeJson::array();
  TFakeJson Eups = TFakeJson::array();
  TFakeJson WasteCodes = TFakeJson::array();
  TFakeJson WasteProcesses = TFakeJson::array();
  // "ExpiresIn" of new tokens; none leaves the member out (an odd answer: the
  // contract requires it).
  std::optional<int> TokenLifetime = 3600;
  std::map<std::string, std::string> Tokens; // live token -> place of business
  int IssuedTokens = 0;
  // How every update of a record applies its body.
  TFakeUpdateMode UpdateMode = TFakeUpdateMode::KeepsWhatItLeavesOut;
  // The index of the first page of every list (the contract leaves it open).
  int FirstPageIndex = 1;

  const TFakeBdoClient* FindClient(const std::string& clientId, const std::string& secret) const;
  const TFakeJson* FindCompany(const std::string& companyId) const;
  const TFakeJson* FindEup(const std::string& eupId) const;
};

class TFakeBdoServer {
public:
  using TRoute = std::function<TFakeHttpAnswer(const TFakeHttpRequest&, TFakeBdoState&)>;

  TFakeBdoServer();
  // Stops the server and reports, as test failures, scripted requests that
  // did not match and expectations never met.
  ~TFakeBdoServer();
  TFakeBdoServer(const TFakeBdoServer&) = delete;
  TFakeBdoServer& operator=(const TFakeBdoServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:PORT"
  std::string BaseUrl() const;
  // The register's host of the environment in the installation settings is
  // this server until the object goes.
  void UseAsHost(TBdoEnvironment environment);

  // Scripted layer.
  void Expect(TFakeExpectation expectation);
  void Expect(const std::string& method, const std::string& path, TFakeHttpAnswer answer);
  int PendingExpectations() const;
  // Answers beyond the contract and scripted requests that did not match;
  // each is reported as a test failure when the server goes.
  std::vector<std::string> Failures() const;

  // Recorded requests.
  std::vector<TFakeHttpRequest> Requests() const;
  std::vector<TFakeHttpRequest> RequestsTo(const std::string& method, const std::string& path) const;
  int CountOf(const std::string& method, const std::string& path) const;
  void ClearRequests();

  // Stateful layer. A route that needs a token answers 401 to a request
  // without a live one. A test's own route answers as it is written, held
  // to the contract like a scripted answer.
  void AddRoute(const std::string& method, const std::string& path, TRoute route, bool needsToken = true);
  // A route of the fake register over its records (the kit's), whose
  // answers are fitted to the contract before they are held to it.
  void AddRegisterRoute(const std::string& method, const std::string& path, TRoute route,
                        bool needsToken = true);
  // Later successful answers of the route, of either layer, pass through
  // `vary` before they are held to the contract: `count` answers in all,
  // every one when it is negative. A later call replaces it.
  using TVary = std::function<void(TFakeHttpAnswer&)>;
  void VaryAnswers(const std::string& method, const std::string& path, TVary vary, int count = -1);
  void StopVarying();
  // Runs `edit` on the state under the server's lock.
  void Edit(const std::function<void(TFakeBdoState&)>& edit);
  void AddClient(TFakeBdoClient client);
  void AddCompany(TFakeJson company);
  void AddEup(TFakeJson eup);
  void SetTokenLifetime(std::optional<int> seconds);
  void SetUpdateMode(TFakeUpdateMode mode);
  // Every list counts its pages from `first` (0 or 1) from now on; the
  // program forgets what it learnt of the register's pages, as of another
  // register.
  void SetFirstPageIndex(int first);
  int FirstPageIndex() const;
  // Every token issued so far stops working.
  void ExpireTokens();
  int IssuedTokens() const;

private:
  void Handle(const TFakeHttpRequest& request, TFakeHttpAnswer& answer);
  void InstallRoutes();

  struct TRouteEntry {
    TRoute Route;
    bool NeedsToken;
    bool FitToContract;
  };
  struct TVaryEntry {
    TVary Vary;
    int Remaining;
  };

  mutable std::mutex FMutex;
  std::condition_variable FStallRelease;
  bool FStopping = false;
  std::vector<TFakeExpectation> FExpectations;
  std::vector<std::string> FFailures;
  std::vector<TFakeHttpRequest> FRequests;
  std::map<std::pair<std::string, std::string>, TRouteEntry> FRoutes;
  std::map<std::pair<std::string, std::string>, TVaryEntry> FVaried;
  TFakeBdoState FState;
  std::vector<std::pair<std::string, std::string>> FSavedHosts; // key, value before UseAsHost

  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  std::atomic<bool> FListenEnded = false;
  int FPort = -1;
};
