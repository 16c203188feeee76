/*
 * Tests the SQL Server Browser client: parsing its answers, listing servers and looking up one
 * instance's port. The network tests talk over real UDP sockets on the loopback to a small Browser
 * that runs in its own thread, records the questions and answers only the first. It can also send
 * answers from other sockets ahead of its own, to show that the client heeds just the one it
 * asked. Several tests measure time, since the client has to wait no less and not much longer than
 * its bound.
 */
#include "uSqlServerBrowser.h"

#include "uDbTestKit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// A Browser answer: type, the size field (the text's length unless given) and the text.
QByteArray Reply(const QByteArray& text, int size = -1) {
  // A negative size means the true length; any other value is written as given, so a test can make
  // the field disagree with the text.
  const int n = size < 0 ? int(text.size()) : size;
  QByteArray data;
  data.append(char(0x05));
  // Low byte first: a size of 300, 0x012C, becomes 2C 01.
  data.append(char(n & 0xff));
  data.append(char((n >> 8) & 0xff));
  return data + text;
}

// The port 50123 in this record is what the lookup tests expect for SQLEXPRESS.
const QByteArray Express =
    "ServerName;SRV;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;50123;;";

// A UDP socket bound to the address at the port (0: one the system picks);
// -1 when the address cannot be bound here.
int BindUdp(const char* AAddress, quint16 APort, quint16& ABound) {
  // Large enough for either family. v4 and v6 below are two views of the same bytes, and only the
  // one that matches the address text gets filled in.
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  // Takes numeric addresses only, so a host name fails both attempts and ends in -1.
  if (::inet_pton(AF_INET, AAddress, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(APort);
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, AAddress, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(APort);
    length = sizeof *v6;
  } else {
    return -1;
  }
  const int fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Evaluated left to right: nothing is bound without a socket. Asking for the socket's name after
  // the bind yields the port the system picked when APort was 0.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0)
      ::close(fd);
    return -1;
  }
  // Set only on success, so after a failure the caller's port keeps its old value.
  ABound = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return fd;
}

// An answer sent to the one asking from another socket than the Browser's,
// before the Browser's own: from another address of the loopback at the
// Browser's port, or from another port of the Browser's address.
struct TForgedAnswer {
  const char* Address;
  // True binds the Browser's port on another address, false a free port. With true, Address must
  // differ from the Browser's own, where that port is already taken.
  bool BrowsersPort;
  QByteArray Answer;
};

// A Browser on a loopback address (127.0.0.1 unless given) that answers the
// first question with the given datagrams, after any forged ones, and then
// stays silent.
class TFakeBrowser {
public:
  explicit TFakeBrowser(QList<QByteArray> answers, QList<TForgedAnswer> forged = {},
                        const char* address = "127.0.0.1") {
    // Bound before the thread starts and before the constructor returns, so a question sent right
    // away waits in the socket instead of being lost.
    FSocket = BindUdp(address, 0, Port);
    for (const TForgedAnswer& f : forged) {
      quint16 bound = 0;
      FForgers.append(BindUdp(f.Address, f.BrowsersPort ? Port : 0, bound));
      EXPECT_GE(FForgers.constLast(), 0) << f.Address;
    }
    // Without a socket no thread runs; Port stays 0 and Listening() tells the test.
    if (FSocket < 0)
      return;
    // The lists are captured by value, because the constructor's parameters are gone while the
    // thread still uses them.
    FThread = std::thread([this, answers, forged] {
      while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        // Wakes at least every 50 ms, so the destructor does not wait long for FStop to be seen.
        if (::poll(&p, 1, 50) <= 0)
          continue;
        char request[16];
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t n =
            ::recvfrom(FSocket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n > 0)
          Requests.append(QByteArray(request, n));
        // Only the first question gets past this; later ones are just recorded, which lets tests
        // count how often the client asks.
        if (Requests.size() != 1)
          continue;
        for (qsizetype i = 0; i < forged.size(); ++i)
          ::sendto(FForgers[i], forged[i].Answer.constData(), size_t(forged[i].Answer.size()), 0,
                   reinterpret_cast<sockaddr*>(&peer), peerLength);
        // Gives the forged answers a head start, so the client meets them before the genuine one.
        if (!forged.isEmpty())
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const QByteArray& answer : answers)
          ::sendto(FSocket, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&peer),
                   peerLength);
      }
    });
  }
  ~TFakeBrowser() {
    // The order matters: stop, join, then close. The thread uses these sockets until it has ended,
    // and destroying a thread that is still joinable would end the program.
    FStop = true;
    if (FThread.joinable())
      FThread.join();
    for (const int fd : FForgers)
      if (fd >= 0)
        ::close(fd);
    if (FSocket >= 0)
      ::close(FSocket);
  }
  bool Listening() const { return FSocket >= 0; }
  quint16 Port = 0;
  QList<QByteArray> Requests;

