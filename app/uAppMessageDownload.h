#pragma once
// The download of the maker's message feed: one POST per page to the
// service, the ES256 signature of every page checked against the maker's
// public key, the pages of one download kept all or nothing, on a pool
// thread with the result queued back to the UI thread, where it is stored.

#include "uAppBackgroundJob.h"
#include "uAppMessageRepository.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TDbConnection;

// The service: the signed payload of the messages after `ASince`; a
// cancelled token (may be null) ends the exchange with EAppMessageError. The
// download looks at the token between pages and while it waits for the
// service.
class IAppMessageServer {
public:
  virtual ~IAppMessageServer() = default;
  virtual QString Messages(const QString& AProduct, const QString& AToken, qint64 ASince,
                           const TAppJobToken* ACancel) = 0;
};
using IAppMessageServerPtr = std::shared_ptr<IAppMessageServer>;

// The service over HTTPS (plain http only to this computer): no redirects,
// TLS verified, replies of at most 16 MiB.
class TAppMessageHttpServer : public IAppMessageServer {
public:
  static constexpr qsizetype MaxReplyBytes = 16 * 1024 * 1024;
  static constexpr long ConnectTimeoutMs = 30000;
  static constexpr long ResponseTimeoutMs = 30000;

  explicit TAppMessageHttpServer(QString ABaseUrl) : FBaseUrl(std::move(ABaseUrl)) {}
  QString Messages(const QString& AProduct, const QString& AToken, qint64 ASince,
                   const TAppJobToken* ACancel) override;
  // The member's text of a successful reply; raises EAppMessageError otherwise.
  static QString ParseResponse(int AStatus, const QString& ABody, const char* AMember);

private:
  QString FBaseUrl;
};

struct TAppMessageSettings {
  QString Product;
  QString ProgramTitle;
  QByteArray PublicKey; // X and Y of a P-256 point
  // The service's base address ending with "/api/"; empty: no service.
  QString BaseUrl;
  // Replaces the HTTPS service when set.
  IAppMessageServerPtr Server;
  std::function<QString()> AccessToken;
  std::function<TDbConnection*()> Connection;
  int UserId = 0;

  // A service with its address, token and key: the feed is on.
  bool IsConfigured() const;
  QString CurrentToken() const;
  IAppMessageServerPtr CurrentServer() const;
  // The open program connection of a supported provider; null otherwise.
  TDbConnection* UsableConnection() const;
};

struct TAppMessagePage {
  qint64 Revision = 0;
  bool More = false;
  TAppMessages Messages;
};

struct TAppMessageDownload {
  qint64 Since = 0;
  qint64 Revision = 0;
  TAppMessages Messages;
  QString Error;
};

using TAppMessageDownloadDoneProc = std::function<void(const TAppMessageDownload&)>;

struct TAppMessageUpdateResult {
  TAppMessageApplyResult Applied;
  QString Error;
  QString Summary() const;
};

namespace TAppMessageUpdater {

inline constexpr int MaxPages = 50;
inline constexpr int TitleLength = 200;
inline constexpr int CategoryLength = 50;

// The payload of a compact JWS signed with ES256 by the key; raises
// EAppMessageError when the signature does not hold.
QByteArray VerifyJws(const QString& ACompact, const QByteArray& APublicKey);
// One verified page for the product and revision asked for.
TAppMessagePage ParsePayload(const QString& APayload, const QByteArray& APublicKey, const QString& AProduct,
                             qint64 ASince);
// Every page from `ASince` on, or nothing with the error; never raises. A
// cancel stops it before the next page or while it waits.
TAppMessageDownload Download(const IAppMessageServerPtr& AServer, const QByteArray& APublicKey,
                             const QString& AProduct, const QString& AToken, qint64 ASince,
                             const TAppJobTokenPtr& ACancel = nullptr);
// Runs the download as a background job and returns at once; the callback
// gets the result on the UI thread unless the token was released by then.
void StartDownload(const IAppMessageServerPtr& AServer, const QByteArray& APublicKey, const QString& AProduct,
                   const QString& AToken, qint64 ASince, const TAppJobTokenPtr& AJobToken,
                   TAppMessageDownloadDoneProc ADone);
// Stores a download (UI thread).
TAppMessageUpdateResult ApplyDownload(TAppMessageRepository& ARepository,
                                      const TAppMessageDownload& ADownload);

} // namespace TAppMessageUpdater
