#pragma once
// One HTTP exchange over libcurl, set up the same way for every caller: TLS
// peer and host always verified, no proxy for this computer, no signals.
// What differs between callers is their policy; what the answer's body
// becomes is their sink. The caller turns the outcome into its own messages.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct THttpPolicy {
  // The schemes the address and any redirect may use ("https", "http,https").
  QByteArray Protocols = "https";
  bool FollowRedirects = false;
  long MaxRedirects = 10;
  long ConnectTimeoutMs = 15000;
  // An answer slower than LowSpeedBytes a second for StallSeconds fails.
  long LowSpeedBytes = 1;
  long StallSeconds = 60;
  // The whole exchange's deadline; 0: none.
  qint64 TotalMs = 0;
  // The most the answer's body may hold; 0: no cap.
  qint64 MaxBytes = 0;
  // Certificates (PEM) trusted besides the system's.
  QByteArray TrustedPem;
  QByteArray UserAgent;
  // Asked about once a second while the exchange runs, data or not; true
  // ends it.
  std::function<bool()> Cancelled;
  // The bytes of the body received so far and the announced total (0 when
  // not known), as often as the cancel is asked.
  std::function<void(qint64 AReceived, qint64 ATotal)> Progress;
};

struct THttpRequest {
  QString Url;
  // Empty: GET, or POST when there is a body.
  QByteArray Method;
  QList<QByteArray> Headers;
  QByteArray Body;
};

// Takes each piece of the answer's body; false ends the exchange.
using THttpSink = std::function<bool(const char* AData, qsizetype ASize)>;

enum class THttpStop { None, Cancelled, TooLarge, Overdue };

struct THttpOutcome {
  // The exchange ran to its end; Status holds the server's answer.
  bool Completed = false;
  // Why the exchange stopped early, when the policy stopped it.
  THttpStop Stop = THttpStop::None;
  // The transport's reason when it did not complete.
  QString Error;
  // The request may have reached the server although the exchange failed.
  bool MayHaveBeenDelivered = false;
  int Status = 0;
  // The text after the code in the last status line ("Not Found").
  QByteArray StatusText;
};

THttpOutcome HttpExchange(const THttpRequest& ARequest, const THttpPolicy& APolicy, const THttpSink& ASink);

// https://, or http:// to this computer only (the test servers).
bool IsAllowedHttpUrl(const QString& AUrl);
