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

// What the Browser of one computer says about one of its instances.
enum class TSqlServerInstanceLookup { Found, NotFound, NoAnswer, UnknownHost };
// The computer of a server's name as the network knows it: "(local)" and "."
// are this computer ("localhost").
QString SqlServerComputerName(const QString& AHost);
// Asks the Browser of `AHost` (each of its IPv4 and IPv6 addresses) for its
// instances, again every few hundred milliseconds within the time-out, and
// gives the TCP port of `AInstance`. Only an answer from the Browser's port
// of an address asked counts. A name that does not resolve gives
// UnknownHost; never raises.
TSqlServerInstanceLookup LookUpSqlServerInstance(const QString& AHost, const QString& AInstance,
                                                 int ATimeoutMs, int& APort,
                                                 quint16 ABrowserPort = SqlServerBrowserPort);
// The TCP port of the instance in one answer of a Browser; 0 when it lists
// the instance without one, -1 when it does not list it.
int SqlServerInstancePort(const QByteArray& AData, const QString& AInstance);
