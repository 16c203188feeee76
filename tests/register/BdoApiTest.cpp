/*
 * Runs the BDO client over real loopback sockets and compares the bytes it sends, the tokens it
 * reuses and the exact Polish error texts it raises with literal expectations. In the
 * server-backed cases a test queues an answer or edits the fake register's state, calls the
 * client, then reads the recorded requests back. Scripted answers are used up first; after that
 * the fake register answers from its own state, so the order of the queueing calls matters. The
 * later tests go one layer down to the transport, where timeouts, size limits, redirects and
 * permitted addresses are decided, and end with the addresses built from the installation
 * settings.
 */
#include "BdoServerFixture.h"

#include "uBdoHosts.h"
#include "uBdoTransport.h"
#include "uInstallationSettings.h"
#include "uLoopbackKit.h"
#include "uTestKit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace WASTRIX_TEST_UNIT {

namespace {

// Passed as the operation name; the client puts it in front of its error text followed by a colon,
// which is how the expectations below are assembled.
const QString Operation = QStringLiteral("Operacja");

bool IsAscii(const std::string& text) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC5 would be negative there and
  // would never compare greater than 0x7F.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x7F)
      return false;
  return true;
}

// The expected texts are written out in full instead of being taken from the client, so a change
// of wording there has to be repeated here on purpose.
const QString Text401 =
    QStringLiteral("BDO odrzuciło dane logowania - sprawdź klucze API (Client ID, Client Secret) i miejsce "
                   "prowadzenia działalności w ustawieniach BDO.");
const QString Text403 =
    QStringLiteral("Brak uprawnień w BDO do tej operacji (konto, rola firmy na karcie albo status karty).");
const QString Text404 = QStringLiteral("BDO nie znalazło danych (karta lub wpis mogły zostać usunięte).");
const QString Text429 = QStringLiteral("BDO ogranicza liczbę zapytań - spróbuj ponownie za chwilę.");
const QString TextOther = QStringLiteral("BDO odrzuciło dane.");
const QString Text500 = QStringLiteral("Usługa BDO jest chwilowo niedostępna - spróbuj ponownie później.");
const QString ConnectionText =
    QStringLiteral("Nie można połączyć się z BDO. Sprawdź połączenie z internetem.");
const QString TextRedirect =
    QStringLiteral("BDO przekierowało zapytanie pod inny adres - adres BDO w ustawieniach instalacji jest "
                   "nieprawidłowy.");

// Arrays or objects nested `depth` deep.
std::string Nested(int depth, bool objects) {
  std::string text;
  // An object level costs six characters, five for the opening part and one for the brace, and the
  // innermost 1 adds one more. Depth 2 gives 13 characters against 14 reserved; arrays need only
  // two per level.
  text.reserve(static_cast<std::size_t>(depth) * 6 + 2);
  for (int i = 0; i < depth; ++i)
    text += objects ? "{\"a\":" : "[";
  text += "1";
  for (int i = 0; i < depth; ++i)
    text += objects ? '}' : ']';
  return text;
}

