#pragma once
// The register's paths under the API base address, and the words and numbers
// a path or query takes from a card's status and the caller's role.

#include "uBdo.h"

#include <QString>

// One place for all of them.
namespace BdoApiPath {
inline constexpr const char* AuthEupAccessToken = "/WasteRegister/v1/Auth/generateEupAccessToken";
inline constexpr const char* AuthEupList = "/WasteRegister/v1/Auth/getEupList";
inline constexpr const char* WasteCodes = "/WasteRegister/v1/WasteCode";
inline constexpr const char* WasteProcesses = "/WasteRegister/v1/WasteProcess";
inline constexpr const char* SearchCompany = "/WasteRegister/v1/Search/searchcompany?query=";
inline constexpr const char* CompanyById = "/WasteRegister/v1/Search/getcompanybyid?companyId=";
inline constexpr const char* SearchEups = "/WasteRegister/v1/Search/searcheupsbycompanyid?companyId=";
inline constexpr const char* SearchEupsQuery = "&query=";
inline constexpr const char* EupsByCompany = "/WasteRegister/v1/Search/geteupsbycompanyid?companyId=";
inline constexpr const char* EupById = "/WasteRegister/v1/Search/geteupbyid?eupId=";
} // namespace BdoApiPath

// The path word of a card read per status ("planned", "approved", ...);
// empty for an unknown status.
QString CardStatusPath(TBdoCardStatus status);
// The register's "CompanyType" of a role: 0 sender, 1 carrier, 2 receiver.
int CardCompanyType(TBdoCardRole role);
