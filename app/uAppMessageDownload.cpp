/*
 * Fetches signed pages of messages over HTTP, checks them and writes them into the message store.
 * The work has two halves: a download, which can run as a background job and uses no repository,
 * and an apply step, which takes its result to one. Within the download a reply is unwrapped to a
 * compact JWS text, and its payload is read only after the signature holds. Failures travel as
 * exceptions and end as the Error text of each half's result. The revision ties it together: it is
 * sent as "since", must come back in the payload, and decides whether the store still takes the
 * download.
 */
#include "uAppMessageDownload.h"

#include "uAppText.h"
#include "uAppWindowServices.h"
#include "uBdoJson.h"
#include "uBdoTransport.h"
#include "uCrypto.h"
#include "uDbConnection.h"
#include "uHttpExchange.h"
#include "uPolishPlural.h"

#include <QTimeZone>

#include <limits>

namespace {

// Shared by the format, algorithm and signature checks of VerifyJws, so the user sees the same
// text whichever of them failed.
const char* const BadSignature = "Wiadomości z serwera mają nieprawidłowy podpis - pominięto je.";

// Being noreturn lets a function with a result, such as ParseResponse, end in a Fail call without
// a return statement.
[[noreturn]] void Fail(const QString& AMessage) { throw EAppMessageError(AMessage); }
[[noreturn]] void Fail(const char* AMessage) { Fail(QString::fromUtf8(AMessage)); }

// ---------------------------------------------------------------------------
// HTTP

const char* const CancelledText = "Pobieranie wiadomości przerwano.";

// ---------------------------------------------------------------------------
// JWS

// Base64url without padding; false for any other character or a length
// no encoding gives.
bool DecodeBase64Url(const QString& AText, QByteArray& AOut) {
  // Four characters carry three bytes; a rest of two gives one byte and a rest of three gives two,
  // but a single one holds 6 bits, less than a byte.
  if (AText.size() % 4 == 1)
    return false;
  AOut.clear();
  quint32 bits = 0;
  int count = 0;
  for (QChar c : AText) {
    const char16_t u = c.unicode();
    int value;
    if (u >= 'A' && u <= 'Z')
      value = u - 'A';
    else if (u >= 'a' && u <= 'z')
      value = u - 'a' + 26;
    else if (u >= '0' && u <= '9')
      value = u - '0' + 52;
    else if (u == '-')
      value = 62;
    else if (u == '_')
      value = 63;
    else
      return false;
    // At most 6 bits wait here before the next 6 join, so older bits may run off the top of the 32
    // without loss. "TWE" shows it: T and W (19, 22) make 1238, and shifted right by 4 that is 77,
    // "M"; E (4) makes 79236, and shifted by 2 its low byte is 97, "a".
    bits = (bits << 6) | quint32(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      AOut.append(char((bits >> count) & 0xFF));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Payload members: a missing, null or mistyped member takes the default.

qint64 Integer(const TBdoJson& AObject, std::string_view AName, qint64 ADefault) {
  const TBdoJson* value = JsonFind(AObject, AName);
  if (value && value->is_number_integer()) {
    // An unsigned value above the qint64 maximum would turn negative in the cast, so it takes the
    // default instead.
    if (value->is_number_unsigned())
      return value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())
                 ? qint64(value->get<std::uint64_t>())
                 : ADefault;
    return value->get<qint64>();
  }
  return ADefault;
}

// Only a JSON true counts; the text "true" or the number 1 gives false.
bool Boolean(const TBdoJson& AObject, std::string_view AName) {
  const TBdoJson* value = JsonFind(AObject, AName);
  return value && value->is_boolean() && value->get<bool>();
}

QString MemberText(const TBdoJson& AObject, std::string_view AName) {
  const TBdoJson* value = JsonFind(AObject, AName);
  return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// ISO 8601 in local time; a time without a zone is UTC.
QDateTime PublishedTime(const QString& AText) {
  QDateTime time = QDateTime::fromString(TrimText(AText), Qt::ISODateWithMs);
  if (!time.isValid())
    return {};
  // Qt marks a text without a zone as local time, so the same clock reading is rebuilt as UTC:
  // 10:00 without a zone becomes 12:00 on a computer at UTC+2.
  if (time.timeSpec() == Qt::LocalTime)
    time = QDateTime(time.date(), time.time(), QTimeZone::utc());
  return time.toLocalTime();
}

// Throws on a bad id, date or title, which makes Download give up all its pages. A withdrawn
// message needs only its id and returns before the other checks.
TAppMessage ReadElement(const TBdoJson& AItem) {
  TAppMessage m;
  const qint64 id = Integer(AItem, "id", 0);
  // Checked before narrowing: 4294967297 cut to 32 bits would become 1, the number of a different
  // message. Out of range gives 0, which is refused below.
  m.Id = id >= 1 && id <= std::numeric_limits<qint32>::max() ? qint32(id) : 0;
  m.Revision = Integer(AItem, "revision", 0);
  m.Withdrawn = Boolean(AItem, "withdrawn");
  if (m.Id < 1)
    Fail("Nieprawidłowy numer wiadomości z serwera.");
  if (m.Withdrawn)
    return m;
  // The store's columns hold 200 and 50 characters; a longer text would
  // make every later download fail there.
  m.Title = TrimText(MemberText(AItem, "title")).left(TAppMessageUpdater::TitleLength);
  m.Category = TrimText(MemberText(AItem, "category")).left(TAppMessageUpdater::CategoryLength);
  m.Important = Boolean(AItem, "important");
  const QString published = MemberText(AItem, "publishedAt");
  m.PublishedAt = PublishedTime(published);
  if (TrimText(published).isEmpty() || !m.PublishedAt.isValid())
    Fail(QStringLiteral("Nieprawidłowa data w wiadomości z serwera: %1.").arg(OutsideText(published, 40)));
  if (m.Title.isEmpty())
    Fail(QStringLiteral("Wiadomość %1 z serwera nie ma tytułu.").arg(m.Id));
  // Taken as it came, neither trimmed nor cut; an empty content is accepted.
  m.Content = MemberText(AItem, "content");
  return m;
}

} // namespace

// ---------------------------------------------------------------------------
// The service

QString TAppMessageHttpServer::Messages(const QString& AProduct, const QString& AToken, qint64 ASince,
                                        const TAppJobToken* ACancel) {
  // Plain joining, so FBaseUrl has to end with a slash by now.
  const QString url = FBaseUrl + QStringLiteral("messages");
  if (!TBdoHttpTransport::IsAllowedUrl(url))
    Fail(QStringLiteral("Nieprawidłowy adres serwera Vyx \"%1\": dozwolone są tylko adresy https:// "
                        "(http:// wyłącznie dla tego komputera).")
             .arg(FBaseUrl));
  TBdoJsonObject request;
  request.AddString("product", AProduct);
  request.AddString("token", AToken);
  request.AddInt("since", ASince);
  const std::string body = request.Text();

  THttpRequest http;
  http.Url = url;
  http.Method = "POST";
  http.Headers << "Content-Type: application/json; charset=utf-8";
  http.Body = QByteArray::fromStdString(body);
  THttpPolicy policy;
  policy.Protocols = "http,https";
  policy.ConnectTimeoutMs = ConnectTimeoutMs;
  // The response time-out: a reply that stalls that long fails.
  policy.StallSeconds = ResponseTimeoutMs / 1000;
  // A reply that trickles in never counts as stalled, so the whole exchange has its own limit too.
  policy.TotalMs = ConnectTimeoutMs + 4 * ResponseTimeoutMs;
  policy.MaxBytes = MaxReplyBytes;
  // Holds a bare pointer, so the token must outlive the exchange; Download's shared pointer sees
  // to that. A null token means the request cannot be cancelled.
  policy.Cancelled = [ACancel] { return ACancel && ACancel->IsCancelled(); };
  QByteArray reply;
  const THttpOutcome outcome = HttpExchange(http, policy, [&reply](const char* AData, qsizetype ASize) {
    reply.append(AData, ASize);
    return true;
  });
  // Tested first, so that a cancelled request is not reported as a lost connection. The token is
  // asked again because the cancel may come just as the exchange ends.
  if (outcome.Stop == THttpStop::Cancelled || (ACancel && ACancel->IsCancelled()))
    Fail(CancelledText);
  if (outcome.Stop == THttpStop::TooLarge)
    Fail(QStringLiteral("Odpowiedź serwera Vyx jest za duża (ponad 16 MiB) - pominięto ją."));
  if (!outcome.Completed)
    Fail(QStringLiteral("Brak połączenia z serwerem Vyx: ") + outcome.Error);
  const long status = outcome.Status;
  // The service's address never redirects: the address is wrong.
  if (status >= 300 && status <= 399)
    Fail(QStringLiteral("Serwer Vyx przekierował zapytanie pod inny adres - adres serwera Vyx w "
                        "ustawieniach instalacji jest nieprawidłowy (kod HTTP %1).")
             .arg(status));
  // Other status codes, errors included, go on to ParseResponse, as the body may hold the
  // service's own explanation.
  const QString text = QString::fromUtf8(reply);
  if (TrimText(text).isEmpty())
    Fail(QStringLiteral("Pusta odpowiedź serwera Vyx (kod HTTP %1).").arg(status));
  return ParseResponse(int(status), text, "messages");
}

// Unwraps the reply's outer object and returns the text member AMember, for Messages the compact
// JWS. Nothing is verified here; that is left to VerifyJws.
QString TAppMessageHttpServer::ParseResponse(int AStatus, const QString& ABody, const char* AMember) {
  TBdoJson reply;
  if (!ParseJson(ABody.toUtf8(), reply) || !reply.is_object())
    Fail(QStringLiteral("Nieprawidłowa odpowiedź serwera Vyx (kod HTTP %1).").arg(AStatus));
  const bool ok = Boolean(reply, "ok");
  if (!ok && MemberText(reply, "code") == u"NOT_FOUND")
    Fail("Serwer Vyx nie obsługuje jeszcze wiadomości - serwer wymaga aktualizacji.");
  if (ok) {
    // A member that is missing or not a string reads as empty and fails as well.
    const QString member = MemberText(reply, AMember);
    if (member.isEmpty())
      Fail("Serwer Vyx nie zwrócił wiadomości.");
    return member;
  }
  // The service's own error text goes before the general one with the HTTP code.
  const QString error = OutsideText(MemberText(reply, "error"));
  if (!error.isEmpty())
    Fail(error);
  Fail(QStringLiteral("Serwer Vyx odrzucił żądanie (kod HTTP %1).").arg(AStatus));
}

// ---------------------------------------------------------------------------
// Settings

bool TAppMessageSettings::IsConfigured() const {
  // A given Server object makes the address unnecessary. The key is only tested for presence here;
  // VerifyJws checks its length.
  return (Server || !TrimText(BaseUrl).isEmpty()) && !CurrentToken().isEmpty() && !PublicKey.isEmpty();
}

// Calls the AccessToken function each time, so a changed token is picked up; without the function
// the result is empty and IsConfigured is false.
QString TAppMessageSettings::CurrentToken() const {
  return AccessToken ? TrimText(AccessToken()) : QString();
}

IAppMessageServerPtr TAppMessageSettings::CurrentServer() const {
  return Server ? Server : std::make_shared<TAppMessageHttpServer>(TrimText(BaseUrl));
}

// Null when there is no connection, it is not connected or its provider is unsupported, so callers
// must test the result.
TDbConnection* TAppMessageSettings::UsableConnection() const {
  TDbConnection* connection = Connection ? Connection() : nullptr;
  return connection && connection->Connected() &&
                 TAppMessageRepository::IsSupportedProvider(connection->ProviderName())
             ? connection
             : nullptr;
}

// An error replaces the counts. A download skipped as outdated has no error and shows three zeros.
QString TAppMessageUpdateResult::Summary() const {
  if (!Error.isEmpty())
    return QStringLiteral("Wiadomości z serwera Vyx: ") + Error;
  return QStringLiteral("Wiadomości z serwera Vyx: nowych %1, zmienionych %2, wycofanych %3.")
      .arg(Applied.Added)
      .arg(Applied.Updated)
      .arg(Applied.Removed);
}

// ---------------------------------------------------------------------------
// Download

namespace TAppMessageUpdater {

// Returns the decoded payload only after every check has passed; any failure throws.
QByteArray VerifyJws(const QString& ACompact, const QByteArray& APublicKey) {
  if (APublicKey.size() != 64)
    Fail(QStringLiteral("Klucz publiczny wiadomości ma %1 zamiast 64 - sprawdź ustawienia instalacji.")
             .arg(PolishCount(APublicKey.size(), u"bajt", u"bajty", u"bajtów")));
  const QStringList parts = TrimText(ACompact).split(u'.');
  if (parts.size() != 3)
    Fail(BadSignature);
  QByteArray header, payload, signature;
  if (!DecodeBase64Url(parts[0], header) || !DecodeBase64Url(parts[1], payload) ||
      !DecodeBase64Url(parts[2], signature))
    Fail(BadSignature);
  TBdoJson headerJson;
  if (!ParseJson(header, headerJson) || !headerJson.is_object())
    Fail(BadSignature);
  // Only ES256 is accepted, so the header cannot choose another algorithm or "none".
  const auto alg = headerJson.find("alg");
  if (alg == headerJson.end() || !alg->is_string() || alg->get<std::string>() != "ES256")
    Fail(BadSignature);
  // An ES256 signature in a JWS is two 32-byte numbers joined, not the DER form of varying length.
  if (signature.size() != 64)
    Fail(BadSignature);
  // The signature covers the encoded text with its dot, not the decoded bytes, so the parts are
  // used as received. Latin-1 loses nothing, as decoding has already refused other characters.
  const QByteArray signedBytes = (parts[0] + u'.' + parts[1]).toLatin1();
  if (!Crypto::EcdsaP256Verify(APublicKey, signedBytes, signature))
    Fail(BadSignature);
  return payload;
}

TAppMessagePage ParsePayload(const QString& APayload, const QByteArray& APublicKey, const QString& AProduct,
                             qint64 ASince) {
  const QByteArray bytes = VerifyJws(APayload, APublicKey);
  TBdoJson payload;
  if (!ParseJson(bytes, payload) || !payload.is_object())
    Fail("Nieprawidłowe dane wiadomości z serwera.");
  // A correctly signed answer to another question is refused too. A missing "since" reads as -1,
  // which matches no revision from 0 up.
  if (!SameText(MemberText(payload, "product"), AProduct) || Integer(payload, "since", -1) != ASince)
    Fail("Wiadomości z serwera dotyczą innego zapytania - pominięto je.");
  TAppMessagePage page;
  // A missing revision means no progress, and Download then stops after this page.
  page.Revision = Integer(payload, "revision", ASince);
  page.More = Boolean(payload, "more");
  if (page.Revision < ASince)
    Fail("Nieprawidłowa rewizja wiadomości z serwera.");
  const TBdoJson* messages = JsonFind(payload, "messages");
  if (!messages || !messages->is_array())
    Fail("Dane z serwera nie zawierają listy wiadomości.");
  // Elements that are not objects are skipped, while an object with bad fields fails the page.
  for (const TBdoJson& item : *messages)
    if (item.is_object())
      page.Messages.append(ReadElement(item));
  return page;
}

// Gathers the pages into one all-or-nothing result; standard exceptions end up in Error instead of
// leaving the function.
TAppMessageDownload Download(const IAppMessageServerPtr& AServer, const QByteArray& APublicKey,
                             const QString& AProduct, const QString& AToken, qint64 ASince,
                             const TAppJobTokenPtr& ACancel) {
  TAppMessageDownload result;
  result.Since = ASince;
  result.Revision = ASince;
  try {
    if (!AServer)
      Fail("Brak serwera wiadomości.");
    qint64 start = ASince;
    for (int page = 0; page < MaxPages; ++page) {
      if (ACancel && ACancel->IsCancelled())
        Fail(CancelledText);
      // Each page is checked against its own start, not against ASince.
      const TAppMessagePage answer = ParsePayload(AServer->Messages(AProduct, AToken, start, ACancel.get()),
                                                  APublicKey, AProduct, start);
      result.Messages += answer.Messages;
      result.Revision = answer.Revision;
      // Stops even if more is promised when the revision stands still. From 10, a page ending at
      // 25 leads to a request since 25; if that answers 25 again, the loop would otherwise repeat
      // it up to MaxPages.
      if (!answer.More || answer.Revision <= start)
        break;
      start = answer.Revision;
    }
  } catch (const std::exception& e) {
    result.Error = ExceptionMessage(e);
    // ApplyDownload takes an empty Error for success, so a failure must never leave it blank.
    if (result.Error.isEmpty())
      result.Error = QStringLiteral("Nie pobrano wiadomości.");
    // Pages already read are dropped and the revision goes back, so the next attempt starts from
    // the same place.
    result.Messages.clear();
    result.Revision = ASince;
  }
  return result;
}

void StartDownload(const IAppMessageServerPtr& AServer, const QByteArray& APublicKey, const QString& AProduct,
                   const QString& AToken, qint64 ASince, const TAppJobTokenPtr& AJobToken,
                   TAppMessageDownloadDoneProc ADone) {
  // The job captures copies, the shared pointers among them, because it can outlive this call. The
  // result reaches ADone through APost, not by a direct call from the job.
  TAppBackgroundJobs::Start(AJobToken, [=, done = std::move(ADone)](const TAppJobPost& APost) {
    const TAppMessageDownload result = Download(AServer, APublicKey, AProduct, AToken, ASince, AJobToken);
    if (done)
      APost([result, done] { done(result); });
  });
}

// A failed download returns at once and leaves the repository untouched.
TAppMessageUpdateResult ApplyDownload(TAppMessageRepository& ARepository,
                                      const TAppMessageDownload& ADownload) {
  TAppMessageUpdateResult result;
  result.Error = ADownload.Error;
  if (!result.Error.isEmpty())
    return result;
  try {
    // A download made since 10 is not applied to a store already at 25, which could otherwise be
    // set back to older data.
    if (ADownload.Since < ARepository.Revision()) {
      // Another download has moved the store on meanwhile.
      ARepository.MarkChecked();
      return result;
    }
    result.Applied = ARepository.Apply(ADownload.Messages, ADownload.Revision);
  } catch (const std::exception& e) {
    // Clears the counts so that a failed write reports no changes.
    result.Applied = {};
    result.Error = QStringLiteral("Nie zapisano wiadomości w bazie: ") + ExceptionMessage(e);
  }
  return result;
}

} // namespace TAppMessageUpdater