// Answers one request with headers announcing `length` bytes, then sends one
// byte every `everyMs` until the client hangs up or the server is stopped.
class TDribblingServer {
public:
  // The thread starts last, once the socket is listening and the port is known, so Url() can be
  // used as soon as the constructor returns.
  TDribblingServer(int length, int everyMs) {
    FListen = TestKit::BindLoopback(SOCK_STREAM, FPort);
    ::listen(FListen, 1);
    FThread = std::thread([this, length, everyMs] {
      // Blocks until a client connects. The destructor's shutdown makes it fail instead, so a
      // server that nobody called can still be joined.
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0)
        return;
      // The request is read once and dropped, since the answer does not depend on it.
      char buffer[4096];
      (void)::recv(fd, buffer, sizeof buffer, 0);
      // The announced length keeps the client waiting for more bytes after the headers, which is
      // what makes the slow body look like an answer still under way.
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
          "\r\n\r\n";
      // Without MSG_NOSIGNAL, writing to a connection the client has dropped would raise SIGPIPE
      // and end the whole test process. With it the send fails and the loop stops.
      bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      // The stop flag is looked at once per byte, so the destructor may wait for about one pause
      // of everyMs before the thread ends.
      for (int i = 0; open && i < length && !FStop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        open = ::send(fd, " ", 1, MSG_NOSIGNAL) == 1;
      }
      ::close(fd);
    });
  }
  ~TDribblingServer() {
    // The order matters: the flag ends a running loop, the shutdown wakes a pending accept, and
    // the descriptor is closed only after the join. Closing it earlier could let its number be
    // reused while the thread still holds it.
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    ::close(FListen);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/api/Slow"; }

private:
  int FListen = -1;
  quint16 FPort = 0;
  // Written by the destroying thread while the server thread reads it, hence atomic.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace

class TBdoApiTest : public TBdoServerTest {};

TEST_F(TBdoApiTest, SendsTheHeadersAndTheBodyBytesOfEachRequest) {
  TBdoJsonObject object;
  // Mixes Polish letters with a quote, a line feed and a backslash, so that the escaping rules
  // show up together in one value.
  JsonAddText(object, "Name", QStringLiteral("Zażółć \"gęślą\"\n\\ jaźń"));
  JsonAddMass(object, "Mass", 1.5);
  const QString body = JsonText(object);
  const std::string expected =
      R"({"Name":"Za\u017C\u00F3\u0142\u0107 \"g\u0119\u015Bl\u0105\"\u000A\\ ja\u017A\u0144","Mass":1.5000})";
  TFakeExpectation deletion;
  deletion.Method = "DELETE";
  deletion.Path = ApiPath("/Probe");
  deletion.Body = expected;
  deletion.Answer = TFakeHttpAnswer::Empty(204);
  Server.Expect(deletion);

  TBdoSettings settings = Settings();
  // Given with blanks and braces around it, while the login body checked below must carry the
  // fixture's ClientId. The client therefore has to tidy the value before it sends it.
  settings.ClientId = QStringLiteral(" {2F6C1A4E-0B3D-4C5E-9F70-1A2B3C4D5E6F} ");
  TBdoApi api(settings);
  api.SendCommand(bhmDelete, QStringLiteral("/Probe"), body, Operation);
  api.WasteCodes();

  const std::vector<TFakeHttpRequest> requests = Server.Requests();
  // No login is called explicitly: the first command triggers it. The order is therefore login,
  // DELETE, then the GET for the waste codes.
  ASSERT_EQ(requests.size(), 3u);
  const TFakeHttpRequest& auth = requests[0];
  EXPECT_EQ(auth.Method, "POST");
  EXPECT_EQ(auth.Path, ApiPath("/WasteRegister/v1/Auth/generateEupAccessToken"));
  // Compared as raw text, so the order of the three members and the absence of spaces are part of
  // the expectation.
  EXPECT_EQ(auth.Body, std::string(R"({"ClientId":")") + ClientId + R"(","ClientSecret":")" + Secret +
                           R"(","EupId":")" + EupId + R"("})");
  EXPECT_FALSE(auth.HasHeader("Authorization"));
  const TFakeHttpRequest& sent = requests[1];
  EXPECT_EQ(sent.Body, expected);
  EXPECT_TRUE(IsAscii(sent.Body));
  EXPECT_EQ(sent.Header("Authorization"), "Bearer token-1");
  for (const TFakeHttpRequest& request : {auth, sent}) {
    EXPECT_EQ(request.Header("User-Agent"), "Vid Arividur");
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
    // An Expect header would ask the server for an interim 100 answer before the body is sent.
    EXPECT_FALSE(request.HasHeader("Expect"));
  }
  const TFakeHttpRequest& get = requests[2];
  EXPECT_EQ(get.Method, "GET");
  EXPECT_EQ(get.Header("Authorization"), "Bearer token-1"); // the token is reused
  // A GET carries no body, so it must not announce a content type either.
  EXPECT_FALSE(get.HasHeader("Content-Type"));
  EXPECT_TRUE(get.Body.empty());
}

TEST_F(TBdoApiTest, A401GetsOneNewTokenAndOneResend) {
  const std::string codes = ApiPath("/WasteRegister/v1/WasteCode");
  Server.Edit([](TFakeBdoState& state) {
    // One code in the register lets the size checks below tell a real answer from an empty list.
    state.WasteCodes = TFakeJson::array({{{"WasteCodeId", 7}, {"Code", "01"}}});
  });
  TBdoApi api(Settings());

  // Covers a single request. The resend finds no scripted answer left and is served from the
  // register's state, which is why the call succeeds.
  Server.Expect("GET", codes, TFakeHttpAnswer::Message(401, "Token wygasł."));
  ASSERT_EQ(api.WasteCodes().size(), 1);
  std::vector<TFakeHttpRequest> sent = Server.RequestsTo("GET", codes);
  // The same GET appears twice, first with the old token and then with the one fetched in between.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer token-1");
  EXPECT_EQ(sent[1].Header("Authorization"), "Bearer token-2");
  EXPECT_EQ(api.Token(), QStringLiteral("token-2"));

  // The register forgets its tokens: the stateful layer answers 401 by itself.
  Server.ExpireTokens();
  EXPECT_EQ(api.WasteCodes().size(), 1);
  // The count goes up by exactly one: token-1 from the first login, token-2 after the scripted
  // 401, and a third after the register dropped its tokens.
  EXPECT_EQ(Server.IssuedTokens(), 3);

  // Two in a row: the second answer is the caller's, nothing more is tried.
  Server.ClearRequests();
  Server.Expect("GET", codes, TFakeHttpAnswer::Message(401, "Token wygasł."));
  Server.Expect("GET", codes, TFakeHttpAnswer::Message(401, "Token wygasł."));
  const EBdoApiError error = Raised<EBdoApiError>([&] { api.WasteCodes(); });
  EXPECT_EQ(error.StatusCode(), 401);
  EXPECT_EQ(error.Message(), QStringLiteral("Pobieranie katalogu kodów odpadów: ") + Text401 +
                                 QStringLiteral(" Komunikat BDO: Token wygasł. (HTTP 401)"));
  EXPECT_EQ(Server.CountOf("GET", codes), 2);
  // The GET, one new login and the repeated GET. A fourth request would mean that the client keeps
  // trying after the second refusal.
  EXPECT_EQ(Server.Requests().size(), 3u);

  // Other failures keep the token.
  Server.ClearRequests();
  Server.Expect("GET", codes, TFakeHttpAnswer::Message(500, "Awaria."));
  EXPECT_THROW(api.WasteCodes(), EBdoApiError);
  EXPECT_EQ(api.WasteCodes().size(), 1);
  // The failed GET and the successful one, with no login between them and no automatic resend
  // after the 500. It also shows that the token fetched during the double 401 was kept, because
  // dropping it would have added a login here.
  EXPECT_EQ(Server.Requests().size(), 2u);
}