private:
  int FSocket = -1;
  QList<int> FForgers;
  // Atomic, because the destructor sets it while the thread reads it.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace

TEST(SqlServerBrowser, ParsesAnswers) {
  // An empty Expected also means that the parser has to return false.
  struct Case {
    const char* Name;
    QByteArray Data;
    QStringList Expected;
  };
  // MSSQLSERVER, in any case, stands for the default instance and yields the bare server name. A
  // size larger than the datagram spoils the whole answer, while bytes beyond the size are
  // ignored; the sizeof there takes off the closing zero. The Windows-1250 literals are split
  // because a following D or d would be read as one more hex digit.
  const Case cases[] = {
      {"default instance", Reply("ServerName;SRV;InstanceName;MSSQLSERVER;tcp;1433;;"), {"SRV"}},
      {"default instance in small letters", Reply("servername; SRV ;instancename;mssqlserver;;"), {"SRV"}},
      {"named instance", Reply(Express), {"SRV\\SQLEXPRESS"}},
      {"no instance name", Reply("ServerName;SRV;Version;16.0;;"), {"SRV"}},
      {"two records in one datagram",
       Reply("ServerName;A;InstanceName;MSSQLSERVER;;ServerName;A;InstanceName;VYX;;"),
       {"A", "A\\VYX"}},
      {"size larger than the datagram", Reply(Express, int(Express.size()) + 1), {}},
      {"no ServerName", Reply("InstanceName;SQLEXPRESS;tcp;1433;;"), {}},
      {"empty ServerName", Reply("ServerName; ;InstanceName;X;;"), {}},
      {"empty", QByteArray(), {}},
      {"type only", QByteArray("\x05", 1), {}},
      {"two bytes", QByteArray("\x05\x01", 2), {}},
      {"size 0", Reply("", 0) + "ServerName;SRV;;", {}},
      {"other type", QByteArray("\x04") + Reply(Express).mid(1), {}},
      {"bytes beyond the size",
       Reply("ServerName;A;InstanceName;B;;ServerName;C;;",
             int(qsizetype(sizeof "ServerName;A;InstanceName;B;;") - 1)),
       {"A\\B"}},
      {"unpaired last item", Reply("ServerName;SRV;InstanceName"), {"SRV"}},
      {"Windows-1250 text",
       Reply("ServerName;SERWER-\xa3\xd3"
             "D\x8f;InstanceName;B\xb9"
             "d\x9f;;"),
       {QString::fromUtf8("SERWER-ŁÓDŹ\\Bądź")}},
  };
  for (const Case& c : cases) {
    // An entry from before shows that the parser adds to the list and keeps what is there, also
    // when it refuses the data.
    QStringList list{QStringLiteral("stare")};
    EXPECT_EQ(ParseSqlServerBrowserReply(c.Data, list), !c.Expected.isEmpty()) << c.Name;
    EXPECT_EQ(list, QStringList{QStringLiteral("stare")} + c.Expected) << c.Name;
  }
  // 0x81 has no character in Windows-1250 and becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(DecodeWindows1250(QByteArray("a\x81z", 3)), QString::fromUtf8("a\xef\xbf\xbdz"));
}

