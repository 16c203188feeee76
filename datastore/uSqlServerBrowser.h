#pragma once
// Finding SQL Server instances on the network: the SQL Server Browser of each
// computer answers a one-byte UDP question on port 1434 with its instances.
// A name is the computer alone (the default instance) or the computer, a
// backslash and the instance, as it is typed as a server.

#include "uAppError.h"

#include <QByteArray>
#include <QStringList>

WASTRIX_DECLARE_ERROR(ESqlServerBrowser, EAppError);

inline constexpr quint16 SqlServerBrowserPort = 1434;
// The broadcast address and the local computer.
QStringList DefaultSqlServerBrowserTargets();

// Asks every target, collects the answers for the whole time-out and appends
// the names found, sorted, each once (without regard to case). Silence is no
// failure; raises ESqlServerBrowser when no question could be sent.
void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs,
                           const QStringList& ATargets = DefaultSqlServerBrowserTargets(),
                           quint16 APort = SqlServerBrowserPort);

// Appends the names of one answer; true when it gave one. Malformed answers give none.
bool ParseSqlServerBrowserReply(const QByteArray& AData, QStringList& AList);

// The text of a Windows-1250 byte string (a byte the code page lacks becomes U+FFFD).
QString DecodeWindows1250(const QByteArray& ABytes);
