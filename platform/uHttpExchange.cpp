/*
 * Runs one blocking HTTP request on a libcurl handle and sorts out how it ended; a separate check
 * judges which URLs are allowed. HttpExchange keeps the state of the run in a TExchange on its
 * stack and gives its address to the callbacks that curl_easy_perform calls for the body, the
 * headers and the progress. A callback that enforces the policy writes Stop before it gives up,
 * because curl's code tells only that a callback ended the run. HttpExchange then joins Stop and
 * that code into the outcome.
 */
#include "uHttpExchange.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <new>

namespace {

// Once for the process, before the first handle.
void EnsureCurl() {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

struct TCurlDeleter {
  void operator()(CURL* AHandle) const { curl_easy_cleanup(AHandle); }
  void operator()(curl_slist* AList) const { curl_slist_free_all(AList); }
  void operator()(CURLU* AUrl) const { curl_url_cleanup(AUrl); }
};

struct TExchange {
  const THttpPolicy* Policy = nullptr;
  const THttpSink* Sink = nullptr;
  qint64 Received = 0;
  std::chrono::steady_clock::time_point Deadline;
  THttpStop Stop = THttpStop::None;
  QByteArray StatusText;
};

// Returning less than was offered makes curl end the transfer with a write error. When the sink
// refuses, Stop stays None. The cap is tested before the sink sees the piece: with MaxBytes 1000
// and 900 received, 100 more pass and 101 are refused whole.
std::size_t WriteBody(char* AData, std::size_t ASize, std::size_t ACount, void* AUser) {
  auto* x = static_cast<TExchange*>(AUser);
  const qint64 bytes = static_cast<qint64>(ASize * ACount);
  // An answer without its length announced is counted as it comes.
  if (x->Policy->MaxBytes > 0 && bytes > x->Policy->MaxBytes - x->Received) {
    x->Stop = THttpStop::TooLarge;
    return 0;
  }
  x->Received += bytes;
  return (*x->Sink)(AData, bytes) ? ASize * ACount : 0;
}

std::size_t ReadHeader(char* AData, std::size_t ASize, std::size_t ACount, void* AUser) {
  auto* x = static_cast<TExchange*>(AUser);
  const QByteArray line = QByteArray(AData, static_cast<qsizetype>(ASize * ACount)).trimmed();
  if (line.startsWith("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the text after the code; the last answer wins.
    const QList<QByteArray> parts = line.split(' ');
    // For the line above, 8 + 3 characters and 2 blanks skip 13 and leave "Not Found". An answer
    // without a text, such as "HTTP/2 200", clears what an earlier one left.
    x->StatusText = parts.size() > 2 ? line.mid(parts[0].size() + parts[1].size() + 2) : QByteArray();
  }
  return ASize * ACount;
}

// Called at least once a second while the exchange runs, data or not, so a
// cancel or the deadline always reaches a stalled exchange.
int OnTransfer(void* AUser, curl_off_t ATotal, curl_off_t ANow, curl_off_t, curl_off_t) {
  auto* x = static_cast<TExchange*>(AUser);
  const THttpPolicy& policy = *x->Policy;
  // Cancel is asked before the deadline, so it wins when both hold. A result other than 0 makes
  // curl abort.
  if (policy.Cancelled && policy.Cancelled()) {
    x->Stop = THttpStop::Cancelled;
    return 1;
  }
  if (policy.TotalMs > 0 && std::chrono::steady_clock::now() >= x->Deadline) {
    x->Stop = THttpStop::Overdue;
    return 1;
  }
  if (policy.Progress)
    policy.Progress(static_cast<qint64>(ANow), static_cast<qint64>(ATotal));
  return 0;
}

// A failure before the request went out (no name, no connection, no agreed
// encryption) cannot have reached the server; any other failure after the
// first bytes were sent may have.
bool MayHaveBeenDelivered(CURL* AHandle, CURLcode ACode) {
  switch (ACode) {
  case CURLE_UNSUPPORTED_PROTOCOL:
  case CURLE_URL_MALFORMAT:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE: return false;
  default: break;
  }
  // The remaining failures are judged by the request bytes sent: a time-out while still connecting
  // has sent 0 and gives false, one while waiting for the answer gives true.
  long sent = 0;
  return curl_easy_getinfo(AHandle, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0;
}

bool IsLoopbackHost(QString AHost) {
  if (AHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  // curl's parser returns an IPv6 host in brackets, which inet_pton does not accept.
  if (AHost.startsWith(QLatin1Char('[')) && AHost.endsWith(QLatin1Char(']')))
    AHost = AHost.mid(1, AHost.size() - 2);
  const QByteArray latin = AHost.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, latin.constData(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, latin.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

QString UrlPart(CURLU* AUrl, CURLUPart APart) {
  char* value = nullptr;
  if (curl_url_get(AUrl, APart, &value, 0) != CURLUE_OK || !value)
    return {};
  const QString out = QString::fromUtf8(value);
  curl_free(value);
  return out;
}

} // namespace

// An answer such as 404 still counts as Completed and its body goes to the sink, since curl is not
// told to fail on it; callers check Status.
THttpOutcome HttpExchange(const THttpRequest& ARequest, const THttpPolicy& APolicy, const THttpSink& ASink) {
  EnsureCurl();
  THttpOutcome outcome;
  const std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
  if (!curl) {
    outcome.Error = QStringLiteral("curl_easy_init");
    return outcome;
  }
  CURL* h = curl.get();
  std::unique_ptr<curl_slist, TCurlDeleter> headers;
  for (const QByteArray& line : ARequest.Headers) {
    // Append returns the head of the same list once there is one, so the old pointer is released
    // before reset, which would otherwise free the list it is about to hold. On failure headers
    // still owns the old list.
    curl_slist* next = curl_slist_append(headers.get(), line.constData());
    if (!next)
      throw std::bad_alloc();
    (void)headers.release();
    headers.reset(next);
  }
  TExchange exchange;
  exchange.Policy = &APolicy;
  exchange.Sink = &ASink;
  const QByteArray url = ARequest.Url.toUtf8();
  char errors[CURL_ERROR_SIZE] = {};
  curl_blob trusted{const_cast<char*>(APolicy.TrustedPem.constData()),
                    static_cast<size_t>(APolicy.TrustedPem.size()), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, APolicy.Protocols.constData());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, APolicy.FollowRedirects ? 1L : 0L);
  if (APolicy.FollowRedirects) {
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, APolicy.Protocols.constData());
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, APolicy.MaxRedirects);
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!APolicy.TrustedPem.isEmpty())
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &trusted);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, APolicy.ConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, APolicy.LowSpeedBytes);
  // A stall ends in curl's own time-out and leaves Stop at None; Overdue is for TotalMs alone.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, APolicy.StallSeconds);
  if (APolicy.MaxBytes > 0)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(APolicy.MaxBytes));
  // Without this curl does not call OnTransfer, and neither cancel nor deadline would work.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnTransfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
  if (!APolicy.UserAgent.isEmpty())
    curl_easy_setopt(h, CURLOPT_USERAGENT, APolicy.UserAgent.constData());
  if (headers)
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (!ARequest.Method.isEmpty())
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, ARequest.Method.constData());
  if (!ARequest.Body.isEmpty()) {
    // The size is given because curl would otherwise measure the body up to its first zero byte.
    // curl keeps only a pointer to the body, so ARequest must stay unchanged until perform
    // returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.constData());
  }

  exchange.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(APolicy.TotalMs);
  const CURLcode rc = curl_easy_perform(h);
  // curl found the announced length too large by itself, with no callback to set Stop.
  if (rc == CURLE_FILESIZE_EXCEEDED)
    exchange.Stop = THttpStop::TooLarge;
  outcome.Stop = exchange.Stop;
  outcome.StatusText = exchange.StatusText;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  outcome.Status = static_cast<int>(status);
  outcome.Completed = rc == CURLE_OK;
  if (!outcome.Completed) {
    // At the deadline rc says only that a callback aborted, so the text of a time-out is reported
    // instead. Otherwise the buffer's fuller text goes first, when curl wrote one.
    const CURLcode reason = exchange.Stop == THttpStop::Overdue ? CURLE_OPERATION_TIMEDOUT : rc;
    outcome.Error =
        errors[0] && reason == rc ? QString::fromUtf8(errors) : QString::fromUtf8(curl_easy_strerror(reason));
    outcome.MayHaveBeenDelivered = MayHaveBeenDelivered(h, rc);
  }
  return outcome;
}

bool IsAllowedHttpUrl(const QString& AUrl) {
  EnsureCurl();
  const std::unique_ptr<CURLU, TCurlDeleter> parsed(curl_url());
  // With flags 0 curl does not guess a missing scheme, so a bare host name fails to parse and is
  // refused.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, AUrl.toUtf8().constData(), 0) != CURLUE_OK)
    return false;
  const QString scheme = UrlPart(parsed.get(), CURLUPART_SCHEME).toLower();
  if (scheme == QLatin1String("https"))
    return true;
  return scheme == QLatin1String("http") && IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST));
}
