/*
 * Turns one register request into a single HttpExchange call, and its outcome into an answer or an
 * exception. Execute checks the address and the token before anything is sent, then fills the
 * request, and takes the policy's limits and trusted certificates from the object's own fields.
 * The answer is gathered in memory and returned as text. An oversized answer raises EBdoApiError,
 * while an overdue or broken exchange raises EBdoConnectionError, so callers can tell the two
 * apart.
 */
#include "uBdoTransport.h"

#include "uAppFormat.h"
#include "uAppText.h"
#include "uBdo.h"
#include "uHttpExchange.h"

#include <algorithm>
#include <string>

namespace {

QString MinutesText(long ms) {
  // Rounds up to whole minutes, at least 1: 300000 ms gives 359999 / 60000 = 5, and 60001 ms gives
  // 2.
  const long minutes = (ms + 59999) / 60000;
  return MachineNumber(static_cast<long long>(minutes < 1 ? 1 : minutes));
}

// A header value must not be able to start another header.
bool IsHeaderSafe(const QString& value) {
  // Only printable ASCII passes, which shuts out CR and LF and means toLatin1 in Execute loses no
  // character.
  for (QChar c : value)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E)
      return false;
  return true;
}

const char* const UserAgent = "Vid Arividur";

} // namespace

QString HttpMethodName(TBdoHttpMethod method) {
  switch (method) {
  case bhmPost: return QStringLiteral("POST");
  case bhmPut: return QStringLiteral("PUT");
  case bhmDelete: return QStringLiteral("DELETE");
  case bhmGet: break;
  }
  return QStringLiteral("GET");
}

QString TBdoHttpTransport::ConnectionErrorMessage(const QString& details) {
  QString message = QStringLiteral("Nie można połączyć się z BDO. Sprawdź połączenie z internetem.");
  const QString lower = details.toLower();
  // Matched against the lower-cased details; the first hit ends the loop, so the hint is added at
  // most once.
  for (const char* word : {"certyfikat", "certificate", "ssl", "tls", "secure", "zabezpiecz"}) {
    if (lower.contains(QLatin1String(word))) {
      message += QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy "
                                "lub zapora może przechwytywać połączenia HTTPS.");
      break;
    }
  }
  const QString trimmed = TrimText(details);
  if (!trimmed.isEmpty())
    message += QStringLiteral(" Szczegóły: ") + trimmed;
  return message;
}

bool TBdoHttpTransport::IsAllowedUrl(const QString& url) { return IsAllowedHttpUrl(url); }

TBdoHttpResponse TBdoHttpTransport::Execute(const TBdoHttpRequest& request) {
  if (!IsAllowedUrl(request.Url))
    throw EBdoError(QStringLiteral("Nieprawidłowy adres BDO \"%1\": dozwolone są tylko adresy "
                                   "https:// (http:// wyłącznie dla tego komputera).")
                        .arg(request.Url));
  if (!IsHeaderSafe(request.BearerToken))
    throw EBdoError(QStringLiteral("Token dostępu BDO zawiera niedozwolone znaki."));

  THttpRequest http;
  http.Url = request.Url;
  http.Method = HttpMethodName(request.Method).toLatin1();
  http.Body = request.Body.toUtf8();
  http.Headers << "Accept: application/json";
  http.Headers << "Expect:"; // no 100-continue round trip before a larger body
  if (!http.Body.isEmpty())
    http.Headers << "Content-Type: application/json; charset=utf-8";
  if (!request.BearerToken.isEmpty())
    http.Headers << "Authorization: Bearer " + request.BearerToken.toLatin1();

  THttpPolicy policy;
  policy.Protocols = "http,https";
  policy.ConnectTimeoutMs = FTimeouts.ConnectMs;
  policy.StallSeconds = FTimeouts.StallSeconds;
  policy.TotalMs = FTimeouts.TotalMs;
  policy.MaxBytes = std::max(0LL, FTimeouts.MaxAnswerBytes);
  policy.TrustedPem = FTrustedPem;
  policy.UserAgent = UserAgent;
  std::string body;
  // Chunks are kept as raw bytes and decoded only after the exchange, since a chunk may end inside
  // a multi-byte UTF-8 character.
  const THttpOutcome outcome = HttpExchange(http, policy, [&body](const char* AData, qsizetype ASize) {
    body.append(AData, static_cast<std::size_t>(ASize));
    return true;
  });
  // Tested before Completed so that this stop gets its own message. The shift by 20 turns bytes
  // into whole MiB: the default 67108864 gives 64.
  if (outcome.Stop == THttpStop::TooLarge)
    throw EBdoApiError(QStringLiteral("Odpowiedź BDO jest za duża (ponad %1 MiB) - odczyt przerwano.")
                           .arg(MachineNumber(static_cast<long long>(policy.MaxBytes >> 20))));
  if (outcome.Stop == THttpStop::Overdue)
    throw EBdoConnectionError(
        QStringLiteral("BDO nie przesłało odpowiedzi w ciągu %1 min - połączenie przerwano. Spróbuj "
                       "ponownie później.")
            .arg(MinutesText(FTimeouts.TotalMs)));
  // The exception also carries whether the request may have arrived, which matters before a POST
  // is repeated.
  if (!outcome.Completed)
    throw EBdoConnectionError(ConnectionErrorMessage(outcome.Error), outcome.MayHaveBeenDelivered);
  TBdoHttpResponse response;
  response.StatusCode = outcome.Status;
  response.Body = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
  return response;
}
