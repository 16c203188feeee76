/*
 * Runs an HTTP server on a local port that plays the waste register for tests. The thread started
 * by the constructor passes requests to Handle, which records each one, checks paths of the
 * contract area against the contract, and then answers from a scripted expectation or, failing
 * that, from a route working on the shared state. Routes, expectations, recorded requests,
 * failures and state are guarded by one mutex, so a test may change them while requests arrive.
 * Mismatches and answers beyond the contract are collected as text, and the destructor turns them,
 * together with expectations left over, into test failures. The helpers around the server build
 * answers, recase member names and compute page bounds.
 */
#include "uFakeBdoServer.h"

#include "uBdoPaging.h"
#include "uFakeBdoContract.h"

#include "uInstallationSettings.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cctype>

namespace {

const char* const Api = "/api";
const std::string ContractArea = "/api/WasteRegister/";

// Gives an empty string when the value is not an object, the member is absent or it holds
// something other than a string. A numeric id of 7 therefore reads as empty, and callers can pass
// the result of a failed parse without checking it first.
std::string Str(const TFakeJson& object, const char* name) {
  if (!object.is_object())
    return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Goes through QString so that letters outside ASCII are folded too, such as the Polish ones in
// names; a bytewise tolower would leave their UTF-8 bytes alone.
std::string Lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// Whether any of the named members of the record contains the text, ignoring case.
bool RecordContains(const TFakeJson& record, std::initializer_list<const char*> names,
                    const std::string& text) {
  // An empty text is found at position 0 of whatever string is searched, even of a missing member,
  // so an empty query matches every record.
  const std::string needle = Lower(text);
  for (const char* name : names)
    if (Lower(Str(record, name)).find(needle) != std::string::npos)
      return true;
  return false;
}

// Camel changes only the first letter, so "PageNumber" becomes "pageNumber". Snake puts an
// underscore before each later capital: "EupId" becomes "eup_id", but a run of capitals is split
// letter by letter, "NIP" giving "n_i_p".
std::string RecasedName(const std::string& name, TFakeCasing casing) {
  if (name.empty() || casing == TFakeCasing::Pascal)
    return name;
  std::string out;
  if (casing == TFakeCasing::Camel) {
    out = name;
    out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127, hence the cast.
    const auto c = static_cast<unsigned char>(name[i]);
    if (std::isupper(c) && i > 0)
      out += '_';
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// A place of business as a search record: lower case with underscores, the
// street under "address".
TFakeJson SnakeEup(const TFakeJson& eup) {
  // Written out by hand because FakeRecased could not produce these names: it would turn
  // IdentificationNumber into "identification_number" and Street into "street". A member absent
  // from the record is sent as an empty string.
  return TFakeJson{{"eup_id", eup.value("EupId", "")},
                   {"company_id", eup.value("CompanyId", "")},
                   {"name", eup.value("Name", "")},
                   {"registration_number", eup.value("IdentificationNumber", "")},
                   {"address", eup.value("Street", "")},
                   {"building_number", eup.value("BuildingNumber", "")},
                   {"local_number", eup.value("LocalNumber", "")},
                   {"postal_code", eup.value("PostalCode", "")}};
}

TFakeHttpAnswer Unauthorized() { return TFakeHttpAnswer::Message(401, "Brak autoryzacji."); }

std::string Base64(const std::string& bytes) {
  // The size is passed along with the data so that zero bytes inside the document are encoded
  // instead of ending it.
  const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
  return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

} // namespace

std::string FakeStr(const TFakeJson& object, const char* name) { return Str(object, name); }
std::string FakeLower(const std::string& text) { return Lower(text); }

// ---------------------------------------------------------------------------
// Requests and answers

bool TFakeHttpRequest::HasHeader(const std::string& name) const {
  // Tells a header that was sent empty from one that was not sent, which Header cannot do since it
  // returns an empty string for both.
  return std::any_of(Headers.begin(), Headers.end(),
                     [&](const auto& header) { return Lower(header.first) == Lower(name); });
}

// Names are compared without regard to case, as HTTP requires, and the first match wins when a
// header is repeated.
std::string TFakeHttpRequest::Header(const std::string& name) const {
  for (const auto& header : Headers)
    if (Lower(header.first) == Lower(name))
      return header.second;
  return {};
}

std::string TFakeHttpRequest::Param(const std::string& name) const {
  const auto it = Params.find(name);
  return it == Params.end() ? std::string() : it->second;
}

// Parsing runs with exceptions turned off, so a malformed body yields a discarded value instead of
// a throw. That value is not an object, so Str reads every member of it as empty, and the token
// routes then find no client unless one is registered with empty keys.
TFakeJson TFakeHttpRequest::Json() const { return TFakeJson::parse(Body, nullptr, false); }

TFakeHttpAnswer TFakeHttpAnswer::Json(int status, const TFakeJson& body) {
  TFakeHttpAnswer answer;
  answer.Status = status;
  answer.Body = body.dump();
  return answer;
}

TFakeHttpAnswer TFakeHttpAnswer::Text(int status, std::string text, std::string contentType) {
  TFakeHttpAnswer answer;
  answer.Status = status;
  answer.Body = std::move(text);
  answer.ContentType = std::move(contentType);
  return answer;
}

// The cleared content type matters: the constructor's handler then skips set_content, and the
// answer goes out without a Content-Type header.
TFakeHttpAnswer TFakeHttpAnswer::Empty(int status) {
  TFakeHttpAnswer answer;
  answer.Status = status;
  answer.ContentType.clear();
  return answer;
}

TFakeHttpAnswer TFakeHttpAnswer::Message(int status, const std::string& text) {
  return Json(status, TFakeJson{{"message", text}});
}

// Json sets its own content type, so the problem type has to be assigned after it.
TFakeHttpAnswer TFakeHttpAnswer::Problem(int status, const std::string& title, const TFakeJson& errors) {
  TFakeHttpAnswer answer =
      Json(status, TFakeJson{{"type", "https://tools.ietf.org/html/rfc7231#section-6.5.1"},
                             {"title", title},
                             {"status", status},
                             {"errors", errors}});
  answer.ContentType = "application/problem+json; charset=utf-8";
  return answer;
}

TFakeHttpAnswer TFakeHttpAnswer::Redirect(const std::string& location, int status) {
  TFakeHttpAnswer answer = Empty(status);
  answer.Headers.emplace_back("Location", location);
  return answer;
}

TFakeHttpAnswer TFakeHttpAnswer::PdfBase64(const std::string& pdf) { return Text(200, Base64(pdf)); }

// The body is a JSON string, quotes included, whereas PdfBase64 sends the bare text. Encoding
// comes first because raw PDF bytes are not valid UTF-8 and dump would throw on them.
TFakeHttpAnswer TFakeHttpAnswer::PdfJsonString(const std::string& pdf) {
  return Json(200, TFakeJson(Base64(pdf)));
}

TFakeHttpAnswer TFakeHttpAnswer::Html(const std::string& html) {
  return Text(200, html, "text/html; charset=utf-8");
}

// Only sets a flag; Handle does the waiting, and holds the request until the server is being
// destroyed.
TFakeHttpAnswer TFakeHttpAnswer::Stalled() {
  TFakeHttpAnswer answer;
  answer.Stall = true;
  return answer;
}

// Returns a marked copy and leaves the original as it was. The mark makes Handle skip both the
// fitting of the answer to its schema and the check against it, so a test can send a deliberately
// deviating answer without recording a failure.
TFakeHttpAnswer TFakeHttpAnswer::Odd() const {
  TFakeHttpAnswer answer = *this;
  answer.OffContract = true;
  return answer;
}

// The length of the last part is given explicitly because its first byte is zero, and a plain C
// string would end there with nothing added.
std::string FakePdfBytes() {
  return std::string("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                     "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                     "trailer<</Root 1 0 R>>\n%%EOF\n") +
         std::string("\x00\xff\x80\xe2", 4); // binary bytes, as in a real document
}

// Works down through arrays and nested objects and changes member names only; strings, numbers and
// other plain values come back as they are.
TFakeJson FakeRecased(const TFakeJson& value, TFakeCasing casing) {
  if (value.is_array()) {
    TFakeJson out = TFakeJson::array();
    for (const TFakeJson& item : value)
      out.push_back(FakeRecased(item, casing));
    return out;
  }
  if (!value.is_object())
    return value;
  TFakeJson out = TFakeJson::object();
  for (const auto& [name, member] : value.items())
    out[RecasedName(name, casing)] = FakeRecased(member, casing);
  return out;
}

// ---------------------------------------------------------------------------
// State

const TFakeBdoClient* TFakeBdoState::FindClient(const std::string& clientId,
                                                const std::string& secret) const {
  // Both id and secret must match exactly. The pointer leads into the vector, so it holds only
  // while the lock is held and no client is added.
  for (const TFakeBdoClient& client : Clients)
    if (client.ClientId == clientId && client.ClientSecret == secret)
      return &client;
  return nullptr;
}

const TFakeJson* TFakeBdoState::FindCompany(const std::string& companyId) const {
  for (const TFakeJson& company : Companies)
    if (Str(company, "CompanyId") == companyId)
      return &company;
  return nullptr;
}

const TFakeJson* TFakeBdoState::FindEup(const std::string& eupId) const {
  for (const TFakeJson& eup : Eups)
    if (Str(eup, "EupId") == eupId)
      return &eup;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Server

TFakePageSpan FakePageSpan(int count, int index, int size, int first) {
  TFakePageSpan span;
  size = std::max(1, size);
  // An index below the first page is raised to it, so the -1 that getEupList uses for a missing
  // index means the first page.
  span.Number = std::max(index, first);
  const int place = span.Number - first;
  span.Pages = (count + size - 1) / size;
  // Both bounds are capped at the count, so a page past the end is empty instead of out of range:
  // 5 records, size 2 and place 4 give 5 to 5. With no records there are 0 pages and no next one.
  span.Begin = std::min(count, place * size);
  span.End = std::min(count, (place + 1) * size);
  span.HasPrevious = place > 0;
  span.HasNext = place + 1 < span.Pages;
  return span;
}

TFakeBdoServer::TFakeBdoServer() : FServer(std::make_unique<httplib::Server>()) {
  // A new register, maybe on the address of one gone: nothing of its pages is known.
  ForgetBdoPageBases();
  InstallRoutes();
  // Copies the request into the fake's own type, so that routes and recorded requests do not
  // depend on the HTTP library or on the lifetime of its objects.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    TFakeHttpRequest request;
    request.Method = req.method;
    request.Path = req.path;
    request.Target = req.target;
    // The query is kept as it was sent, undecoded and without the question mark, since
    // expectations compare it as text; Params holds the parsed form.
    const auto query = req.target.find('?');
    if (query != std::string::npos)
      request.Query = req.target.substr(query + 1);
    request.Headers.assign(req.headers.begin(), req.headers.end());
    request.Params = req.params;
    request.Body = req.body;
    TFakeHttpAnswer answer;
    Handle(request, answer);
    res.status = answer.Status;
    for (const auto& [name, value] : answer.Headers)
      res.set_header(name, value);
    if (!answer.ContentType.empty())
      res.set_content(answer.Body, answer.ContentType);
    else
      res.body = answer.Body;
  };
  FServer->Get(".*", handler);
  FServer->Post(".*", handler);
  FServer->Put(".*", handler);
  FServer->Delete(".*", handler);
  // The system picks a free port, so several servers can run at once. Binding happens before the
  // thread starts, so FPort is settled by the time BaseUrl can be called.
  FPort = FServer->bind_to_any_port("127.0.0.1");
  if (FPort <= 0)
    throw std::runtime_error("the fake register could not bind a port on 127.0.0.1");
  // FListenEnded covers a listen call that returns at once: the server would then never report
  // running, and the wait below would spin forever without it.
  FThread = std::thread([this] {
    FServer->listen_after_bind();
    FListenEnded = true;
  });
  // A stop before the accept loop runs would be lost and the join would hang.
  while (!FServer->is_running() && !FListenEnded)
    std::this_thread::yield();
}

TFakeBdoServer::~TFakeBdoServer() {
  {
    // The flag is set under the lock so that a stalled request cannot miss it between testing its
    // condition and going to sleep. It must come before stop and join, because the listening
    // thread waits for its workers and a worker still stalled would keep the join from returning.
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FStallRelease.notify_all();
  FServer->stop();
  if (FThread.joinable())
    FThread.join();
  // From here on the listening thread has ended, so the members are read without the lock. The
  // saved host settings are put back first.
  for (const auto& [key, value] : FSavedHosts)
    InstallationSettings::SetValue(QString::fromStdString(key), QString::fromStdString(value));
  // Failures are reported here instead of in Handle, which runs on a server thread. The server
  // should therefore be destroyed while its test is still running, so that they count against that
  // test.
  for (const std::string& failure : FFailures)
    ADD_FAILURE() << "fake register: " << failure;
  for (const TFakeExpectation& expectation : FExpectations)
    ADD_FAILURE() << "fake register: expected request never came: " << expectation.Method << ' '
                  << expectation.Path;
}

std::string TFakeBdoServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }

// Points the host setting of the environment at this server until the destructor restores it.
void TFakeBdoServer::UseAsHost(TBdoEnvironment environment) {
  const char* key = environment == beTest ? InstallationSettings::KeyBdoHostTest
                                          : InstallationSettings::KeyBdoHostProduction;
  // Only the first call for a key saves the old value. A second call would otherwise save this
  // server's own address and the destructor would restore that.
  const bool saved = std::any_of(FSavedHosts.begin(), FSavedHosts.end(),
                                 [&](const auto& entry) { return entry.first == key; });
  if (!saved)
    FSavedHosts.emplace_back(key, InstallationSettings::RawValue(QString::fromLatin1(key)).toStdString());
  InstallationSettings::SetValue(QString::fromLatin1(key), QString::fromStdString(BaseUrl()));
}

void TFakeBdoServer::Expect(TFakeExpectation expectation) {
  std::lock_guard lock(FMutex);
  FExpectations.push_back(std::move(expectation));
}

// Sets only the method, path and answer; use the other overload to script a query, a body or
// headers as well.
void TFakeBdoServer::Expect(const std::string& method, const std::string& path, TFakeHttpAnswer answer) {
  TFakeExpectation expectation;
  expectation.Method = method;
  expectation.Path = path;
  expectation.Answer = std::move(answer);
  Expect(std::move(expectation));
}

int TFakeBdoServer::PendingExpectations() const {
  std::lock_guard lock(FMutex);
  return static_cast<int>(FExpectations.size());
}

std::vector<std::string> TFakeBdoServer::Failures() const {
  std::lock_guard lock(FMutex);
  return FFailures;
}

// Returns a copy, so the caller can go through it while the server goes on recording.
std::vector<TFakeHttpRequest> TFakeBdoServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

std::vector<TFakeHttpRequest> TFakeBdoServer::RequestsTo(const std::string& method,
                                                         const std::string& path) const {
  std::lock_guard lock(FMutex);
  std::vector<TFakeHttpRequest> out;
  for (const TFakeHttpRequest& request : FRequests)
    if (request.Method == method && request.Path == path)
      out.push_back(request);
  return out;
}

int TFakeBdoServer::CountOf(const std::string& method, const std::string& path) const {
  return static_cast<int>(RequestsTo(method, path).size());
}

void TFakeBdoServer::ClearRequests() {
  std::lock_guard lock(FMutex);
  FRequests.clear();
}

// A route is keyed by method and exact path, and adding one for a pair already present replaces
// it, so a test can override a built-in route. Answers are not fitted to the contract here, so in
// the contract area a member beyond the schema is recorded as a failure.
void TFakeBdoServer::AddRoute(const std::string& method, const std::string& path, TRoute route,
                              bool needsToken) {
  std::lock_guard lock(FMutex);
  FRoutes[{method, path}] = TRouteEntry{std::move(route), needsToken, false};
}

// Differs from AddRoute in one flag: Handle fits the answers of these routes to the contract's
// schema before checking them.
void TFakeBdoServer::AddRegisterRoute(const std::string& method, const std::string& path, TRoute route,
                                      bool needsToken) {
  std::lock_guard lock(FMutex);
  FRoutes[{method, path}] = TRouteEntry{std::move(route), needsToken, true};
}

// The count is how many answers are changed: 2 changes the next two successful ones, 0 changes
// none, and a negative count is never used up, so it lasts until StopVarying.
void TFakeBdoServer::VaryAnswers(const std::string& method, const std::string& path, TVary vary, int count) {
  std::lock_guard lock(FMutex);
  FVaried[{method, path}] = TVaryEntry{std::move(vary), count};
}

void TFakeBdoServer::StopVarying() {
  std::lock_guard lock(FMutex);
  FVaried.clear();
}

// The lock is held while `edit` runs, so it should work on the state it is given and not call back
// into methods that take the lock themselves.
void TFakeBdoServer::Edit(const std::function<void(TFakeBdoState&)>& edit) {
  std::lock_guard lock(FMutex);
  edit(FState);
}

void TFakeBdoServer::AddClient(TFakeBdoClient client) {
  Edit([&](TFakeBdoState& state) { state.Clients.push_back(std::move(client)); });
}

void TFakeBdoServer::AddCompany(TFakeJson company) {
  Edit([&](TFakeBdoState& state) { state.Companies.push_back(std::move(company)); });
}

void TFakeBdoServer::AddEup(TFakeJson eup) {
  Edit([&](TFakeBdoState& state) { state.Eups.push_back(std::move(eup)); });
}

void TFakeBdoServer::SetFirstPageIndex(int first) {
  ForgetBdoPageBases();
  Edit([&](TFakeBdoState& state) { state.FirstPageIndex = first; });
}

int TFakeBdoServer::FirstPageIndex() const {
  std::lock_guard lock(FMutex);
  return FState.FirstPageIndex;
}

void TFakeBdoServer::SetTokenLifetime(std::optional<int> seconds) {
  Edit([&](TFakeBdoState& state) { state.TokenLifetime = seconds; });
}

void TFakeBdoServer::SetUpdateMode(TFakeUpdateMode mode) {
  Edit([&](TFakeBdoState& state) { state.UpdateMode = mode; });
}

void TFakeBdoServer::ExpireTokens() {
  // The counter IssuedTokens is left alone, so a token issued afterwards gets a new number and an
  // expired one does not become valid again.
  Edit([](TFakeBdoState& state) { state.Tokens.clear(); });
}

int TFakeBdoServer::IssuedTokens() const {
  std::lock_guard lock(FMutex);
  return FState.IssuedTokens;
}

void TFakeBdoServer::Handle(const TFakeHttpRequest& request, TFakeHttpAnswer& answer) {
  // Held for the whole request, so requests are dealt with one at a time and routes see a steady
  // state. It is a unique_lock because the wait for a stalled answer has to release it.
  std::unique_lock lock(FMutex);
  FRequests.push_back(request);
  // The register serves only the routes of its contract and refuses members
  // of the wrong type before any handler sees them.
  if (request.Path.rfind(ContractArea, 0) == 0) {
    // This comes before the search for expectations, so a request refused here uses none up; an
    // expectation meant for it stays pending and is reported at destruction. Paths outside the
    // area, such as those of the report APIs, skip the check.
    const TFakeContractCheck check = TFakeBdoContract::Instance().Check(request);
    if (!check.Route) {
      answer = TFakeHttpAnswer::Empty(404);
      return;
    }
    if (!check.TypeErrors.empty()) {
      answer = FakeValidationProblem(check.TypeErrors);
      return;
    }
  }
  // The first match in order of adding is taken, so two expectations for the same path answer in
  // turn. The query is compared only if one was set, while body and headers take no part in the
  // choice and are compared afterwards.
  const auto scripted = std::find_if(FExpectations.begin(), FExpectations.end(), [&](const auto& e) {
    return e.Method == request.Method && e.Path == request.Path && (!e.Query || *e.Query == request.Query);
  });
  if (scripted != FExpectations.end()) {
    // Copied because erasing invalidates the iterator. Erasing before the comparison means that a
    // mismatched request still uses up its expectation and is not reported a second time as never
    // having come.
    const TFakeExpectation expectation = *scripted;
    FExpectations.erase(scripted);
    std::string mismatch;
    if (expectation.Body && *expectation.Body != request.Body)
      mismatch = "body\n  expected: " + *expectation.Body + "\n  actual:   " + request.Body;
    for (const auto& [name, value] : expectation.Headers)
      if (request.Header(name) != value)
        mismatch += "header " + name + "\n  expected: " + value + "\n  actual:   " + request.Header(name);
    if (!mismatch.empty()) {
      FFailures.push_back(request.Method + ' ' + request.Target + ": " + mismatch);
      answer = TFakeHttpAnswer::Text(400, "scripted request mismatch");
      return;
    }
    // A scripted answer needs no token and is not fitted to the contract, but it is still varied
    // and checked below.
    answer = expectation.Answer;
  } else {
    const auto route = FRoutes.find({request.Method, request.Path});
    if (route == FRoutes.end()) {
      answer = TFakeHttpAnswer::Message(404, "Nie znaleziono zasobu.");
      return;
    }
    // The header must begin with exactly "Bearer " and the rest must be a token on record. Only
    // presence in the map counts, not the token's age, so a test ends tokens with ExpireTokens and
    // not by waiting.
    if (route->second.NeedsToken) {
      const std::string authorization = request.Header("Authorization");
      const std::string prefix = "Bearer ";
      if (authorization.rfind(prefix, 0) != 0 || !FState.Tokens.count(authorization.substr(prefix.size()))) {
        answer = Unauthorized();
        return;
      }
    }
    // The route runs with the lock held, which is why it receives the state as an argument.
    answer = route->second.Route(request, FState);
    // The fake's records keep more than the register shows, and less than
    // its schemas require; it answers what the answer's schema holds.
    if (route->second.FitToContract && request.Path.rfind(ContractArea, 0) == 0 && !answer.OffContract)
      TFakeBdoContract::Instance().FitAnswerToContract(request, answer);
  }
  // Variation comes after fitting, so its changes are not trimmed away, and before the check, so
  // they are recorded as failures unless the answer is marked as off contract. Stalled answers and
  // those outside 200 to 299 are left alone and do not use up the count.
  const auto varied = FVaried.find({request.Method, request.Path});
  if (varied != FVaried.end() && varied->second.Remaining != 0 && !answer.Stall && answer.Status >= 200 &&
      answer.Status <= 299) {
    varied->second.Vary(answer);
    if (varied->second.Remaining > 0)
      --varied->second.Remaining;
  }
  // The register answers only the members of its answer schemas.
  if (request.Path.rfind(ContractArea, 0) == 0 && !answer.OffContract)
    for (const std::string& fault : TFakeBdoContract::Instance().CheckAnswer(request, answer))
      FFailures.push_back("answer of " + request.Method + ' ' + request.Path +
                          " beyond the contract: " + fault);
  // Waiting releases the lock, so other requests are still served in the meantime. The condition
  // is tested again on each wake-up, so a spurious one does not let the answer go early.
  if (answer.Stall)
    FStallRelease.wait(lock, [this] { return FStopping; });
}

void TFakeBdoServer::InstallRoutes() {
  const std::string v1 = std::string(Api) + "/WasteRegister/v1";

  AddRegisterRoute(
      "POST", v1 + "/Auth/generateEupAccessToken",
      [](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        const TFakeBdoClient* client = state.FindClient(Str(body, "ClientId"), Str(body, "ClientSecret"));
        const std::string eupId = Str(body, "EupId");
        // Unknown keys and a place the client may not act for get the same 401. The list of the
        // client decides, not whether the place itself is on record.
        if (!client || std::find(client->EupIds.begin(), client->EupIds.end(), eupId) == client->EupIds.end())
          return TFakeHttpAnswer::Message(401, "Nieprawidłowe dane uwierzytelniające.");
        // The counter is raised first, so the first token is "token-1", and each later one differs
        // from those before it.
        const std::string token = "token-" + std::to_string(++state.IssuedTokens);
        state.Tokens[token] = eupId;
        TFakeJson answer{{"AccessToken", token}, {"TokenType", "Bearer"}};
        if (!state.TokenLifetime) // a test that leaves it out does so on purpose
          return TFakeHttpAnswer::Json(200, answer).Odd();
        answer["ExpiresIn"] = *state.TokenLifetime;
        return TFakeHttpAnswer::Json(200, answer);
      },
      false);

  // Pages of the places the keys may act for, in camelCase.
  AddRegisterRoute(
      "POST", v1 + "/Auth/getEupList",
      [](const TFakeHttpRequest& request, TFakeBdoState& state) {
        const TFakeJson body = request.Json();
        const TFakeBdoClient* client = state.FindClient(Str(body, "ClientId"), Str(body, "ClientSecret"));
        if (!client)
          return TFakeHttpAnswer::Message(401, "Nieprawidłowe dane uwierzytelniające.");
        // These values apply when the body carries no paging: the first page, with up to 50
        // places.
        int index = -1, size = 50;
        if (body.is_object() && body.contains("PaginationParameters")) {
          const TFakeJson& page = body["PaginationParameters"]["Page"];
          index = page.value("Index", -1);
          size = std::max(1, page.value("Size", 50));
        }
        TFakeJson all = TFakeJson::array();
        // Ids without a matching record are skipped, so the total counts the places found and not
        // the ids the client holds.
        for (const std::string& eupId : client->EupIds)
          if (const TFakeJson* eup = state.FindEup(eupId))
            all.push_back(*eup);
        const int count = static_cast<int>(all.size());
        const TFakePageSpan span = FakePageSpan(count, index, size, state.FirstPageIndex);
        TFakeJson items = TFakeJson::array();
        for (int i = span.Begin; i < span.End; ++i)
          items.push_back(all[static_cast<std::size_t>(i)]);
        const TFakeJson answer{{"Items", items},
                               {"PageNumber", span.Number},
                               {"TotalPagesNumber", span.Pages},
                               {"TotalResultNumber", count},
                               {"HasPreviousPage", span.HasPrevious},
                               {"HasNextPage", span.HasNext}};
        // Recasing goes through the whole answer, so the place records inside the items turn to
        // camelCase along with the paging members.
        return TFakeHttpAnswer::Json(200, FakeRecased(answer, TFakeCasing::Camel));
      },
      false);

  AddRegisterRoute("GET", v1 + "/WasteCode", [](const TFakeHttpRequest&, TFakeBdoState& state) {
    return TFakeHttpAnswer::Json(200, state.WasteCodes);
  });
  AddRegisterRoute("GET", v1 + "/WasteProcess", [](const TFakeHttpRequest&, TFakeBdoState& state) {
    return TFakeHttpAnswer::Json(200, state.WasteProcesses);
  });

  AddRegisterRoute("GET", v1 + "/Search/searchcompany",
                   [](const TFakeHttpRequest& request, TFakeBdoState& state) {
                     const std::string query = request.Param("query");
                     TFakeJson out = TFakeJson::array();
                     // An absent query reads as empty and so lists all companies.
                     for (const TFakeJson& company : state.Companies)
                       if (RecordContains(company, {"Name", "Nip", "RegistrationNumber"}, query))
                         out.push_back(FakeRecased(company, TFakeCasing::Snake));
                     return TFakeHttpAnswer::Json(200, out);
                   });
  AddRegisterRoute("GET", v1 + "/Search/getcompanybyid",
                   [](const TFakeHttpRequest& request, TFakeBdoState& state) {
                     if (const TFakeJson* company = state.FindCompany(request.Param("companyId")))
                       return TFakeHttpAnswer::Json(200, FakeRecased(*company, TFakeCasing::Snake));
                     return TFakeHttpAnswer::Message(404, "Nie znaleziono podmiotu.");
                   });

  // Serves both routes below, so either one filters by query if it is given. Locality is searched
  // even though SnakeEup does not send it, so a place can match on text that its answer does not
  // show.
  const auto eupsOfCompany = [](const TFakeHttpRequest& request, TFakeBdoState& state) {
    const std::string companyId = request.Param("companyId");
    const std::string query = request.Param("query");
    TFakeJson out = TFakeJson::array();
    for (const TFakeJson& eup : state.Eups)
      if (Str(eup, "CompanyId") == companyId &&
          (query.empty() || RecordContains(eup, {"Name", "Street", "Locality"}, query)))
        out.push_back(SnakeEup(eup));
    return TFakeHttpAnswer::Json(200, out);
  };
  AddRegisterRoute("GET", v1 + "/Search/geteupsbycompanyid", eupsOfCompany);
  AddRegisterRoute("GET", v1 + "/Search/searcheupsbycompanyid", eupsOfCompany);
  AddRegisterRoute("GET", v1 + "/Search/geteupbyid",
                   [](const TFakeHttpRequest& request, TFakeBdoState& state) {
                     if (const TFakeJson* eup = state.FindEup(request.Param("eupId")))
                       return TFakeHttpAnswer::Json(200, SnakeEup(*eup));
                     return TFakeHttpAnswer::Message(404, "Nie znaleziono miejsca prowadzenia działalności.");
                   });
}
