#pragma once
// The register's base addresses; the hosts are installation settings.

#include "uBdo.h"

#include <QString>

QString BdoHostUrl(TBdoEnvironment environment);
QString BdoApiBaseUrl(TBdoEnvironment environment);
QString BdoManufacturingReportApiUrl(TBdoEnvironment environment);
QString BdoProductReportApiUrl(TBdoEnvironment environment);
