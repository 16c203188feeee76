/*
 * Calls the BDO waste register over HTTP and turns its answers into typed lists, records or
 * document bytes, or into exceptions with Polish messages. Authenticate trades the stored settings
 * for a token; Send logs in when no usable token is held, attaches it and repeats the request once
 * after a 401. The response then passes CheckResponse, directly or through ParseBody, before its
 * content is read. The token and its expiry are the state that calls share. GetEups stays outside
 * this path and works from credentials passed to it. The helpers at the top reduce an HTML error
 * page to plain text for the messages.
 */
#include "uBdoApi.h"

#include "uAppClock.h"
#include "uAppFormat.h"
#include "uAppText.h"
#include "uBdoHosts.h"
#include "uBdoPaging.h"
#include "uBdoPaths.h"
#include "uBdoReaders.h"
#include "uBdoTransport.h"

#include <QUrl>

#include <cstring>
#include <functional>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Answers

QString StatusText(int status) {
  // Exact codes come first, then the ranges. A code outside both, such as 400 or 409, gets the
  // general text about rejected data.
  switch (status) {
  case 401:
    return QStringLiteral("BDO odrzuciło dane logowania - sprawdź klucze API (Client ID, Client "
                          "Secret) i miejsce prowadzenia działalności w ustawieniach BDO.");
  case 403:
    return QStringLiteral(
        "Brak uprawnień w BDO do tej operacji (konto, rola firmy na karcie albo status karty).");
  case 404: return QStringLiteral("BDO nie znalazło danych (karta lub wpis mogły zostać usunięte).");
  case 429: return QStringLiteral("BDO ogranicza liczbę zapytań - spróbuj ponownie za chwilę.");
  default: break;
  }
  if (status >= 300 && status <= 399) // a register address never redirects
    return QStringLiteral("BDO przekierowało zapytanie pod inny adres - adres BDO w ustawieniach "
                          "instalacji jest nieprawidłowy.");
  if (status >= 500)
    return QStringLiteral("Usługa BDO jest chwilowo niedostępna - spróbuj ponownie później.");
  return QStringLiteral("BDO odrzuciło dane.");
}

// The first place at or after a position where a search finds its text; a
// search that found nothing, or found a place still ahead, is not repeated,
// so a page of thousands of unclosed tags is still read in one pass.
class TForwardSearch {
public:
  explicit TForwardSearch(std::function<qsizetype(qsizetype)> AFind) : FFind(std::move(AFind)) {}
  // Positions must not decrease between calls. A cached place is returned for any index up to it,
  // so going back could skip an earlier match. With a match at 40, calls from 10 and 30 search
  // once, and a call from 41 searches again.
  qsizetype From(qsizetype AIndex) {
    if (FFound == -1 && FFrom <= AIndex)
      return -1;
    if (FFound < AIndex) {
      FFrom = AIndex;
      FFound = FFind(AIndex);
    }
    return FFound;
  }

private:
  std::function<qsizetype(qsizetype)> FFind;
  qsizetype FFrom = 0;
  // It differs from -1, which means searched and not found, and lies below any valid index, so the
  // first call always runs the search.
  qsizetype FFound = -2; // not searched yet
};

bool IsAsciiBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Gives -1 for a character that is no digit in the chosen base. Letters count only when hex is
// set.
int DigitValue(QChar c, bool hex) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9')
    return u - u'0';
  if (hex && u >= u'a' && u <= u'f')
    return u - u'a' + 10;
  if (hex && u >= u'A' && u <= u'F')
    return u - u'A' + 10;
  return -1;
}

