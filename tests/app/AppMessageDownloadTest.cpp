/*
 * Tests the download of signed messages from the HTTP request to the stored rows, against a fake
 * server that signs with its own key. Download asks for page after page; ParseResponse unpacks the
 * reply, and ParsePayload checks the signature, that the answer fits the question, and the fields.
 * The pages add up to one result holding messages, the reached revision or an error, which
 * ApplyDownload writes to the repository. The parsing functions raise exceptions, while Download
 * reports failures in the result's Error. StartDownload does the same work in the background and
 * hands the result over through the event loop.
 */
#include "uAppMessageDownload.h"
#include "uDbTestKit.h"
#include "uDrainKit.h"
#include "uFakeMessageServer.h"
#include "uProgramMigrations.h"
#include "uTestKit.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace WASTRIX_TEST_UNIT {

using TestKit::FakeMessage;
using TestKit::TFakeMessageAnswer;
using TestKit::TMessageJson;
using namespace TAppMessageUpdater;

namespace {

const QString Product = QStringLiteral("VYX_WASTRIX");
const QString Token = QStringLiteral("token-testowy");
// One text covers every kind of signature failure, so the cases below differ only in their input.
const std::string BadSignature = "Wiadomości z serwera mają nieprawidłowy podpis - pominięto je.";

// GoogleTest builds a new fixture for each test, so the published messages, the override and the
// list of requests start empty every time.
class AppMessageDownload : public ::testing::Test {
protected:
  // Goes through the real HTTP class pointed at the fake, so address checks, redirects and size
  // limits are tested along with the parsing.
  TAppMessageDownload Run(qint64 ASince = 0) {
    return Download(std::make_shared<TAppMessageHttpServer>(Fake.BaseUrl()), Fake.Key().PublicKey(), Product,
                    Token, ASince);
  }
  // Signs with the key whose public half Run and ParseError pass on, so the signature holds and a
  // refusal comes from the contents.
  std::string Payload(const TMessageJson& APayload) { return Fake.Key().Jws(APayload.dump()); }
  // The defaults describe a correct answer; a test changes just the part it is about. ASince has
  // to repeat the revision that was asked for, otherwise the page counts as an answer to another
  // question.
  static TMessageJson Page(long long ASince, long long ARevision,
                           TMessageJson AMessages = TMessageJson::array(), bool AMore = false,
                           const std::string& AProduct = "VYX_WASTRIX") {
    return {{"product", AProduct},
            {"since", ASince},
            {"revision", ARevision},
            {"more", AMore},
            {"messages", std::move(AMessages)}};
  }
  // Gives the text of the exception, or "<no error>" when the payload was accepted; the parsed
  // page itself is thrown away.
  std::string ParseError(const std::string& AJws, qint64 ASince = 0) {
    return TestKit::RaisedMessage(
        [&] { ParsePayload(QString::fromStdString(AJws), Fake.Key().PublicKey(), Product, ASince); });
  }

  TestKit::TFakeMessageServer Fake;
};

} // namespace

TEST_F(AppMessageDownload, ReadsEveryPageFromTheStoreRevision) {
  // Five messages with revisions 11 to 15, two per page: the first page ends at 12, the second at
  // 14 and the third at 15. The requests therefore ask since 3, 12 and 14.
  Fake.SetPageSize(2);
  for (int id = 1; id <= 5; ++id)
    Fake.Publish(FakeMessage(id, "Wiadomość " + std::to_string(id)), 10 + id);
  const TAppMessageDownload result = Run(3);
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  EXPECT_EQ(result.Since, 3);
  EXPECT_EQ(result.Revision, 15);
  ASSERT_EQ(result.Messages.size(), 5);
  EXPECT_EQ(result.Messages[4].Title, u"Wiadomość 5");
  EXPECT_EQ(result.Messages[0].Category, u"Porady");
  EXPECT_EQ(result.Messages[0].PublishedAt, QDateTime(QDate(2026, 3, 1), QTime(9, 0))); // Warsaw
  const std::vector<TMessageJson> requests = Fake.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Compares the whole body as text, which also fixes the names and the order of the fields sent
  // to the service.
  EXPECT_EQ(requests[0].dump(), R"({"product":"VYX_WASTRIX","token":"token-testowy","since":3})");
  EXPECT_EQ(requests[1]["since"], 12);
  EXPECT_EQ(requests[2]["since"], 14);
}