TEST(SqlServerBrowser, CollectsAnswersUntilTheTimeOut) {
  // The same instance answered twice, once in other letters.
  TFakeBrowser browser(
      {Reply(Express), Reply("ServerName;srv;InstanceName;sqlexpress;;"), Reply("ServerName;BETA;;")});
  QStringList list{QStringLiteral("stare")};
  QElapsedTimer timer;
  timer.start();
  QuerySqlServerBrowser(list, 400, {QStringLiteral("127.0.0.1")}, browser.Port);
  // The answers arrive early, but the call cannot know whether more will follow, so it listens for
  // the full 400 ms.
  EXPECT_GE(timer.elapsed(), 400);
  // New names are sorted after the entry already there, BETA first though it answered last.
  // "srv\sqlexpress" counts as a repeat, and the spelling that came first stays.
  EXPECT_EQ(list, (QStringList{"stare", "BETA", "SRV\\SQLEXPRESS"}));
  // Listing asks once, with the single byte 0x02.
  EXPECT_EQ(browser.Requests, QList<QByteArray>{QByteArray("\x02", 1)});
}

TEST(SqlServerBrowser, SilenceIsNoFailure) {
  TFakeBrowser browser({});
  QStringList list{QStringLiteral("stare")};
  QuerySqlServerBrowser(list, 200, {QStringLiteral("127.0.0.1")}, browser.Port);
  EXPECT_EQ(list, QStringList{QStringLiteral("stare")});
  // A name where a numeric address is needed raises an error, unlike a Browser that merely stays
  // silent.
  EXPECT_EQ(
      RaisedMessage([&] { QuerySqlServerBrowser(list, 200, {QStringLiteral("serwer")}, browser.Port); }),
      "Nie można wysłać zapytania do SQL Server Browser (błąd 22).");
}