// The character of an entity at a position ("&lt;", "&#281;", "&#x119;"), and
// the entity's length; nothing when no entity starts there.
std::pair<QString, qsizetype> EntityAt(QStringView page, qsizetype at) {
  // A non-breaking space becomes an ordinary one here, so the caller can collapse it with its
  // neighbours.
  const std::pair<const char*, const char*> named[] = {{"&nbsp;", " "},  {"&lt;", "<"},  {"&gt;", ">"},
                                                       {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : named)
    if (page.mid(at).startsWith(QLatin1String(entity), Qt::CaseInsensitive))
      return {QLatin1String(character), qsizetype(std::strlen(entity))};
  // The caller passes the position of an ampersand; only the character after it is tested here.
  if (at + 1 >= page.size() || page.at(at + 1) != u'#')
    return {{}, 0};
  qsizetype i = at + 2;
  const bool hex = i < page.size() && (page.at(i) == u'x' || page.at(i) == u'X');
  if (hex)
    ++i;
  const qsizetype digitsStart = i;
  // The digit limit also keeps the sum far from overflow: the largest values are 9999999 and
  // 0xFFFFFF. One digit more stops the loop before a digit instead of the semicolon, and the text
  // is then not treated as an entity.
  uint code = 0;
  // Up to seven decimal digits or six hexadecimal ones: past U+10FFFF either way.
  for (; i < page.size() && i - digitsStart < (hex ? 6 : 7); ++i) {
    const int digit = DigitValue(page.at(i), hex);
    if (digit < 0)
      break;
    code = code * (hex ? 16 : 10) + uint(digit);
  }
  if (i == digitsStart || i >= page.size() || page.at(i) != u';')
    return {{}, 0};
  // Zero, surrogate halves and values past the Unicode range name no character. Such an entity
  // still returns its length with an empty string, so the caller drops it instead of showing its
  // source.
  const bool valid = code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  const char32_t character = code;
  // For "&#281;" at position 0 the digits end at 5, where the semicolon is, so the length is 6.
  return {valid ? QString::fromUcs4(&character, 1) : QString(), i + 1 - at};
}

// An HTML error page (of a proxy or the server in front of the register) as
// its text: without scripts, styles and tags, entities decoded once, blanks
// collapsed. One pass over the page, however it is made.
QString ErrorPageText(const QString& body) {
  // A body that does not open with a tag, such as JSON, is returned untouched for
  // ErrorMessageFromBody to read.
  if (!TrimText(body).startsWith(QLatin1Char('<')))
    return body;
  // The view and the lambdas that copy it refer to the characters of body, so they are valid only
  // during this call.
  const QStringView page(body);
  const qsizetype n = page.size();
  TForwardSearch tagEnd([page](qsizetype from) { return page.indexOf(u'>', from); });
  // The end (past its ">") of the first closing tag of a hidden element.
  const auto closing = [page, n](QLatin1String name) {
    return [page, n, name](qsizetype from) -> qsizetype {
      const QString opening = QStringLiteral("</") + name;
      for (qsizetype at = page.indexOf(opening, from, Qt::CaseInsensitive); at >= 0;
           at = page.indexOf(opening, at + 1, Qt::CaseInsensitive)) {
        // Blanks may stand between the name and the bracket, so "</script >" closes the element
        // while "</scripts>" does not, and the search goes on from the next character.
        qsizetype i = at + opening.size();
        while (i < n && IsAsciiBlank(page.at(i)))
          ++i;
        if (i < n && page.at(i) == u'>')
          return i + 1;
      }
      return -1;
    };
  };
  TForwardSearch scriptEnd(closing(QLatin1String("script")));
  TForwardSearch styleEnd(closing(QLatin1String("style")));

  QString text;
  text.reserve(n);
  // Decoded and literal characters both pass through here, so a run of blanks gives one space
  // whatever mix of tags, entities and line breaks it came from.
  const auto append = [&text](QChar c) {
    if (!IsAsciiBlank(c))
      text += c;
    else if (!text.endsWith(u' '))
      text += u' ';
  };
  for (qsizetype i = 0; i < n;) {
    const QChar c = page.at(i);
    if (c == u'<') {
      const qsizetype end = tagEnd.From(i + 1);
      // With no closing bracket ahead this is a plain "<" and stays in the text. The search
      // remembers the failure, so later ones cost nothing.
      if (end < 0) {
        append(c);
        ++i;
        continue;
      }
      // A script or a style goes with its content, when it is closed.
      const auto hiddenEnd = [&](QLatin1String name, TForwardSearch& search) -> qsizetype {
        const qsizetype after = i + 1 + name.size();
        if (!page.mid(i + 1).startsWith(name, Qt::CaseInsensitive))
          return -1;
        // The name must end here, otherwise "<scripts>" or "<style2>" would be taken for a hidden
        // element and swallow the text after it.
        if (after < n && (DigitValue(page.at(after), true) >= 0 || page.at(after) == u'_' ||
                          (page.at(after).unicode() < 128 && page.at(after).isLetter())))
          return -1;
        // The search starts after the opening tag, so a closing tag quoted in one of its
        // attributes does not count. When none follows, only the opening tag is removed and the
        // content stays as text.
        return search.From(end + 1);
      };
      qsizetype closed = hiddenEnd(QLatin1String("script"), scriptEnd);
      if (closed < 0)
        closed = hiddenEnd(QLatin1String("style"), styleEnd);
      if (closed >= 0) {
        i = closed;
        continue;
      }
      // A tag leaves a blank, so "a<br>b" reads "a b" and not "ab".
      append(u' ');
      i = end + 1;
      continue;
    }
    if (c == u'&') {
      const auto [character, length] = EntityAt(page, i);
      if (length > 0) {
        for (QChar d : character)
          append(d);
        // Moving past the whole entity keeps decoding to one round: "&amp;lt;" gives "&lt;" and
        // never "<".
        i += length;
        continue;
      }
    }
    append(c);
    ++i;
  }
  return TrimText(text);
}

QString Path(const char* path) { return QString::fromLatin1(path); }

} // namespace

