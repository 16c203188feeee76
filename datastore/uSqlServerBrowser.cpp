/*
 * Finds SQL Server instances by asking the SQL Server Browser service over UDP.
 * QuerySqlServerBrowser sends one question to several addresses and gathers names until its time
 * is up, while LookUpSqlServerInstance asks a single computer and stops once it has an answer.
 * Both read replies through ReplyText, which checks the frame and decodes the text. That text is
 * then cut at ";;" into instance records and at ";" into alternating keys and values.
 */
#include "uSqlServerBrowser.h"

#include "uAppText.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <iconv.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr unsigned char BrowserRequest = 0x02;
// The question to one computer for all its instances.
constexpr unsigned char HostRequest = 0x03;
constexpr unsigned char BrowserReply = 0x05;

// Owns one descriptor and closes it on every way out, exceptions included. A failed ::socket
// leaves -1 inside, so callers test Fd() before use. Copying is disabled because two owners would
// close the same descriptor twice.
class TSocket {
public:
  explicit TSocket(int fd) : FFd(fd) {}
  ~TSocket() {
    if (FFd >= 0)
      ::close(FFd);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return FFd; }

private:
  int FFd;
};

// The name of one instance record: its "ServerName" and "InstanceName" values.
QString RecordName(const QStringList& items) {
  QString server;
  QString instance;
  // Items are taken in pairs; the bound i + 1 ignores a last key that has no value.
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
    if (SameText(items[i], u"ServerName"))
      server = TrimText(items[i + 1]);
    else if (SameText(items[i], u"InstanceName"))
      instance = TrimText(items[i + 1]);
  }
  if (server.isEmpty())
    return {};
  // The default instance is addressed by the computer alone: PC1 with MSSQLSERVER gives "PC1", PC1
  // with SQL2 gives "PC1\SQL2".
  if (instance.isEmpty() || SameText(instance, u"MSSQLSERVER"))
    return server;
  return server + QLatin1Char('\\') + instance;
}

// The text of a Browser's answer; empty when it is none.
QString ReplyText(const QByteArray& AData) {
  if (AData.size() <= 2 || static_cast<unsigned char>(AData[0]) != BrowserReply)
    return {};
  // The length is stored low byte first: 2C 01 gives 44 + 256 = 300. Going through unsigned char
  // keeps bytes above 7F from turning negative.
  const qsizetype size =
      static_cast<unsigned char>(AData[1]) | (qsizetype(static_cast<unsigned char>(AData[2])) << 8);
  // A datagram shorter than its stated length is rejected whole; bytes beyond that length are
  // ignored.
  if (size == 0 || AData.size() < size + 3)
    return {};
  return DecodeWindows1250(AData.mid(3, size));
}

} // namespace

QStringList DefaultSqlServerBrowserTargets() {
  return {QStringLiteral("255.255.255.255"), QStringLiteral("127.0.0.1")};
}

QString DecodeWindows1250(const QByteArray& ABytes) {
  iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1250");
  // Without the converter the Latin-1 reading still keeps ASCII intact, including the semicolons
  // the parsers split on.
  if (cd == reinterpret_cast<iconv_t>(-1))
    return QString::fromLatin1(ABytes);
  // Every byte of the code page is one UTF-16 unit.
  std::vector<char16_t> out(size_t(ABytes.size()) + 1);
  char* in = const_cast<char*>(ABytes.constData());
  size_t inLeft = size_t(ABytes.size());
  char16_t* written = out.data();
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(written);
    size_t outLeft = (out.size() - size_t(written - out.data())) * sizeof(char16_t);
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    written = reinterpret_cast<char16_t*>(outPtr);
    // iconv stops at a byte it cannot convert, with in pointing at it. That byte becomes one
    // U+FFFD and the loop resumes behind it, so 41 81 42 gives "A", U+FFFD, "B". Each byte yields
    // one unit either way, so the buffer is large enough.
    if (rc == size_t(-1)) {
      if (errno != EILSEQ && errno != EINVAL)
        break;
      *written++ = u'\uFFFD';
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return QString::fromUtf16(out.data(), written - out.data());
}

// Appends to AList without clearing it or removing repeats. The result tells whether this reply
// added a name, not whether the list has any.
bool ParseSqlServerBrowserReply(const QByteArray& AData, QStringList& AList) {
  const QString text = ReplyText(AData);
  if (text.isEmpty())
    return false;
  bool added = false;
  for (const QString& record : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
    const QString name = RecordName(record.split(QLatin1Char(';')));
    if (!name.isEmpty()) {
      AList.append(name);
      added = true;
    }
  }
  return added;
}

void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs, const QStringList& ATargets, quint16 APort) {
  const TSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.Fd() < 0)
    throw ESqlServerBrowser(QStringLiteral("Nie można utworzyć gniazda UDP (błąd %1).").arg(errno));
  // The system refuses to send to a broadcast address unless this option is set.
  const int yes = 1;
  ::setsockopt(socket.Fd(), SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);

  int sent = 0;
  int lastError = 0;
  for (const QString& target : ATargets) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    // Only numeric IPv4 addresses are accepted, no host names. A bad target is noted and skipped,
    // so the others are still asked.
    if (::inet_pton(AF_INET, target.toLatin1().constData(), &address.sin_addr) != 1) {
      lastError = EINVAL;
      continue;
    }
    const ssize_t n = ::sendto(socket.Fd(), &BrowserRequest, 1, 0,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (n == 1)
      ++sent;
    else
      lastError = errno;
  }
  // One successful send is enough to go on. An empty target list also ends here, with error 0.
  if (sent == 0)
    throw ESqlServerBrowser(
        QStringLiteral("Nie można wysłać zapytania do SQL Server Browser (błąd %1).").arg(lastError));

  QStringList collected;
  std::vector<char> buffer(65535);
  QElapsedTimer stopwatch;
  stopwatch.start();
  // How many computers will answer is unknown, so the loop listens for the full time and does not
  // stop at the first reply.
  while (stopwatch.elapsed() < ATimeoutMs) {
    pollfd wait{socket.Fd(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, int(std::max<qint64>(0, ATimeoutMs - stopwatch.elapsed())));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      break;
    const ssize_t n = ::recv(socket.Fd(), buffer.data(), buffer.size(), 0);
    if (n <= 0)
      continue;
    ParseSqlServerBrowserReply(QByteArray(buffer.data(), qsizetype(n)), collected);
  }
  // Sorting covers only the names gathered in this call; what the caller already had in AList
  // stays in front, untouched.
  AList.append(SortedDistinctNames(collected));
}

