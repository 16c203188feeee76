#include "uSqlServerBrowser.h"

#include "uDbTestKit.h"
#include "uLoopbackKit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace WASTRIX_TEST_UNIT {

using TestKit::RaisedMessage;

namespace {

// A Browser answer: type, the size field (the text's length unless given) and the text.
QByteArray Reply(const QByteArray& text, int size = -1) {
  const int n = size < 0 ? int(text.size()) : size;
  QByteArray data;
  data.append(char(0x05));
  data.append(char(n & 0xff));
  data.append(char((n >> 8) & 0xff));
  return data + text;
}

const QByteArray Express =
    "ServerName;SRV;InstanceName;SQLEXPRESS;IsClustered;No;Version;16.0.1000.6;tcp;50123;;";

// A Browser on a loopback port that answers the first question with the given
// datagrams and then stays silent.
class TFakeBrowser {
public:
  explicit TFakeBrowser(QList<QByteArray> answers) {
    FSocket = TestKit::BindLoopback(SOCK_DGRAM, Port);
    FThread = std::thread([this, answers] {
      while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
          continue;
        char request[16];
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t n =
            ::recvfrom(FSocket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n > 0)
          Requests.append(QByteArray(request, n));
        if (Requests.size() == 1)
          for (const QByteArray& answer : answers)
            ::sendto(FSocket, answer.constData(), size_t(answer.size()), 0,
                     reinterpret_cast<sockaddr*>(&peer), peerLength);
      }
    });
  }
  ~TFakeBrowser() {
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }
  quint16 Port = 0;
  QList<QByteArray> Requests;

private:
  int FSocket = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace

TEST(SqlServerBrowser, ParsesAnswers) {
  struct Case {
    const char* Name;
    QByteArray Data;
    QStringList Expected;
  };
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
    QStringList list{QStringLiteral("stare")};
    EXPECT_EQ(ParseSqlServerBrowserReply(c.Data, list), !c.Expected.isEmpty()) << c.Name;
    EXPECT_EQ(list, QStringList{QStringLiteral("stare")} + c.Expected) << c.Name;
  }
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
  EXPECT_GE(timer.elapsed(), 400);
  EXPECT_EQ(list, (QStringList{"stare", "BETA", "SRV\\SQLEXPRESS"}));
  EXPECT_EQ(browser.Requests, QList<QByteArray>{QByteArray("\x02", 1)});
}

TEST(SqlServerBrowser, SilenceIsNoFailure) {
  TFakeBrowser browser({});
  QStringList list{QStringLiteral("stare")};
  QuerySqlServerBrowser(list, 200, {QStringLiteral("127.0.0.1")}, browser.Port);
  EXPECT_EQ(list, QStringList{QStringLiteral("stare")});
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
    int port = -1;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(LookUpSqlServerInstance(QStringLiteral("127.0.0.1"), c.Instance, 700, port, browser.Port),
              c.Found);
    EXPECT_EQ(port, c.Port);
    EXPECT_LT(timer.elapsed(), 3000);
    if (c.Found == TSqlServerInstanceLookup::NoAnswer) {
      // Asked again while it stayed silent, never past the bound.
      EXPECT_GE(timer.elapsed(), 700);
      EXPECT_GE(browser.Requests.size(), 2);
    }
    for (const QByteArray& request : browser.Requests)
      EXPECT_EQ(request, QByteArray("\x03", 1));
  }
}

} // namespace WASTRIX_TEST_UNIT