// ---------------------------------------------------------------------------
// The client

TBdoApi::TBdoApi(const TBdoSettings& settings, IBdoTransportPtr transport, TClock clock)
    : FTransport(transport ? std::move(transport) : std::make_shared<TBdoHttpTransport>()),
      FSettings(NormalizeBdoSettings(settings)), FClock(clock ? std::move(clock) : TClock(&AppClock::Now)) {}

QString TBdoApi::ApiUrl(const QString& path) const { return BdoApiBaseUrl(FSettings.Environment) + path; }

// Posts through the transport directly and not through Send, which would call back here for want
// of a token. Settings are checked before anything is sent. The old token is cleared first, so a
// failed login leaves the object unauthenticated.
void TBdoApi::Authenticate() {
  const QString problem = ValidateBdoSettings(FSettings);
  if (!problem.isEmpty())
    throw EBdoError(problem);
  FToken.clear();
  FTokenExpires = QDateTime();

  const QString operation = QStringLiteral("Logowanie do BDO");
  TBdoJsonObject body;
  body.AddString("ClientId", FSettings.ClientId);
  body.AddString("ClientSecret", FSettings.ClientSecret);
  body.AddString("EupId", FSettings.EupId);
  TBdoHttpRequest request;
  request.Method = bhmPost;
  request.Url = ApiUrl(Path(BdoApiPath::AuthEupAccessToken));
  request.Body = JsonText(body);
  const TBdoJson answer = ParseBody(FTransport->Execute(request), operation);

  // A token of blanks is none.
  const QString token = answer.is_object() ? JsonStr(answer, "AccessToken") : QString();
  // The HTTP exchange itself succeeded at this point, so the error carries status 0 instead of a
  // real code.
  if (token.trimmed().isEmpty())
    throw EBdoApiError(0, operation + QStringLiteral(": brak tokena dostępu w odpowiedzi."));
  // A lifetime below 1 is replaced by an hour.
  int lifetime = JsonInt(answer, "ExpiresIn");
  if (lifetime < 1)
    lifetime = 3600;
  // Never used in its last minute, and never for less than half a minute.
  const int usable = lifetime - 60 > 30 ? lifetime - 60 : 30;
  FToken = token;
  // The clock is read after the answer has arrived, and the token is stored only once it has
  // passed the checks above.
  FTokenExpires = FClock().addSecs(usable);
}

// At the exact moment of expiry the token already counts as expired.
bool TBdoApi::IsAuthenticated() const { return !FToken.isEmpty() && FTokenExpires > FClock(); }

// Returns error statuses to the caller, which must pass the response to CheckResponse. It can
// still throw when logging in fails.
TBdoHttpResponse TBdoApi::Send(TBdoHttpMethod method, const QString& path, const QString& body) {
  if (!IsAuthenticated())
    Authenticate();
  TBdoHttpRequest request;
  request.Method = method;
  request.Url = ApiUrl(path);
  request.Body = body;
  request.BearerToken = FToken;
  TBdoHttpResponse response = FTransport->Execute(request);
  // The register may refuse a token that looks valid by the local clock. A fresh login and one
  // repeat follow; a second 401 is returned as it is, so there is no endless loop.
  if (response.StatusCode == 401) {
    FToken.clear();
    Authenticate();
    request.BearerToken = FToken;
    response = FTransport->Execute(request);
  }
  return response;
}

TBdoJson TBdoApi::SendJson(TBdoHttpMethod method, const QString& path, const QString& body,
                           const QString& operation) {
  return ParseBody(Send(method, path, body), operation);
}

