// The register transport over TLS against a loopback HTTPS server whose
// self-signed certificate is made here: refused while nobody trusts it,
// accepted once the transport trusts it, refused again for another host name.

#include "uBdo.h"
#include "uBdoTransport.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace WASTRIX_TEST_UNIT {

namespace {

// Turns a C release function into a deleter for unique_ptr. The function is a template argument,
// so the deleter holds no data and a null pointer is never passed to it.
template <typename T, void (*Free)(T*)> struct TFree {
  void operator()(T* p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TContext = std::unique_ptr<SSL_CTX, TFree<SSL_CTX, SSL_CTX_free>>;

// Adds one extension, written in OpenSSL's configuration syntax. This is a separate void function
// because ASSERT_NE cannot be used in a constructor.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate, as it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr);
  // Position -1 appends. The certificate takes its own copy, so the extension is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed certificate for the given subject alternative names.
struct TSelfSigned {
  explicit TSelfSigned(const char* names) {
    Key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Cert.reset(X509_new());
    X509* cert = Cert.get();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until a day from now, so the start of validity is already past when
    // the test connects.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, Key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Wastrix test"), -1, -1, 0);
    // Issuer equal to subject makes the certificate its own root.
    X509_set_issuer_name(cert, name);
    // Marked as an authority because the tests hand this same certificate to the transport as a
    // trusted root.
    AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, NID_subject_alt_name, names);
    // Signing comes last, since the signature covers the names, dates, key and extensions set
    // above.
    X509_sign(cert, Key.get(), EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // The pointer leads into the memory of the BIO, so the bytes are copied to Pem before the BIO
    // is freed.
    const long size = BIO_get_mem_data(bio, &data);
    Pem = QByteArray(data, static_cast<qsizetype>(size));
    BIO_free(bio);
  }
  TKey Key;
  TCert Cert;
  QByteArray Pem;
};

// Answers every request on 127.0.0.1 with 200 and "{}" over TLS.
class THttpsServer {
public:
  // The context takes its own references to the certificate and key. The thread starts last, once
  // the socket listens and the port is known.
  explicit THttpsServer(const TSelfSigned& identity) : FContext(SSL_CTX_new(TLS_server_method())) {
    SSL_CTX_use_certificate(FContext.get(), identity.Cert.get());
    SSL_CTX_use_PrivateKey(FContext.get(), identity.Key.get());
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays zero, so the system picks a free one; getsockname then reads it back for
    // Url().
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(FListener, 8);
    socklen_t length = sizeof address;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~THttpsServer() {
    // The loop sees the flag after its current wait or client, and joining before the close keeps
    // the thread from polling a closed descriptor.
    FStop = true;
    FThread.join();
    ::close(FListener);
  }
  QString Url() const { return QStringLiteral("https://127.0.0.1:%1/api/test").arg(FPort); }
  int Served() const { return FServed; }

private:
  // Serves clients one after another on the server's thread until told to stop.
  void Serve() {
    // A client that gives up on the certificate closes first: writing to it
    // must fail, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only, so the rest of the test process keeps its handling of
    // the signal.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!FStop) {
      pollfd wait{FListener, POLLIN, 0};
      // The wait ends after 50 ms at most, so an idle server still notices FStop.
      if (::poll(&wait, 1, 50) <= 0)
        continue;
      const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      SSL* ssl = SSL_new(FContext.get());
      SSL_set_fd(ssl, client);
      // A client that refuses the certificate does not complete the handshake, so it gets no
      // answer and is not counted in FServed.
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[1024];
        // The blank line ends the headers. A GET has no body, so nothing more needs to be read,
        // but the headers may arrive in several pieces.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const int got = SSL_read(ssl, buffer, sizeof buffer);
          if (got <= 0)
            break;
          request.append(buffer, static_cast<size_t>(got));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 2\r\nConnection: close\r\n\r\n{}";
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
        ++FServed;
      }
      // OpenSSL keeps an error queue for each thread; a failed handshake must not leave entries
      // for the next client.
      ERR_clear_error();
      SSL_free(ssl);
      ::close(client);
    }
  }

  TContext FContext;
  int FListener = -1;
  quint16 FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FServed{0};
  std::thread FThread;
};

TBdoHttpRequest Get(const QString& url) {
  TBdoHttpRequest request;
  request.Method = bhmGet;
  request.Url = url;
  return request;
}

} // namespace

TEST(BdoTransportTls, ACertificateNobodyTrustsIsRefusedAndATrustedOneServes) {
  // The URL uses the numeric address, so the certificate must name it as an IP entry; a DNS entry
  // alone would not match.
  const TSelfSigned identity("IP:127.0.0.1,DNS:localhost");
  THttpsServer server(identity);

  TBdoHttpTransport system;
  EXPECT_THROW(system.Execute(Get(server.Url())), EBdoConnectionError);
  // The refusal came during the handshake: no request was answered.
  EXPECT_EQ(server.Served(), 0);

  TBdoHttpTransport trusting;
  // Trust is set on this transport object, from the same certificate the server presents.
  trusting.SetTrustedCertificates(identity.Pem);
  const TBdoHttpResponse response = trusting.Execute(Get(server.Url()));
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.Body, u"{}");
  EXPECT_EQ(server.Served(), 1);
}

TEST(BdoTransportTls, ATrustedCertificateOfAnotherHostIsRefused) {
  const TSelfSigned identity("DNS:bdo.example.invalid");
  THttpsServer server(identity);
  TBdoHttpTransport trusting;
  trusting.SetTrustedCertificates(identity.Pem);
  EXPECT_THROW(trusting.Execute(Get(server.Url())), EBdoConnectionError);
}

} // namespace WASTRIX_TEST_UNIT
