#pragma once
// The register's tables written (or read) together.

#include <functional>

class TDbConnection;

// The body runs in the caller's transaction when one is open, otherwise in
// one of its own that a failure rolls back.
void RunBdoTransaction(TDbConnection& AConnection, const std::function<void()>& ABody);
