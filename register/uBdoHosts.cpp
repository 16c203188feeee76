/*
 * Turns the installation's host setting into the register's base addresses, none ending in a
 * slash, so a path that starts with one can follow directly.
 */
#include "uBdoHosts.h"

#include "uAppText.h"
#include "uInstallationSettings.h"

QString BdoHostUrl(TBdoEnvironment environment) {
  const QString host = TrimText(InstallationSettings::BdoHost(environment == beTest));
  // A host given with its own scheme keeps it; a bare one gets https.
  QString url = host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host;
  while (url.endsWith(QLatin1Char('/')))
    url.chop(1);
  return url;
}

QString BdoApiBaseUrl(TBdoEnvironment environment) {
  return BdoHostUrl(environment) + QStringLiteral("/api");
}

QString BdoManufacturingReportApiUrl(TBdoEnvironment environment) {
  return BdoHostUrl(environment) + QStringLiteral("/manufacturingreportapi");
}

QString BdoProductReportApiUrl(TBdoEnvironment environment) {
  return BdoHostUrl(environment) + QStringLiteral("/productreportapi");
}