// The port of one named instance, asked of one computer's Browser within a
// bound: the driver's own question waits 16 s for a computer that is silent.
TEST(SqlServerBrowser, TheInstancePortComesFromTheComputersBrowserWithinTheBound) {
  struct TCase {
    const char* Name;
    QList<QByteArray> Answers;
    QString Instance;
    TSqlServerInstanceLookup Found;
    int Port;
  };
  const QByteArray two = "ServerName;SRV;InstanceName;MSSQLSERVER;tcp;1433;;" + Express;
  // Names match without regard to case. An instance without tcp in its record counts as not found,
  // the same as one that is absent. A malformed datagram is no answer at all, so the lookup goes
  // on waiting and ends in NoAnswer. Found is the only result with a port other than 0.
  const TCase cases[] = {
      {"named instance", {Reply(two)}, QStringLiteral("sqlexpress"), TSqlServerInstanceLookup::Found, 50123},
      {"default instance",
       {Reply(two)},
       QStringLiteral("MSSQLSERVER"),
       TSqlServerInstanceLookup::Found,
       1433},
      {"another instance", {Reply(two)}, QStringLiteral("BIURO"), TSqlServerInstanceLookup::NotFound, 0},
      {"no TCP",
       {Reply("ServerName;SRV;InstanceName;BIURO;np;\\\\SRV\\pipe;;")},
       QStringLiteral("BIURO"),
       TSqlServerInstanceLookup::NotFound,
       0},
      {"malformed, then silent",
       {Reply("x", 40)},
       QStringLiteral("SQLEXPRESS"),
       TSqlServerInstanceLookup::NoAnswer,
       0},
      {"silent", {}, QStringLiteral("SQLEXPRESS"), TSqlServerInstanceLookup::NoAnswer, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeBrowser browser(c.Answers);
    // Starts at -1, so an expected 0 proves that the call set it.
    int port = -1;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(LookUpSqlServerInstance(QStringLiteral("127.0.0.1"), c.Instance, 700, port, browser.Port),
              c.Found);
    EXPECT_EQ(port, c.Port);
    // Loose on purpose next to the 700 ms bound, so a busy machine does not fail the test.
    EXPECT_LT(timer.elapsed(), 3000);
    if (c.Found == TSqlServerInstanceLookup::NoAnswer) {
      // Asked again while it stayed silent, never past the bound.
      EXPECT_GE(timer.elapsed(), 700);
      EXPECT_GE(browser.Requests.size(), 2);
    }
    // The question is the byte 0x03 alone, without the instance's name, so the instance is picked
    // out of the answer.
    for (const QByteArray& request : browser.Requests)
      EXPECT_EQ(request, QByteArray("\x03", 1));
  }
}

// Only the Browser of the computer asked answers for it: an answer from
// another address or from another port is no answer.
TEST(SqlServerBrowser, TheInstancePortIsTakenOnlyFromTheBrowserAsked) {
  // Names the same instance with another port, so taking this answer by mistake would show as
  // 6666.
  const QByteArray forged = "ServerName;SRV;InstanceName;SQLEXPRESS;tcp;6666;;";
  const struct {
    const char* Name;
    QList<TForgedAnswer> Forged;
    QList<QByteArray> Answers;
    TSqlServerInstanceLookup Found;
    int Port;
  } cases[] = {
      {"another address at the Browser's port, then the Browser",
       {{"127.0.0.2", true, Reply(forged)}},
       {Reply(Express)},
       TSqlServerInstanceLookup::Found,
       50123},
      {"another port of the computer, then the Browser",
       {{"127.0.0.1", false, Reply(forged)}},
       {Reply(Express)},
       TSqlServerInstanceLookup::Found,
       50123},
      {"another address and another port only",
       {{"127.0.0.2", true, Reply(forged)}, {"127.0.0.1", false, Reply(forged)}},
       {},
       TSqlServerInstanceLookup::NoAnswer,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeBrowser browser(c.Answers, c.Forged);
    int port = -1;
    EXPECT_EQ(LookUpSqlServerInstance(QStringLiteral("127.0.0.1"), QStringLiteral("SQLEXPRESS"), 700, port,
                                      browser.Port),
              c.Found);
    EXPECT_EQ(port, c.Port);
  }
}

// The computer's name as it is typed: "(local)" and "." for this computer,
// an IPv6 address, a name.
TEST(SqlServerBrowser, TheComputerIsFoundByEachOfItsNamesAndAddresses) {
  // Blanks are trimmed and case does not matter for "(local)"; any other name comes through
  // trimmed only.
  EXPECT_EQ(SqlServerComputerName(QStringLiteral(" (LOCAL) ")), u"localhost");
  EXPECT_EQ(SqlServerComputerName(QStringLiteral(".")), u"localhost");
  EXPECT_EQ(SqlServerComputerName(QStringLiteral(" srv ")), u"srv");
  const struct {
    const char* Browser;
    QString Host;
  } cases[] = {
      {"127.0.0.1", QStringLiteral("(local)")},   {"127.0.0.1", QStringLiteral(".")},
      {"127.0.0.1", QStringLiteral("localhost")}, {"::1", QStringLiteral("::1")},
      {"127.0.0.1", QStringLiteral("127.0.0.1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host.toStdString());
    TFakeBrowser browser({Reply(Express)}, {}, c.Browser);
    // Where the address cannot be bound, Port would still be 0 and the lookup pointless. The case
    // is reported as a failure and the loop goes on with the others.
    if (!browser.Listening()) {
      ADD_FAILURE() << "no loopback address " << c.Browser << " here";
      continue;
    }
    int port = -1;
    // The Browser sits on one address only, so Found shows that the typed form of the computer's
    // name led to that address.
    EXPECT_EQ(LookUpSqlServerInstance(c.Host, QStringLiteral("SQLEXPRESS"), 1500, port, browser.Port),
              TSqlServerInstanceLookup::Found);
    EXPECT_EQ(port, 50123);
  }
}

} // namespace WASTRIX_TEST_UNIT