TEST_F(TBdoApiTest, TheTokenRequestItselfFailsWithTheLoginOperation) {
  TBdoSettings settings = Settings();
  settings.ClientSecret = QStringLiteral("zły sekret");
  TBdoApi api(settings);
  // The caller asked for waste codes, but the error must name the login, as that is the step that
  // failed.
  const EBdoApiError error = Raised<EBdoApiError>([&] { api.WasteCodes(); });
  EXPECT_EQ(error.StatusCode(), 401);
  EXPECT_EQ(error.Message(),
            QStringLiteral("Logowanie do BDO: ") + Text401 +
                QStringLiteral(" Komunikat BDO: Nieprawidłowe dane uwierzytelniające. (HTTP 401)"));
  EXPECT_FALSE(api.IsAuthenticated());
  // A 401 to the login itself must not start the renew-and-resend path, or the client would loop
  // on bad credentials.
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(TBdoApiTest, AnAnswerWithoutATokenAndIncompleteSettingsAreRefused) {
  const std::string auth = ApiPath("/WasteRegister/v1/Auth/generateEupAccessToken");
  // An empty token, a blank one, a missing one and an answer that is not an object. Each arrives
  // with status 200, so the client has to inspect the content and cannot rely on the status.
  for (const TFakeJson& answer : {TFakeJson{{"AccessToken", ""}, {"ExpiresIn", 3600}},
                                  TFakeJson{{"AccessToken", "  \t "}, {"ExpiresIn", 3600}},
                                  TFakeJson{{"ExpiresIn", 3600}}, TFakeJson::array({"token"})}) {
    Server.Expect("POST", auth, TFakeHttpAnswer::Json(200, answer).Odd());
    TBdoApi api(Settings());
    const EBdoApiError error = Raised<EBdoApiError>([&] { api.Authenticate(); });
    // The HTTP exchange succeeded, so the error carries 0 and its text has no HTTP suffix.
    EXPECT_EQ(error.StatusCode(), 0) << answer.dump();
    EXPECT_EQ(error.Message(), QStringLiteral("Logowanie do BDO: brak tokena dostępu w odpowiedzi."));
    EXPECT_FALSE(api.IsAuthenticated());
    EXPECT_TRUE(api.Token().isEmpty());
  }

  // The logins from the loop above are still recorded and would spoil the check that nothing was
  // sent.
  Server.ClearRequests();
  TBdoSettings settings = Settings();
  settings.EupId = QStringLiteral("  ");
  TBdoApi api(settings);
  // Incomplete settings are refused before any request goes out, and the text is the one the
  // settings check returns.
  const EBdoError error = Raised<EBdoError>([&] { api.WasteCodes(); });
  EXPECT_EQ(error.Message(), ValidateBdoSettings(settings));
  // Guards the comparison above, which would also hold if both texts were empty.
  EXPECT_FALSE(error.Message().isEmpty());
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TBdoApiTest, TokensAreUsedUntilAMinuteBeforeTheyExpireAndForHalfAMinuteAtLeast) {
  struct Case {
    std::optional<int> ExpiresIn;
    int UsableSeconds;
  };
  // The usable time is the lifetime less 60 seconds, but at least 30. A lifetime of 100 gives 40,
  // while 60 would give 0 and 90 gives exactly 30. A missing or zero lifetime counts as 3600,
  // hence 3540.
  const Case cases[] = {{std::nullopt, 3540}, {0, 3540}, {60, 30}, {90, 30}, {100, 40}, {7200, 7140}};
  // The clock is never set back between the cases. That does no harm, as each case logs in afresh
  // with its own client and only the time since that login counts.
  TFakeClock clock(QDateTime(QDate(2024, 10, 26), QTime(12, 0)));
  for (const Case& c : cases) {
    // Has to come before the first call, because the lifetime travels in the login answer.
    Server.SetTokenLifetime(c.ExpiresIn);
    TBdoApi api(Settings());
    const int before = Server.IssuedTokens();
    api.WasteCodes();
    EXPECT_EQ(Server.IssuedTokens(), before + 1);
    // Stops one second short of the limit, where the token must still be reused. For a lifetime of
    // 100 that is second 39.
    clock.AdvanceSeconds(c.UsableSeconds - 1);
    EXPECT_TRUE(api.IsAuthenticated()) << c.UsableSeconds;
    api.WasteCodes();
    EXPECT_EQ(Server.IssuedTokens(), before + 1) << c.UsableSeconds;
    // Reaches the limit exactly, where the token already counts as expired: second 40 of the same
    // example brings a new login.
    clock.AdvanceSeconds(1);
    EXPECT_FALSE(api.IsAuthenticated()) << c.UsableSeconds;
    api.WasteCodes();
    EXPECT_EQ(Server.IssuedTokens(), before + 2) << c.UsableSeconds;
  }
}

TEST_F(TBdoApiTest, ErrorTextsComeFromEachShapeOfErrorBody) {
  // Longer than the 500 characters of a register message that are shown. The cut applies to the
  // message alone, so the status suffix still follows it in full.
  const std::string longText(600, 'x');
  struct Case {
    TFakeHttpAnswer Answer;
    QString Expected;
  };
  // Some rows pin a choice between members. Field errors replace the general title, "Masa" is
  // dropped because the longer field error already contains it, and error_description wins over
  // error. In the array answer the two texts are joined and the number 5 is skipped. Where nothing
  // usable is found, the fixed text for the status stands alone with its suffix.
  const Case cases[] = {
      {TFakeHttpAnswer::Message(400, "Nieprawidłowy kod odpadu."),
       TextOther + QStringLiteral(" Komunikat BDO: Nieprawidłowy kod odpadu. (HTTP 400)")},
      {TFakeHttpAnswer::Problem(
           400, "One or more validation errors occurred.",
           TFakeJson::object({{"WasteMass", TFakeJson::array({"Masa musi być większa od zera."})},
                              {"WasteCodeId", TFakeJson::array({"Wybierz kod odpadu."})}})),
       TextOther + QStringLiteral(" Komunikat BDO: Masa musi być większa od zera. Wybierz kod "
                                  "odpadu. (HTTP 400)")},
      {TFakeHttpAnswer::Json(
           400,
           TFakeJson::object(
               {{"message", "Masa"},
                {"errors",
                 TFakeJson::object({{"WasteMass", TFakeJson::array({"Masa musi być większa od zera."})}})}})),
       TextOther + QStringLiteral(" Komunikat BDO: Masa musi być większa od zera. (HTTP 400)")},
      {TFakeHttpAnswer::Json(422, TFakeJson::object({{"Message", "Błąd walidacji."},
                                                     {"errors", TFakeJson::array({TFakeJson::object(
                                                                    {{"ErrorMessage", "Zły kod."}})})}})),
       TextOther + QStringLiteral(" Komunikat BDO: Błąd walidacji. Zły kod. (HTTP 422)")},
      {TFakeHttpAnswer::Json(404, TFakeJson::object({{"title", " Not Found "}, {"status", 404}})),
       Text404 + QStringLiteral(" Komunikat BDO: Not Found (HTTP 404)")},
      {TFakeHttpAnswer::Json(
           403, TFakeJson::object({{"error", "invalid_client"}, {"error_description", "Zły klucz."}})),
       Text403 + QStringLiteral(" Komunikat BDO: Zły klucz. (HTTP 403)")},
      {TFakeHttpAnswer::Json(
           429, TFakeJson::array({"Za dużo", TFakeJson::object({{"Description", "zapytań."}}), 5})),
       Text429 + QStringLiteral(" Komunikat BDO: Za dużo zapytań. (HTTP 429)")},
      {TFakeHttpAnswer::Json(409, TFakeJson(" Karta zablokowana ")),
       TextOther + QStringLiteral(" Komunikat BDO: Karta zablokowana (HTTP 409)")},
      // Only the named members of the body itself carry a message.
      {TFakeHttpAnswer::Json(
           400, TFakeJson::object({{"Code", 17}, {"Details", TFakeJson::object({{"detail", "Pole."}})}})),
       TextOther + QStringLiteral(" (HTTP 400)")},
      {TFakeHttpAnswer::Text(502, "  <html><body>Bad gateway</body></html>\r\n", "text/html"),
       Text500 + QStringLiteral(" Komunikat BDO: Bad gateway (HTTP 502)")},
      // An error page is shown as its text, without its markup.
      {TFakeHttpAnswer::Text(
           503,
           "<!DOCTYPE html><html><head><title>Awaria</title><style>p{color:red}</style></head>"
           "<body><h1>Serwis&nbsp;niedost&#281;pny</h1>\n<p>Spr&#243;buj &amp; czekaj</p></body></html>",
           "text/html"),
       Text500 + QStringLiteral(" Komunikat BDO: Awaria Serwis niedostępny Spróbuj & czekaj (HTTP 503)")},
      // Character references in hexadecimal too, in either case of the "x".
      {TFakeHttpAnswer::Text(
           503, "<html><body><p>Us&#x142;uga niedost&#x119;pna &#X2013; spr&#xF3;buj</p></body></html>",
           "text/html"),
       Text500 + QStringLiteral(" Komunikat BDO: Usługa niedostępna – spróbuj (HTTP 503)")},
      {TFakeHttpAnswer::Text(500, longText), Text500 + QStringLiteral(" Komunikat BDO: ") +
                                                 QString(500, QLatin1Char('x')) +
                                                 QStringLiteral(" (HTTP 500)")},
      {TFakeHttpAnswer::Empty(400), TextOther + QStringLiteral(" (HTTP 400)")},
      {TFakeHttpAnswer::Json(400, TFakeJson::object()), TextOther + QStringLiteral(" (HTTP 400)")},
      {TFakeHttpAnswer::Empty(418), TextOther + QStringLiteral(" (HTTP 418)")},
      {TFakeHttpAnswer::Empty(503), Text500 + QStringLiteral(" (HTTP 503)")},
      {TFakeHttpAnswer::Redirect("https://example.invalid/api", 301),
       TextRedirect + QStringLiteral(" (HTTP 301)")},
      {TFakeHttpAnswer::Redirect("https://example.invalid/api"),
       TextRedirect + QStringLiteral(" (HTTP 302)")},
  };
  const std::string path = ApiPath("/Probe");
  // One client serves the whole table, so it logs in once. A 401 row would not fit here: it would
  // trigger a new login and a resend, and the second answer would decide the result.
  TBdoApi api(Settings());
  for (const Case& c : cases) {
    Server.Expect("GET", path, c.Answer);
    const EBdoApiError error =
        Raised<EBdoApiError>([&] { api.SendJson(bhmGet, QStringLiteral("/Probe"), {}, Operation); });
    // The status is kept as received, even where several codes share one text, as 400, 409, 418
    // and 422 do.
    EXPECT_EQ(error.StatusCode(), c.Answer.Status);
    EXPECT_EQ(error.Message(), Operation + QStringLiteral(": ") + c.Expected) << c.Answer.Body;
  }
}

TEST_F(TBdoApiTest, ErrorPagesAreReadAsTheirTextWhateverTheirMarkup) {
  struct Case {
    QString Body;
    QString Expected;
  };
  const QString prefix = Operation + QStringLiteral(": ") + Text500;
  // References are decoded in one pass, so &#38;lt; ends as &lt; and not as a bracket. Zero, the
  // surrogate D800 and 1234567, which is above the Unicode limit of 1114111, vanish, while &#x;
  // without digits stays as written. A script or style element is dropped with its content only if
  // it is closed, so the final z survives. In the third row "< 2</b>" is taken for one tag, and
  // the unfinished "<i" remains text.
  const Case cases[] = {
      {QStringLiteral("<p>&#x119;&#X41;&#281;&#38;lt; &AMP;&#0;&#xD800;&#1234567;&#x;</p>"),
       QStringLiteral(" Komunikat BDO: ęAę&lt; &&#x; (HTTP 500)")},
      {QStringLiteral("<p>a<script>x</script>b<style >y</STYLE\n>c<scripts>d</scripts><script>z"),
       QStringLiteral(" Komunikat BDO: abc d z (HTTP 500)")},
      {QStringLiteral("<b>1 < 2</b> <i"), QStringLiteral(" Komunikat BDO: 1 <i (HTTP 500)")},
      // Pages of hundreds of thousands of tags and entities.
      {QStringLiteral("<html>") + QStringLiteral("<script>").repeated(100000), QStringLiteral(" (HTTP 500)")},
      {QStringLiteral("<html>") + QStringLiteral("<style>x").repeated(50000) + QStringLiteral("</style>"),
       QStringLiteral(" (HTTP 500)")},
      {QStringLiteral("<p>") + QStringLiteral("&#65;").repeated(200000),
       QStringLiteral(" Komunikat BDO: ") + QString(500, u'A') + QStringLiteral(" (HTTP 500)")},
      {QStringLiteral("<").repeated(300000),
       QStringLiteral(" Komunikat BDO: ") + QString(500, u'<') + QStringLiteral(" (HTTP 500)")},
  };
  for (const Case& c : cases) {
    // Calls the check directly, without a server, since only the reading of the body matters here.
    // The huge rows would make a scan that restarts for each tag painfully slow.
    const EBdoApiError error = Raised<EBdoApiError>([&] {
      TBdoApi::CheckResponse({500, c.Body}, Operation);
    });
    // Prints only the start of the body on failure, as some bodies run to a million characters.
    EXPECT_EQ(error.Message(), prefix + c.Expected) << c.Body.left(60).toStdString();
  }
}

TEST_F(TBdoApiTest, ASuccessThatIsNotJsonIsAnUnexpectedFormat) {
  const std::string path = ApiPath("/Probe");
  const QString probe = QStringLiteral("/Probe");
  TBdoApi api(Settings());
  for (const TFakeHttpAnswer& answer :
       {TFakeHttpAnswer::Empty(200), TFakeHttpAnswer::Text(201, "OK"), TFakeHttpAnswer::Html("<p>")}) {
    Server.Expect("GET", path, answer);
    const EBdoApiError error = Raised<EBdoApiError>([&] { api.SendJson(bhmGet, probe, {}, Operation); });
    // The error keeps the success status of the answer, although the text does not show it.
    EXPECT_EQ(error.StatusCode(), answer.Status);
    EXPECT_EQ(error.Message(), QStringLiteral("Operacja: BDO zwróciło odpowiedź w nieoczekiwanym formacie."));
  }
  // Any JSON value will do, and a command ignores the body.
  Server.Expect("GET", path, TFakeHttpAnswer::Json(200, TFakeJson(42)));
  // A bare number is valid JSON, so the client must not insist on an object or array.
  EXPECT_EQ(api.SendJson(bhmGet, probe, {}, Operation), TFakeJson(42));
  Server.Expect("PUT", path, TFakeHttpAnswer::Text(200, "not json"));
  EXPECT_NO_THROW(api.SendCommand(bhmPut, probe, QStringLiteral("{}"), Operation));
  Server.Expect("POST", path, TFakeHttpAnswer::Empty(409));
  // Ignoring the body of a command does not mean ignoring its status: an empty 409 still raises an
  // error.
  EXPECT_THROW(api.SendCommand(bhmPost, probe, QStringLiteral("{}"), Operation), EBdoApiError);
}

TEST_F(TBdoApiTest, DeeplyNestedAnswersAreAnUnexpectedFormat) {
  const std::string codes = ApiPath("/WasteRegister/v1/WasteCode");
  TBdoApi api(Settings());
  for (const bool objects : {false, true}) {
    // The text is well-formed JSON, so only its depth can get it refused. Handling 100000 levels
    // by recursion could exhaust the stack instead of raising an error.
    const std::string deep = Nested(100000, objects);
    Server.Expect("GET", codes, TFakeHttpAnswer::Text(200, deep, "application/json").Odd());
    const EBdoApiError error = Raised<EBdoApiError>([&] { api.WasteCodes(); });
    EXPECT_EQ(error.Message(), QStringLiteral("Pobieranie katalogu kodów odpadów: BDO zwróciło "
                                              "odpowiedź w nieoczekiwanym formacie."));
    // An error answer as deep carries no message of the register.
    Server.Expect("GET", codes, TFakeHttpAnswer::Text(400, deep, "application/json"));
    // On the error path the unreadable body must not hide the refusal: the status and its fixed
    // text still reach the caller, just without a register message.
    const EBdoApiError refused = Raised<EBdoApiError>([&] { api.WasteCodes(); });
    EXPECT_EQ(refused.StatusCode(), 400);
    EXPECT_EQ(refused.Message(), QStringLiteral("Pobieranie katalogu kodów odpadów: ") + TextOther +
                                     QStringLiteral(" (HTTP 400)"));
  }
}

TEST_F(TBdoApiTest, PrintoutsBecomePdfBytesOrTheUtf8OfTheAnswer) {
  const std::string pdf = FakePdfBytes();
  // The length is passed explicitly, because a conversion from a C string would stop at the first
  // zero byte.
  const QByteArray pdfBytes(pdf.data(), static_cast<qsizetype>(pdf.size()));
  const std::string html = "<html><body>Karta przekazania odpadów</body></html>";
  struct Case {
    TFakeHttpAnswer Answer;
    QByteArray Expected;
  };
  const Case cases[] = {
      // The contract answers a JSON string; a bare Base64 text and a page are odd, and read all the same.
      {TFakeHttpAnswer::PdfBase64(pdf).Odd(), pdfBytes},
      {TFakeHttpAnswer::PdfJsonString(pdf), pdfBytes},
      {TFakeHttpAnswer::Html(html).Odd(), QByteArray::fromStdString(html)},
  };
  const std::string path = ApiPath("/WasteRegister/DocumentService/v1/kpo/printingpage");
  TBdoApi api(Settings());
  for (const Case& c : cases) {
    Server.Expect("GET", path, c.Answer);
    // The query string belongs to the request but not to the expected path above, which the server
    // matches without it. Send hands back the answer itself, so the status check is a separate
    // step before the body is read as a document.
    const TBdoHttpResponse response = api.Send(
        bhmGet,
        QStringLiteral(
            "/WasteRegister/DocumentService/v1/kpo/printingpage?KpoId=6b700000-0000-4000-8000-000000000001"),
        {});
    TBdoApi::CheckResponse(response, Operation);
    EXPECT_EQ(TBdoApi::DocumentBytes(response.Body), c.Expected);
  }

  // Base64 of something else is not decoded; wrapped Base64 is.
  const QString notPdf = QString::fromLatin1(QByteArray("<html>").toBase64());
  EXPECT_EQ(TBdoApi::DocumentBytes(notPdf), notPdf.toUtf8());
  // JVBE decodes to "%PD", one byte short of the "%PDF" that opens a PDF, so it is returned as the
  // text it was.
  EXPECT_EQ(TBdoApi::DocumentBytes(QStringLiteral("JVBE")), QByteArray("JVBE")); // 3 bytes
  // The line break falls inside the encoded data, as in Base64 that is split into lines.
  const QString wrapped = QString::fromLatin1(pdfBytes.toBase64()).insert(8, QStringLiteral("\r\n"));
  EXPECT_EQ(TBdoApi::DocumentBytes(wrapped), pdfBytes);
  // Surrounding blanks are removed before the text is turned into UTF-8; the next check does the
  // same for the quotes of a JSON string.
  EXPECT_EQ(TBdoApi::DocumentBytes(QStringLiteral("  Zażółć  ")), QStringLiteral("Zażółć").toUtf8());
  EXPECT_EQ(TBdoApi::DocumentBytes(QStringLiteral("\"Zażółć\"")), QStringLiteral("Zażółć").toUtf8());
}

// ---------------------------------------------------------------------------
// The transport

class TBdoHttpTransportTest : public TBdoServerTest {};

TEST_F(TBdoHttpTransportTest, ARefusedPortIsAConnectionError) {
  // A port bound but not listening refuses at once.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is still zero here, so the system picks a free port, which getsockname then
  // reports.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  TBdoHttpTransport transport;
  TBdoHttpRequest request;
  request.Url = QStringLiteral("http://127.0.0.1:%1/api/WasteRegister/v1/WasteCode").arg(port);
  // The socket stays open until the call is over, so no other program can take the port and answer
  // in its place.
  const EBdoConnectionError error = Raised<EBdoConnectionError>([&] { transport.Execute(request); });
  ::close(fd);
  EXPECT_TRUE(error.Message().startsWith(ConnectionText + QStringLiteral(" Szczegóły: ")))
      << S(error.Message());
  // A plain refusal must not be blamed on the encrypted connection, whose hint contains this word.
  EXPECT_FALSE(error.Message().contains(QStringLiteral("szyfrowane")));
}

TEST_F(TBdoHttpTransportTest, AStalledAnswerFailsWithTheConnectionText) {
  Server.Expect("GET", "/api/Stall", TFakeHttpAnswer::Stalled());
  TBdoHttpTransport transport(TBdoHttpTimeouts{2000, 1});
  TBdoHttpRequest request;
  request.Url = Q(Server.BaseUrl() + "/api/Stall");
  // A stalled answer is reported as a connection error with details, not as an error answered by
  // the register.
  const EBdoConnectionError error = Raised<EBdoConnectionError>([&] { transport.Execute(request); });
  EXPECT_TRUE(error.Message().startsWith(ConnectionText + QStringLiteral(" Szczegóły: ")))
      << S(error.Message());
}

TEST_F(TBdoHttpTransportTest, AnAnswerThatTricklesInIsEndedByTheOverallDeadline) {
  // One byte every 50 ms never trips the stall limit; only the deadline ends it.
  TDribblingServer server(100000, 50);
  TBdoHttpTimeouts limits;
  // Far above the 600 ms deadline, so the stall limit cannot be what ends the call. The full body
  // would take 100000 times 50 ms, well over an hour.
  limits.StallSeconds = 30;
  limits.TotalMs = 600;
  TBdoHttpTransport transport(limits);
  TBdoHttpRequest request;
  request.Url = Q(server.Url());
  const EBdoConnectionError error = Raised<EBdoConnectionError>([&] { transport.Execute(request); });
  // The limit is given in whole minutes, and 600 ms shows as 1, not as 0.
  EXPECT_EQ(error.Message(), QStringLiteral("BDO nie przesłało odpowiedzi w ciągu 1 min - połączenie "
                                            "przerwano. Spróbuj ponownie później."))
      << S(error.Message());
}

TEST_F(TBdoHttpTransportTest, AnAnswerOverTheSizeCapIsRefused) {
  TBdoHttpTimeouts limits;
  // The limit is inclusive: an answer of exactly 1 MiB is read in full, and one more byte is
  // refused.
  limits.MaxAnswerBytes = 1024 * 1024;
  TBdoHttpTransport transport(limits);
  TBdoHttpRequest request;
  const std::string exact(1024 * 1024, 'x');
  Server.Expect("GET", "/api/Exact", TFakeHttpAnswer::Text(200, exact));
  request.Url = Q(Server.BaseUrl() + "/api/Exact");
  EXPECT_EQ(transport.Execute(request).Body.size(), qsizetype(exact.size()));

  Server.Expect("GET", "/api/Large", TFakeHttpAnswer::Text(200, exact + "x"));
  request.Url = Q(Server.BaseUrl() + "/api/Large");
  const EBdoApiError error = Raised<EBdoApiError>([&] { transport.Execute(request); });
  EXPECT_EQ(error.Message(), QStringLiteral("Odpowiedź BDO jest za duża (ponad 1 MiB) - odczyt przerwano."));
  // The default cap.
  EXPECT_EQ(TBdoHttpTimeouts().MaxAnswerBytes, 64LL * 1024 * 1024);
}

TEST_F(TBdoHttpTransportTest, RedirectsAreNotFollowed) {
  // The target lies on the same server, so following the redirect would show up in the recorded
  // requests.
  Server.Expect("GET", "/api/Moved", TFakeHttpAnswer::Redirect(Server.BaseUrl() + "/api/Target"));
  TBdoHttpTransport transport;
  TBdoHttpRequest request;
  request.Url = Q(Server.BaseUrl() + "/api/Moved");
  const TBdoHttpResponse response = transport.Execute(request);
  EXPECT_EQ(response.StatusCode, 302);
  // The transport returns the redirect as an ordinary unsuccessful answer; turning it into an
  // error text is left to the response check of the client.
  EXPECT_FALSE(response.IsSuccess());
  EXPECT_EQ(Server.CountOf("GET", "/api/Target"), 0);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(TBdoHttpTransportTest, ABearerTokenCannotAddHeaders) {
  TBdoHttpTransport transport;
  TBdoHttpRequest request;
  request.Url = Q(Server.BaseUrl() + "/api/Probe");
  // The line break would end the Authorization header and start a second one. The request must be
  // refused before anything is sent, which the empty request list confirms.
  request.BearerToken = QStringLiteral("abc\r\nX-Injected: 1");
  EXPECT_THROW(transport.Execute(request), EBdoError);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST(TBdoHttpTransport, PlainHttpIsAllowedOnlyForThisComputer) {
  struct Case {
    const char* Url;
    bool Allowed;
  };
  // Over https the host does not matter. Plain http needs localhost, [::1] or an address starting
  // with 127, and the whole host must match: 127.0.0.1.example.com is an ordinary name and is
  // refused. An address without a scheme is refused as well.
  const Case cases[] = {
      {"https://rejestr-bdo.mos.gov.pl/api/x", true},
      {"HTTPS://rejestr-bdo.mos.gov.pl/api/x", true},
      {"http://127.0.0.1:8080/api/x", true},
      {"http://127.9.8.7/api/x", true},
      {"http://localhost:1234/api/x", true},
      {"http://[::1]:1234/api/x", true},
      {"http://rejestr-bdo.mos.gov.pl/api/x", false},
      {"http://128.0.0.1/api/x", false},
      {"http://127.0.0.1.example.com/api/x", false},
      {"http://localhost.example.com/api/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
      {"rejestr-bdo.mos.gov.pl/api/x", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TBdoHttpTransport::IsAllowedUrl(QString::fromLatin1(c.Url)), c.Allowed) << c.Url;

  TBdoHttpTransport transport;
  TBdoHttpRequest request;
  request.Url = QStringLiteral("ftp://127.0.0.1/x");
  // The rule has to hold inside Execute too, not just for callers who ask IsAllowedUrl first.
  EXPECT_THROW(transport.Execute(request), EBdoError);
}

TEST(TBdoHttpTransport, ConnectionErrorMessageNamesTheEncryptedConnection) {
  const QString encrypted =
      QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może "
                     "przechwytywać połączenia HTTPS.");
  struct Case {
    QString Details;
    QString Expected;
  };
  // Blank details leave out the details part altogether, and others are trimmed. The hint about
  // the encrypted connection appears for texts that mention SSL, TLS or the Polish word for
  // security, the last matched here in capitals.
  const Case cases[] = {
      {QString(), ConnectionText},
      {QStringLiteral(" \t "), ConnectionText},
      {QStringLiteral(" Could not resolve host: x "),
       ConnectionText + QStringLiteral(" Szczegóły: Could not resolve host: x")},
      {QStringLiteral("SSL certificate problem: self-signed certificate"),
       ConnectionText + encrypted +
           QStringLiteral(" Szczegóły: SSL certificate problem: self-signed certificate")},
      {QStringLiteral("Błąd kanału ZABEZPIECZEŃ"),
       ConnectionText + encrypted + QStringLiteral(" Szczegóły: Błąd kanału ZABEZPIECZEŃ")},
      {QStringLiteral("TLS connect error"),
       ConnectionText + encrypted + QStringLiteral(" Szczegóły: TLS connect error")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TBdoHttpTransport::ConnectionErrorMessage(c.Details), c.Expected) << S(c.Details);
  EXPECT_EQ(HttpMethodName(bhmDelete), QStringLiteral("DELETE"));
  // A value outside the enumeration falls back to GET.
  EXPECT_EQ(HttpMethodName(static_cast<TBdoHttpMethod>(17)), QStringLiteral("GET"));
}

TEST(TBdoApi, BaseAddressesComeFromTheInstallationSettings) {
  using namespace InstallationSettings;
  // Relies on no host being set yet; these are the built-in addresses.
  EXPECT_EQ(BdoHostUrl(beProduction), QStringLiteral("https://rejestr-bdo.mos.gov.pl"));
  EXPECT_EQ(BdoApiBaseUrl(beTest), QStringLiteral("https://test-bdo.mos.gov.pl/api"));
  // The trailing slash must not be doubled when a path is appended, and the bare host name in the
  // next setting must gain https.
  SetValue(QString::fromLatin1(KeyBdoHostTest), QStringLiteral("http://127.0.0.1:8123/"));
  SetValue(QString::fromLatin1(KeyBdoHostProduction), QStringLiteral("bdo.example.pl"));
  EXPECT_EQ(BdoApiBaseUrl(beTest), QStringLiteral("http://127.0.0.1:8123/api"));
  EXPECT_EQ(BdoManufacturingReportApiUrl(beTest),
            QStringLiteral("http://127.0.0.1:8123/manufacturingreportapi"));
  EXPECT_EQ(BdoProductReportApiUrl(beProduction), QStringLiteral("https://bdo.example.pl/productreportapi"));
  // An unknown environment is treated as production, which is why the production host set above
  // comes back.
  EXPECT_EQ(BdoHostUrl(static_cast<TBdoEnvironment>(5)), QStringLiteral("https://bdo.example.pl"));
  TBdoSettings settings;
  settings.Environment = beTest;
  EXPECT_EQ(TBdoApi(settings).ApiUrl(QStringLiteral("/WasteRegister/v1/WasteCode")),
            QStringLiteral("http://127.0.0.1:8123/api/WasteRegister/v1/WasteCode"));
  // The settings outlive this test, so both are cleared for the ones that follow. The checks above
  // are EXPECTs, which carry on after a failure, so these lines are still reached.
  SetValue(QString::fromLatin1(KeyBdoHostTest), QString());
  SetValue(QString::fromLatin1(KeyBdoHostProduction), QString());
}

} // namespace WASTRIX_TEST_UNIT