TEST_F(AppMessageDownload, StopsOnAPageThatDoesNotMoveAndAfterFiftyPages) {
  // Claims that there is more every time. Asked since 0 it stays at 0, otherwise it moves on by
  // one, so without a stop of its own the download would never end.
  Fake.SetOverride([this](const TMessageJson& ARequest, int) -> std::optional<TFakeMessageAnswer> {
    const long long since = ARequest["since"];
    return TFakeMessageAnswer{
        200, Fake.SignedReply(Page(since, since == 0 ? 0 : since + 1, TMessageJson::array(), true))};
  });
  EXPECT_EQ(Run(0).Revision, 0);
  EXPECT_EQ(Fake.Requests().size(), 1u);

  const TAppMessageDownload result = Run(7);
  EXPECT_TRUE(result.Error.isEmpty());
  // Fifty pages of one step each lead from 7 to 57. Reaching the limit is no error, and the
  // revision is kept so that a later download can go on from there.
  EXPECT_EQ(result.Revision, 57);
  // The fake counts over both runs: one request from the first and fifty from the second.
  EXPECT_EQ(Fake.Requests().size(), 51u);
}

TEST_F(AppMessageDownload, AFailingPageDropsThePagesBefore) {
  Fake.SetPageSize(1);
  Fake.Publish(FakeMessage(1, "A"), 1);
  Fake.Publish(FakeMessage(2, "B"), 2);
  // The index starts at 0, so 1 is the second request. Returning nullopt lets the fake answer as
  // usual, which makes the first page succeed.
  Fake.SetOverride([](const TMessageJson&, int AIndex) -> std::optional<TFakeMessageAnswer> {
    if (AIndex == 1)
      return TFakeMessageAnswer{500, R"({"ok":false})"};
    return std::nullopt;
  });
  const TAppMessageDownload result = Run(0);
  EXPECT_EQ(result.Error, u"Serwer Vyx odrzucił żądanie (kod HTTP 500).");
  // Message A had already arrived. Keeping it would give half a result, so the messages are
  // emptied and the revision stays where the download began.
  EXPECT_TRUE(result.Messages.isEmpty());
  EXPECT_EQ(result.Revision, 0);
}

TEST_F(AppMessageDownload, RefusesBadSignatures) {
  const std::string payload = Page(0, 1).dump();
  const std::string good = Payload(Page(0, 1));
  // Header and payload without the last dot and the signature, which is exactly the text that gets
  // signed.
  const std::string head = good.substr(0, good.rfind('.'));
  TestKit::TFakeMessageKey other;
  // A correct signature with one zero byte behind it: the length must match exactly, and extra
  // bytes are not ignored.
  const std::string longSignature =
      head + '.' + TestKit::Base64Url(Fake.Key().Sign(QByteArray::fromStdString(head)) + QByteArray(1, '\0'));
  // Takes the signature made for revision 1 and puts it behind a payload with revision 2. All
  // three parts are well formed, so only the cryptographic check can notice.
  const std::string tampered = TestKit::Base64Url(R"({"alg":"ES256"})") + '.' +
                               TestKit::Base64Url(QByteArray::fromStdString(Page(0, 2).dump())) +
                               good.substr(good.rfind('.'));
  // Covers the header (another algorithm, lower case, an array instead of an object), the encoding
  // (padding, a foreign character), the number of parts, a different key and a changed payload.
  const std::string cases[] = {
      Fake.Key().Jws(payload, R"({"alg":"RS256"})"),
      Fake.Key().Jws(payload, R"({"alg":"es256"})"),
      Fake.Key().Jws(payload, R"(["ES256"])"),
      longSignature,
      good + "=",
      head + ".=" + good.substr(good.rfind('.') + 1),
      good + ".x",
      head,
      other.Jws(payload),
      tampered,
      "a+b." + good.substr(good.find('.') + 1),
  };
  for (const std::string& jws : cases)
    EXPECT_EQ(ParseError(jws), BadSignature) << jws;
  // The counter-check: the same text passes with white space around it, so the refusals above are
  // due to their changes.
  EXPECT_EQ(ParseError(" " + good + "\n"), "<no error>");
  // The key must be 64 raw bytes. Three wrong lengths are used because Polish has three plural
  // forms for the number in the message.
  const std::pair<int, const char*> keys[] = {{65, "65 bajtów"}, {63, "63 bajty"}, {1, "1 bajt"}};
  for (const auto& key : keys)
    EXPECT_EQ(TestKit::RaisedMessage([&] {
                ParsePayload(QString::fromStdString(good), QByteArray(key.first, 'x'), Product, 0);
              }),
              std::string("Klucz publiczny wiadomości ma ") + key.second +
                  " zamiast 64 - sprawdź ustawienia instalacji.");
}

