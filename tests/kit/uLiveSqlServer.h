#pragma once
// The SQL Server of the live tests, named by WASTRIX_TEST_SQLSERVER (with
// WASTRIX_TEST_SQLSERVER_PORT, _USER, _PASSWORD and _DATABASE where needed;
// without a user the Windows login is used). CI sets none of them.

#include "uDbConnectionConfig.h"

#include <optional>

namespace TestKit {

// The parameters of the live server; none when no server is named.
std::optional<TDbConnectionParams> LiveSqlServerParams();

} // namespace TestKit