void TBdoApi::SendCommand(TBdoHttpMethod method, const QString& path, const QString& body,
                          const QString& operation) {
  // The body of a successful answer is not parsed, so a command may be answered without JSON.
  CheckResponse(Send(method, path, body), operation);
}

QString TBdoApi::QueryValue(const QString& value) {
  // The encoded form is pure ASCII, so Latin-1 loses nothing. A value like "a&b" becomes "a%26b"
  // and cannot start another query parameter.
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString TBdoApi::QueryId(const QString& id) { return QueryValue(NormalizeBdoId(id)); }

void TBdoApi::RequireId(const QString& id, const QString& operation, const QString& whose) {
  // Tests the normalized id, the same form that QueryId puts into the address, and throws before
  // any request is made.
  if (NormalizeBdoId(id).isEmpty())
    throw EBdoError(operation + QStringLiteral(": brak identyfikatora %1 w BDO - odśwież listę i spróbuj "
                                               "ponownie.")
                                    .arg(whose));
}

void TBdoApi::CheckResponse(const TBdoHttpResponse& response, const QString& operation) {
  if (response.IsSuccess())
    return;
  // Both values are filled in by one call, so a percent sign with a digit inside the operation
  // name is not taken for a placeholder. The register's own message is appended for the same
  // reason.
  QString message = QStringLiteral("%1: %2").arg(operation, StatusText(response.StatusCode));
  const QString registerMessage = ErrorMessageFromBody(ErrorPageText(response.Body));
  if (!registerMessage.isEmpty())
    message += QStringLiteral(" Komunikat BDO: ") + registerMessage;
  message += QStringLiteral(" (HTTP ") + MachineNumber(static_cast<long long>(response.StatusCode)) +
             QLatin1Char(')');
  throw EBdoApiError(response.StatusCode, message);
}

TBdoJson TBdoApi::ParseBody(const TBdoHttpResponse& response, const QString& operation) {
  CheckResponse(response, operation);
  TBdoJson value;
  // A successful status with a body that is not JSON is still an error, and the exception then
  // carries that successful status.
  if (!ParseJson(response.Body.toUtf8(), value))
    throw EBdoApiError(response.StatusCode, BdoUnexpectedFormatText(operation));
  return value;
}

// Accepts Base64 either bare or wrapped in a JSON string. Content that does not decode to a PDF is
// returned as its text in UTF-8.
QByteArray TBdoApi::DocumentBytes(const QString& body) {
  QString text = TrimText(body);
  if (text.startsWith(QLatin1Char('"'))) {
    TBdoJson value;
    if (ParseJson(text.toUtf8(), value) && value.is_string())
      text = QString::fromStdString(value.get_ref<const std::string&>());
  }
  QByteArray base64;
  base64.reserve(text.size());
  bool ascii = true;
  for (QChar c : text) {
    // Base64 is ASCII only. Narrowing a wider character to one byte could turn it into a valid
    // digit, so the attempt is given up.
    if (c.unicode() > 0x7F) {
      ascii = false;
      break;
    }
    if (c.unicode() > 0x20) // line breaks of wrapped Base64 carry nothing
      base64.append(static_cast<char>(c.unicode()));
  }
  if (ascii) {
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // Ordinary text can be valid Base64 by chance, as "test" is, so the decoded bytes are taken
    // only when they begin with the PDF signature.
    if (decoded && decoded.decoded.size() >= 4 && decoded.decoded.startsWith("%PDF"))
      return decoded.decoded;
  }
  return text.toUtf8();
}

QByteArray TBdoApi::GetDocument(const QString& path, const QString& operation) {
  const TBdoHttpResponse response = Send(bhmGet, path, {});
  // Checked without ParseBody, because a document need not arrive as JSON.
  CheckResponse(response, operation);
  return DocumentBytes(response.Body);
}

// ---------------------------------------------------------------------------
// Dictionaries, companies and places

QList<TBdoWasteCode> TBdoApi::WasteCodes() {
  const QString operation = QStringLiteral("Pobieranie katalogu kodów odpadów");
  const TBdoJson answer = SendJson(bhmGet, Path(BdoApiPath::WasteCodes), {}, operation);
  return ObjectsOf<TBdoWasteCode>(BdoListAnswer(answer, operation), &WasteCodeFromJson);
}

QList<TBdoWasteProcess> TBdoApi::WasteProcesses() {
  const QString operation = QStringLiteral("Pobieranie słownika procesów przetwarzania odpadów");
  const TBdoJson answer = SendJson(bhmGet, Path(BdoApiPath::WasteProcesses), {}, operation);
  return ObjectsOf<TBdoWasteProcess>(BdoListAnswer(answer, operation), &WasteProcessFromJson);
}

QList<TBdoCompany> TBdoApi::SearchCompanies(const QString& query) {
  const QString text = TrimText(query);
  // A blank query gives an empty list without a request or a login.
  if (text.isEmpty())
    return {};
  const QString operation = QStringLiteral("Wyszukiwanie podmiotu w BDO");
  const TBdoJson answer = SendJson(bhmGet, Path(BdoApiPath::SearchCompany) + QueryValue(text), {}, operation);
  return ObjectsOf<TBdoCompany>(BdoListAnswer(answer, operation), &CompanyFromJson);
}

TBdoCompany TBdoApi::GetCompany(const QString& companyId) {
  const QString operation = QStringLiteral("Pobieranie danych podmiotu z BDO");
  const TBdoJson answer = SendJson(bhmGet, Path(BdoApiPath::CompanyById) + QueryId(companyId), {}, operation);
  TBdoCompany company = CompanyFromJson(BdoRecordAnswer(answer, operation));
  company.CompanyId = BdoReadId(company.CompanyId, companyId, operation);
  return company;
}

QList<TBdoEup> TBdoApi::SearchEups(const QString& companyId, const QString& query) {
  const QString text = TrimText(query);
  // A blank query is allowed here, unlike in SearchCompanies: it selects the path that takes only
  // the company id.
  const QString path = text.isEmpty() ? Path(BdoApiPath::EupsByCompany) + QueryId(companyId)
                                      : Path(BdoApiPath::SearchEups) + QueryId(companyId) +
                                            Path(BdoApiPath::SearchEupsQuery) + QueryValue(text);
  const QString operation = QStringLiteral("Wyszukiwanie miejsc prowadzenia działalności w BDO");
  const TBdoJson answer = SendJson(bhmGet, path, {}, operation);
  return ObjectsOf<TBdoEup>(BdoListAnswer(answer, operation), &EupFromJson);
}

TBdoEup TBdoApi::GetEup(const QString& eupId) {
  const QString operation = QStringLiteral("Pobieranie miejsca prowadzenia działalności z BDO");
  const TBdoJson answer = SendJson(bhmGet, Path(BdoApiPath::EupById) + QueryId(eupId), {}, operation);
  TBdoEup eup = EupFromJson(BdoRecordAnswer(answer, operation));
  eup.EupId = BdoReadId(eup.EupId, eupId, operation);
  return eup;
}

TBdoList<TBdoEup> TBdoApi::GetEups(TBdoEnvironment environment, const QString& clientId,
                                   const QString& clientSecret, IBdoTransportPtr transport) {
  // Uses only the arguments, with no token and no EupId, so the places can be listed before one is
  // chosen for Authenticate.
  const QString id = NormalizeBdoId(clientId);
  const QString secret = TrimText(clientSecret);
  if (id.isEmpty() || secret.isEmpty())
    throw EBdoError(QStringLiteral("Podaj identyfikator klienta API (Client ID) i klucz API "
                                   "(Client Secret) z konta BDO firmy."));
  if (!transport)
    transport = std::make_shared<TBdoHttpTransport>();
  const QString operation = QStringLiteral("Pobieranie miejsc prowadzenia działalności");
  // One request serves every page: the method and address stay, and the callback below replaces
  // the body.
  TBdoHttpRequest request;
  request.Method = bhmPost;
  request.Url = BdoApiBaseUrl(environment) + Path(BdoApiPath::AuthEupList);
  return CollectBdoPages<TBdoEup>(
      {operation, BdoApiBaseUrl(environment), BdoMaxPages, bepGoesOn},
      [&](int page, QList<TBdoEup>& items) {
        // The credentials go into the body for each page, since no bearer token is sent.
        TBdoJsonObject body;
        body.AddString("ClientId", id);
        body.AddString("ClientSecret", secret);
        body.AddObject("PaginationParameters", JsonPagination(page));
        request.Body = JsonText(body);
        const TBdoJson answer = ParseBody(transport->Execute(request), operation);
        const TBdoPage found = ReadBdoPage(&answer, operation);
        items << EupsFromJson(found.Items);
        // The step tells the page loop how to proceed after this page; an HTTP or format error
        // leaves the loop as an exception from ParseBody.
        return found.Step();
      },
      &TBdoEup::EupId);
}