TEST_F(AppMessageDownload, ReadsOnlyTheAnswerToItsOwnQuestion) {
  // Four elements give two messages: the text and the number are skipped because they are not
  // objects. The withdrawn entry needs neither title nor date.
  const TMessageJson elements =
      TMessageJson::array({"tekst", 5, FakeMessage(1, "  A  ", "2026-03-01T10:00:00", false, "x", " K "),
                           TMessageJson{{"id", 2}, {"withdrawn", true}}});
  // The product is compared without regard to case, so "vyx_Wastrix" is accepted for VYX_WASTRIX.
  const TAppMessagePage page =
      ParsePayload(QString::fromStdString(Payload(Page(4, 9, elements, true, "vyx_Wastrix"))),
                   Fake.Key().PublicKey(), Product, 4);
  EXPECT_EQ(page.Revision, 9);
  EXPECT_TRUE(page.More);
  ASSERT_EQ(page.Messages.size(), 2);
  EXPECT_EQ(page.Messages[0].Title, u"A");
  EXPECT_EQ(page.Messages[0].Category, u"K");
  // 10:00 without a zone is read as UTC and stored as local time, 11:00 in the Warsaw winter.
  EXPECT_EQ(page.Messages[0].PublishedAt, QDateTime(QDate(2026, 3, 1), QTime(11, 0))); // no zone: UTC
  EXPECT_TRUE(page.Messages[1].Withdrawn);
  EXPECT_EQ(page.Messages[1].Id, 2);

  const std::string foreign = "Wiadomości z serwera dotyczą innego zapytania - pominięto je.";
  // A wrong product, a wrong revision asked for and a missing one all count as an answer to
  // another question. A revision below the starting one, 4 after 5, is refused too, since it would
  // move the store backwards.
  const struct {
    TMessageJson Payload;
    qint64 Since;
    std::string Error;
  } cases[] = {
      {Page(0, 1, TMessageJson::array(), false, "VYX_INNY"), 0, foreign},
      {Page(3, 4), 0, foreign},
      {TMessageJson{{"product", "VYX_WASTRIX"}, {"revision", 4}, {"messages", TMessageJson::array()}}, 0,
       foreign},
      {Page(5, 4), 5, "Nieprawidłowa rewizja wiadomości z serwera."},
      {TMessageJson{{"product", "VYX_WASTRIX"}, {"since", 0}}, 0,
       "Dane z serwera nie zawierają listy wiadomości."},
      {Page(0, 1, TMessageJson::array({TMessageJson{{"id", 0}, {"title", "A"}}})), 0,
       "Nieprawidłowy numer wiadomości z serwera."},
      {Page(0, 1, TMessageJson::array({FakeMessage(3, "A", " ")})), 0,
       "Nieprawidłowa data w wiadomości z serwera: ."},
      {Page(0, 1, TMessageJson::array({FakeMessage(3, "A", "wczoraj\r\n2026-03-01 [BŁĄD]\x1B[2J")})), 0,
       "Nieprawidłowa data w wiadomości z serwera: wczoraj 2026-03-01 [BŁĄD] [2J."},
      {Page(0, 1, TMessageJson::array({FakeMessage(3, "A", "wczoraj")})), 0,
       "Nieprawidłowa data w wiadomości z serwera: wczoraj."},
      {Page(0, 1, TMessageJson::array({FakeMessage(3, "   ")})), 0, "Wiadomość 3 z serwera nie ma tytułu."},
  };
  // These payloads carry a valid signature, so the errors show that the contents are checked even
  // when the signature holds.
  for (const auto& c : cases)
    EXPECT_EQ(ParseError(Payload(c.Payload), c.Since), c.Error) << c.Payload.dump();
  // Properly signed and valid JSON, but an array where an object is needed.
  EXPECT_EQ(ParseError(Fake.Key().Jws("[1]")), "Nieprawidłowe dane wiadomości z serwera.");
  // A date of two million characters is quoted by its beginning only.
  const std::string longDate = "2026-03-01T08:00:00Z" + std::string(2000024, 'x');
  // The first 20 characters are a valid date, yet the value is refused for what follows. The quote
  // ends after 40 characters, here the date and 20 times x. On failure only the length is printed,
  // not the long text.
  const std::string error =
      ParseError(Payload(Page(0, 1, TMessageJson::array({FakeMessage(3, "A", longDate)}))), 0);
  EXPECT_EQ(error, "Nieprawidłowa data w wiadomości z serwera: " + longDate.substr(0, 40) + ".")
      << error.size();
}