// Gives the port, 0 when the instance is listed without a readable tcp value, or -1 when it is not
// listed.
int SqlServerInstancePort(const QByteArray& AData, const QString& AInstance) {
  for (const QString& record : ReplyText(AData).split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
    const QStringList items = record.split(QLatin1Char(';'));
    QString instance;
    int port = 0;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
      if (SameText(items[i], u"InstanceName"))
        instance = TrimText(items[i + 1]);
      else if (SameText(items[i], u"tcp"))
        port = TrimText(items[i + 1]).toInt();
    }
    if (!instance.isEmpty() && SameText(instance, TrimText(AInstance)))
      return port;
  }
  return -1;
}

QString SqlServerComputerName(const QString& AHost) {
  const QString host = TrimText(AHost);
  // These are SQL Server's own short forms for the local computer; the name resolver needs a real
  // host name.
  if (host == u"." || SameText(host, u"(local)"))
    return QStringLiteral("localhost");
  return host;
}

TSqlServerInstanceLookup LookUpSqlServerInstance(const QString& AHost, const QString& AInstance,
                                                 int ATimeoutMs, int& APort, quint16 ABrowserPort) {
  // Cleared first, so APort is nonzero only together with Found.
  APort = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(SqlServerComputerName(AHost).toUtf8().constData(),
                    QByteArray::number(ABrowserPort).constData(), &hints, &found) != 0 ||
      !found)
    return TSqlServerInstanceLookup::UnknownHost;
  // One socket for each address of the computer, connected to its Browser:
  // the system then passes on only what that address sends from that port.
  std::vector<std::unique_ptr<TSocket>> sockets;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
      continue;
    auto socket = std::make_unique<TSocket>(::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Connecting a UDP socket sends nothing, it only fixes the peer. An address that cannot be
    // connected is dropped and its socket closed here.
    if (socket->Fd() >= 0 && ::connect(socket->Fd(), a->ai_addr, a->ai_addrlen) == 0)
      sockets.push_back(std::move(socket));
  }
  ::freeaddrinfo(found);
  if (sockets.empty())
    return TSqlServerInstanceLookup::NoAnswer;
  // Holds bare descriptors that sockets still owns, so sockets must outlive the polling.
  std::vector<pollfd> waits;
  for (const auto& socket : sockets)
    waits.push_back(pollfd{socket->Fd(), POLLIN, 0});
  // UDP may lose the question or the answer: it is asked again meanwhile.
  constexpr int AskEveryMs = 500;
  bool answered = false;
  std::vector<char> buffer(65535);
  QElapsedTimer stopwatch;
  stopwatch.start();
  // Zero makes the first pass ask at once. With a timeout of 1200 ms the questions go out at about
  // 0, 500 and 1000 ms.
  qint64 nextAsk = 0;
  while (stopwatch.elapsed() < ATimeoutMs) {
    if (stopwatch.elapsed() >= nextAsk) {
      for (const auto& socket : sockets)
        ::send(socket->Fd(), &HostRequest, 1, MSG_NOSIGNAL);
      nextAsk = stopwatch.elapsed() + AskEveryMs;
    }
    // Sleeps until the next question is due or the time ends, whichever comes first.
    const qint64 until = std::min<qint64>(nextAsk, ATimeoutMs);
    const int ready =
        ::poll(waits.data(), nfds_t(waits.size()), int(std::max<qint64>(0, until - stopwatch.elapsed())));
    if (ready <= 0)
      continue;
    for (pollfd& wait : waits) {
      if (wait.revents == 0)
        continue;
      wait.revents = 0;
      // An address where nothing listens gives an error here, not an answer.
      const ssize_t n = ::recv(wait.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0)
        continue;
      const QByteArray reply(buffer.data(), qsizetype(n));
      if (ReplyText(reply).isEmpty())
        continue;
      answered = true;
      const int port = SqlServerInstancePort(reply, AInstance);
      // An instance listed without a TCP port gives 0 and does not count as found, so the search
      // may end in NotFound.
      if (port > 0) {
        APort = port;
        return TSqlServerInstanceLookup::Found;
      }
    }
    // A valid answer without a usable port ends the wait, but only after the other sockets ready
    // in this pass were read too.
    if (answered)
      break;
  }
  return answered ? TSqlServerInstanceLookup::NotFound : TSqlServerInstanceLookup::NoAnswer;
}
