/*
 * Each HTTPS path plays one outcome of a download, from a whole file to a stall, a body cut short
 * or a stream without end. The constructor registers the answers, binds both ports and only then
 * starts one listening thread per server. Tests build addresses with Url, can trust the server
 * through Identity.Pem and can see in PlainRequests whether a redirect was followed. The handlers
 * that wait or repeat watch Stop, which the destructor sets first.
 */
#pragma once
// Loopback servers for the installer's download: HTTPS with a self-signed
// certificate made here, and a plain one that a redirect may point at.

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// A self-signed certificate for 127.0.0.1.
struct TLoopbackIdentity {
  TLoopbackIdentity() {
    Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    Cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows the extensions
    // below.
    X509_set_version(Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
    // Offsets are seconds from now: valid from an hour ago until a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(Cert), 86400);
    X509_set_pubkey(Cert, Key);
    X509_NAME* name = X509_get_subject_name(Cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("loopback"),
                               -1, -1, 0);
    // Issuer equal to subject marks it as self-signed. The call copies the name, so the CN entry
    // has to be added before it.
    X509_set_issuer_name(Cert, name);
    // CA:TRUE lets the certificate act as its own trust anchor; the IP entry is what a client's
    // host check matches, as the CN is not the address.
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
      X509V3_CTX ctx;
      X509V3_set_ctx_nodb(&ctx);
      X509V3_set_ctx(&ctx, Cert, Cert, nullptr, nullptr, 0);
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      // The certificate takes a copy, so the extension is freed here; -1 appends it at the end.
      X509_add_ext(Cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // The signature covers the fields and extensions, so a change made after this line would
    // invalidate it.
    X509_sign(Cert, Key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, Cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // A deep copy: data points into the BIO's memory, which the next line frees.
    Pem = QByteArray(data, static_cast<qsizetype>(size));
    BIO_free(bio);
  }
  ~TLoopbackIdentity() {
    X509_free(Cert);
    EVP_PKEY_free(Key);
  }
  EVP_PKEY* Key = nullptr;
  X509* Cert = nullptr;
  QByteArray Pem;
};

// An HTTPS server on 127.0.0.1 with the download's answers, and a plain one
// that a redirect may point at.
class TInstallerServers {
public:
  TInstallerServers() : Https(Identity.Cert, Identity.Key) {
    Https.Get("/installer", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    Https.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no", "text/plain");
    });
    Https.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      // PlainPort is read when the request arrives; at registration it is still 0.
      res.set_redirect("http://127.0.0.1:" + std::to_string(PlainPort) + "/installer");
    });
    Https.Get("/stalled", [this](const httplib::Request&, httplib::Response& res) {
      // Announces 1000000 bytes, sends 2000, then stays silent for up to 200 x 50 ms = 10 s.
      // Checking Stop at each step keeps the destructor from waiting that long.
      res.set_content_provider(1000000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0)
                                   sink.write(std::string(2000, 'x').data(), 2000);
                                 for (int i = 0; i < 200 && !Stop; ++i)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                 return false;
                               });
    });
    Https.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      // The client gets 1000 of the 5000 announced bytes; returning false ends the transfer there.
      res.set_content_provider(5000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write(std::string(1000, 'x').data(), 1000);
        return false;
      });
    });
    // Far more than an installer: announced, or sent without a length.
    Https.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 * 1024 * 1024, 'x'), "application/octet-stream");
    });
    Https.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        // The provider is called again until it returns false, so the stream ends when Stop is set
        // or a write to the client fails.
        return !Stop && sink.write(std::string(65536, 'x').data(), 65536);
      });
    });
    // Enough to pass the low-speed rule, never enough to end.
    Https.Get("/dribble", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        // 2048 bytes each 100 ms is at most about 20 KB a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return !Stop && sink.write(std::string(2048, 'x').data(), 2048);
      });
    });
    Plain.Get("/installer", [this](const httplib::Request&, httplib::Response& res) {
      ++PlainRequests;
      res.set_content("plain", "text/plain");
    });
    // Binding before the threads start means both ports are known when the constructor returns.
    HttpsPort = Https.bind_to_any_port("127.0.0.1");
    PlainPort = Plain.bind_to_any_port("127.0.0.1");
    FHttpsThread = std::thread([this] { Https.listen_after_bind(); });
    FPlainThread = std::thread([this] { Plain.listen_after_bind(); });
  }
  ~TInstallerServers() {
    // Set before the joins, since a handler still looping would hold up its server's thread.
    Stop = true;
    Https.stop();
    Plain.stop();
    FHttpsThread.join();
    FPlainThread.join();
  }
  // The path brings its own slash: port 40001 and "/short" end in ":40001/short".
  QString Url(const char* path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(HttpsPort).arg(QLatin1String(path));
  }

  // Must stay declared before Https: members are built in that order, and Https takes its
  // certificate and key.
  TLoopbackIdentity Identity;
  httplib::SSLServer Https;
  httplib::Server Plain;
  int HttpsPort = 0;
  int PlainPort = 0;
  std::atomic<int> PlainRequests{0};
  std::atomic<bool> Stop{false};

private:
  std::thread FHttpsThread;
  std::thread FPlainThread;
};