TEST_F(AppMessageDownload, CutsTitlesAndCategoriesToTheirColumns) {
  // Spaces are removed before cutting, so the title keeps 200 letters and not a space with 199.
  // Long values are shortened without an error.
  const TMessageJson message = FakeMessage(1, " " + std::string(250, 'T') + " ", "2026-03-01T08:00:00Z",
                                           false, "x", std::string(80, 'K'));
  const TAppMessagePage page =
      ParsePayload(QString::fromStdString(Payload(Page(0, 1, TMessageJson::array({message})))),
                   Fake.Key().PublicKey(), Product, 0);
  EXPECT_EQ(page.Messages[0].Title, QString(200, u'T'));
  EXPECT_EQ(page.Messages[0].Category, QString(50, u'K'));
}

TEST_F(AppMessageDownload, ReadsTheServiceReply) {
  // Result holds the unpacked text for a good reply and the error text for a bad one; the loop
  // picks whichever came out.
  const struct {
    int Status;
    const char* Body;
    std::string Result;
  } cases[] = {
      {200, R"({"ok":true,"messages":"abc"})", "abc"},
      {200, R"({"ok":true,"messages":""})", "Serwer Vyx nie zwrócił wiadomości."},
      {200, R"({"ok":true})", "Serwer Vyx nie zwrócił wiadomości."},
      {500, R"({"ok":false})", "Serwer Vyx odrzucił żądanie (kod HTTP 500)."},
      {200, R"({"messages":"abc"})", "Serwer Vyx odrzucił żądanie (kod HTTP 200)."},
      {403, R"({"ok":false,"error":"Zły token."})", "Zły token."},
      {404, R"({"ok":false,"code":"NOT_FOUND"})",
       "Serwer Vyx nie obsługuje jeszcze wiadomości - serwer wymaga aktualizacji."},
      {502, "<html>", "Nieprawidłowa odpowiedź serwera Vyx (kod HTTP 502)."},
      {200, "[]", "Nieprawidłowa odpowiedź serwera Vyx (kod HTTP 200)."},
  };
  // Status 200 is not enough: "ok" must be there and the messages must not be empty. The server's
  // own error text wins over the general one, and the code NOT_FOUND has a text of its own.
  for (const auto& c : cases) {
    std::string result;
    const std::string error = TestKit::RaisedMessage([&] {
      result =
          TAppMessageHttpServer::ParseResponse(c.Status, QString::fromUtf8(c.Body), "messages").toStdString();
    });
    EXPECT_EQ(error == "<no error>" ? result : error, c.Result) << c.Body;
  }
  // A server's error text is cut as the register's are, never in half a character.
  const QString emoji = QStringLiteral("\U0001F600");
  // The limit is 500 UTF-16 units and the emoji takes two. After 499 letters it would end at 501,
  // so it is left out whole; after 498 it ends at exactly 500 and stays.
  const struct {
    QString Error;
    QString Shown;
  } long_cases[] = {
      {QString(1000000, u'x'), QString(500, u'x')},
      {QString(500, u'x'), QString(500, u'x')},
      {QString(499, u'x') + emoji + QStringLiteral("yyy"), QString(499, u'x')},
      {QString(498, u'x') + emoji + QStringLiteral("yyy"), QString(498, u'x') + emoji},
      // Line breaks and escapes of a server never reach a window or the log.
      {QStringLiteral("Awaria.\\r\\n2026-03-01 08:00:00.000 [INFORMACJA] Użytkownik Admin odtworzył bazę"
                      "\\u001B[2J\\u2028koniec\\t"),
       QStringLiteral(
           "Awaria. 2026-03-01 08:00:00.000 [INFORMACJA] Użytkownik Admin odtworzył bazę [2J koniec")},
  };
  for (const auto& c : long_cases) {
    // The doubled backslashes reach the body as JSON escapes, so line breaks and control
    // characters appear only after decoding. The clean-up has to work on the decoded text.
    const QString body = QStringLiteral(R"({"ok":false,"error":"%1"})").arg(c.Error);
    const std::string error =
        TestKit::RaisedMessage([&] { TAppMessageHttpServer::ParseResponse(403, body, "messages"); });
    EXPECT_EQ(QString::fromStdString(error), c.Shown) << c.Error.size();
  }
}

