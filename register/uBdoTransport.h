#pragma once
// One HTTP exchange with the register: the request and answer, the seam
// tests replace, and the transport on libcurl with its time limits.

#include <QByteArray>
#include <QString>

#include <memory>

enum TBdoHttpMethod { bhmGet, bhmPost, bhmPut, bhmDelete };

// "GET", "POST", "PUT", "DELETE"; "GET" for any other value.
QString HttpMethodName(TBdoHttpMethod method);

struct TBdoHttpRequest {
  TBdoHttpMethod Method = bhmGet;
  QString Url;         // absolute
  QString Body;        // JSON text; empty = no body
  QString BearerToken; // empty = no authorisation header
};

struct TBdoHttpResponse {
  int StatusCode = 0;
  QString Body;
  bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// One HTTP exchange. Every register call goes through it.
class IBdoTransport {
public:
  virtual ~IBdoTransport() = default;
  // Any HTTP status is returned; EBdoConnectionError when the register cannot
  // be reached.
  virtual TBdoHttpResponse Execute(const TBdoHttpRequest& request) = 0;
};
using IBdoTransportPtr = std::shared_ptr<IBdoTransport>;

// How long an exchange may wait: for the connection, and without a single
// byte arriving (so a large printout that keeps coming is never cut); the
// whole exchange at most TotalMs, however slowly the answer trickles in, and
// an answer of at most MaxAnswerBytes.
struct TBdoHttpTimeouts {
  long ConnectMs = 15000;
  long StallSeconds = 60;
  long TotalMs = 5 * 60 * 1000;
  long long MaxAnswerBytes = 64LL * 1024 * 1024;
};

// The transport on libcurl: TLS peer and host verification always on, no
// redirects followed, plain http only to this computer.
class TBdoHttpTransport : public IBdoTransport {
public:
  TBdoHttpTransport() = default;
  explicit TBdoHttpTransport(TBdoHttpTimeouts timeouts) : FTimeouts(timeouts) {}

  TBdoHttpResponse Execute(const TBdoHttpRequest& request) override;

  // Tests: certificates (PEM) trusted in place of the system's bundle, for a
  // loopback server of their own; verification stays on.
  void SetTrustedCertificates(const QByteArray& pem) { FTrustedPem = pem; }

  static QString ConnectionErrorMessage(const QString& details);
  // An https address, or an http one whose host is this computer.
  static bool IsAllowedUrl(const QString& url);

private:
  TBdoHttpTimeouts FTimeouts;
  QByteArray FTrustedPem;
};