TEST_F(AppMessageDownload, TheTokenTravelsOnlyToHttpsOrThisComputerWithoutRedirects) {
  // The key has the right length, so the error comes from the address or the connection and not
  // from the check of the key.
  const auto error = [](const QString& AUrl) {
    return Download(std::make_shared<TAppMessageHttpServer>(AUrl), QByteArray(64, 'k'), Product, Token, 0)
        .Error;
  };
  EXPECT_TRUE(
      error(QStringLiteral("http://example.com/api/")).startsWith(u"Nieprawidłowy adres serwera Vyx"));
  EXPECT_TRUE(error(QStringLiteral("file:///etc/")).startsWith(u"Nieprawidłowy adres serwera Vyx"));

  // The 307 reply has a body that looks like a good answer, so the status must be judged before
  // the body is read.
  const struct {
    int Status;
    const char* Body;
  } redirects[] = {{302, ""}, {307, "{\"ok\":true,\"messages\":\"x\"}"}};
  for (const auto& redirect : redirects) {
    const int status = redirect.Status;
    Fake.SetOverride([&](const TMessageJson&, int) -> std::optional<TFakeMessageAnswer> {
      // The target is the fake itself: a redirect that was followed would show up as a second
      // request, which the count below rules out.
      return TFakeMessageAnswer{status, redirect.Body, Fake.BaseUrl().toStdString() + "messages"};
    });
    const std::size_t before = Fake.Requests().size();
    EXPECT_EQ(Run().Error,
              QStringLiteral("Serwer Vyx przekierował zapytanie pod inny adres - adres serwera Vyx "
                             "w ustawieniach instalacji jest nieprawidłowy (kod HTTP %1).")
                  .arg(status));
    EXPECT_EQ(Fake.Requests().size(), before + 1);
  }

  // One byte above the limit, so this is the smallest reply that has to be refused.
  Fake.SetOverride([](const TMessageJson&, int) -> std::optional<TFakeMessageAnswer> {
    return TFakeMessageAnswer{200, std::string(TAppMessageHttpServer::MaxReplyBytes + 1, ' ')};
  });
  EXPECT_EQ(Run().Error, u"Odpowiedź serwera Vyx jest za duża (ponad 16 MiB) - pominięto ją.");

  Fake.SetOverride({});
  QString url;
  {
    // The server lives only inside this block. Its address stays well formed after it is gone, but
    // nobody answers there, which gives a connection error and not an address error.
    TestKit::TFakeMessageServer closed;
    url = closed.BaseUrl();
  }
  EXPECT_TRUE(error(url).startsWith(u"Brak połączenia z serwerem Vyx: ")) << error(url).toStdString();
}

// A cancel that comes while a page is answered: no further page is asked
// for and nothing of the first is kept.
TEST_F(AppMessageDownload, ACancelStopsTheDownloadBeforeTheNextPage) {
  for (int id = 1; id <= 3; ++id)
    Fake.Publish(FakeMessage(id, "W" + std::to_string(id)), id);
  // With one message per page a full download would take three requests, so a single one proves
  // that the cancel worked.
  Fake.SetPageSize(1);
  const auto cancel = std::make_shared<TAppJobToken>();
  // Cancels while the first request is being answered and still lets the fake give its normal
  // page. The download must therefore look at the token after a good answer as well.
  Fake.SetOverride([&](const TMessageJson&, int) -> std::optional<TFakeMessageAnswer> {
    cancel->Cancel();
    return std::nullopt;
  });
  const TAppMessageDownload result = Download(std::make_shared<TAppMessageHttpServer>(Fake.BaseUrl()),
                                              Fake.Key().PublicKey(), Product, Token, 0, cancel);
  EXPECT_EQ(Fake.Requests().size(), 1u);
  EXPECT_EQ(result.Error, u"Pobieranie wiadomości przerwano.");
  EXPECT_TRUE(result.Messages.isEmpty());
  EXPECT_EQ(result.Revision, 0);
}

TEST_F(AppMessageDownload, StoresTheResultOnTheUiThread) {
  RegisterProgramMigrations(TDbMigrator::Global());
  // Declared before the database and the repository, and so destroyed after them: the repository
  // uses the connection by a plain pointer, and the file lies in this directory.
  TTempDir dir;
  const auto db = TestKit::OpenSqlite(dir.File(QStringLiteral("w.db")));
  TAppMessageRepository repo(db.get(), Product);
  repo.CreateSchema();
  Fake.Publish(FakeMessage(1, "A"), 4);
  const IAppMessageServerPtr server = std::make_shared<TAppMessageHttpServer>(Fake.BaseUrl());

  std::optional<TAppMessageDownload> done;
  const auto cancel = std::make_shared<TAppJobToken>();
  // The result arrives through the event loop, so the callback cannot run until the test waits
  // below. The callback writes to a local variable by reference, which must still exist at that
  // moment.
  StartDownload(server, Fake.Key().PublicKey(), Product, Token, repo.Revision(), cancel,
                [&](const TAppMessageDownload& AResult) { done = AResult; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 10000));
  // The repository is written only here, on the thread that opened the database; the background
  // part never receives it.
  TAppMessageUpdateResult result = ApplyDownload(repo, *done);
  EXPECT_EQ(result.Applied.Added, 1);
  EXPECT_EQ(result.Summary(), u"Wiadomości z serwera Vyx: nowych 1, zmienionych 0, wycofanych 0.");
  EXPECT_EQ(repo.Revision(), 4);

  // A download that started before the store moved on only renews the check.
  TFakeClock clock(QDateTime(QDate(2026, 4, 1), QTime(10, 0)));
  // This result began at 2 and reached 3, while the store is already at 4. Writing it would set
  // the revision back, so it must stay at 4.
  TAppMessageDownload late;
  late.Since = 2;
  late.Revision = 3;
  late.Messages = done->Messages;
  result = ApplyDownload(repo, late);
  EXPECT_FALSE(result.Applied.HasChanges());
  EXPECT_EQ(repo.Revision(), 4);
  EXPECT_EQ(repo.LastCheck(), clock.Now());

  TAppMessageDownload failed;
  failed.Error = QStringLiteral("Brak połączenia z serwerem Vyx: x");
  // Moves the clock so that a renewed check time would be visible: after a failed download the
  // last check has to keep its old value.
  clock.AdvanceSeconds(5);
  result = ApplyDownload(repo, failed);
  EXPECT_EQ(result.Summary(), u"Wiadomości z serwera Vyx: Brak połączenia z serwerem Vyx: x");
  EXPECT_NE(repo.LastCheck(), clock.Now());

  // Begins at 4, the present revision of the store, so it is not dismissed as late and gets as far
  // as being written. The repository then refuses the blank title, and ApplyDownload returns that
  // as an error instead of letting the exception out.
  TAppMessageDownload blank;
  blank.Since = 4;
  blank.Revision = 5;
  TAppMessage untitled;
  untitled.Id = 9;
  untitled.Title = QStringLiteral(" ");
  untitled.PublishedAt = clock.Now();
  blank.Messages = {untitled};
  EXPECT_EQ(ApplyDownload(repo, blank).Error,
            u"Nie zapisano wiadomości w bazie: Wiadomość 9 z serwera nie ma tytułu.");

  // A released token drops the result; the service is not even asked.
  bool called = false;
  // Unlike Cancel, which still delivers a result with an error, Release means that nobody is
  // waiting any more and the callback must not run.
  cancel->Release();
  StartDownload(server, Fake.Key().PublicKey(), Product, Token, 0, cancel,
                [&](const TAppMessageDownload&) { called = true; });
  // Lets pending events run first; without this the check below would pass even if a callback were
  // still waiting in the queue.
  ASSERT_TRUE(TestKit::DrainEvents());
  EXPECT_FALSE(called);
  // The one request belongs to the first download of this test.
  EXPECT_EQ(Fake.Requests().size(), 1u);
}

} // namespace WASTRIX_TEST_UNIT
