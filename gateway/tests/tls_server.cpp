/*
 * Creates a throwaway certificate authority with one server certificate, and runs a blocking TLS
 * server on a loopback port with that certificate. One thread accepts connections, and each
 * connection gets its own thread that parses requests, records them, calls the handler and writes
 * the answer until either side ends the connection. The mutex guards the recorded requests, the
 * open sockets and the thread list, while atomics carry the stop flag and the handshake count.
 * Shutdown depends on order: raise the flag, wake every blocked call, join the acceptor, then join
 * the connection threads.
 */
#include "gateway/tests/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace gateway::testing {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test pki: ") + what);
}

std::string ToPem(X509* cert) {
  // The BIO keeps ownership of the memory that data points to, so the text is copied into a string
  // before the BIO is freed.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

std::string ToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // With no cipher and no passphrase the key is written as unencrypted PEM, which the server
  // constructor can read back without a password callback.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Some values are computed from this context: "hash" uses the subject's public key, and "keyid"
  // copies the issuer's subject key identifier. The key must therefore be set on the certificate
  // first, and the CA must have its identifier before the leaf refers to it.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // The certificate stores its own copy, so the extension is freed here; -1 appends it at the end.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate without an issuer. The caller owns it and must set the issuer
// and extensions before signing.
X509* NewCert(EVP_PKEY* key, const std::string& cn, long serial) {
  X509* cert = X509_new();
  // Version numbers are zero-based, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity begins an hour in the past, so a small clock difference doesn't make the certificate
  // "not yet valid"; it ends 3600 * 24 * 30 = 2592000 seconds from now, which is 30 days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

// Tops buf up to at least want bytes. It may already hold some of them, and a read can overshoot,
// so the caller cuts off what it needs and keeps the rest. Returns false if the peer closes or the
// read fails first.
bool ReadAll(SSL* ssl, std::string& buf, std::size_t want) {
  char tmp[16384];
  while (buf.size() < want) {
    int n = SSL_read(ssl, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteAll(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    // SSL_write takes an int length, so each call is capped at 1 MiB: a 1.5 MiB answer goes out as
    // 1048576 bytes and then 524288.
    int n =
        SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool IEquals(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal would otherwise read past the end of
  // a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

TestPki TestPki::Make(const std::string& ca_name) {
  TestPki pki;
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* leaf_key = EVP_EC_gen("P-256");
  Check(ca_key && leaf_key, "key generation");

  X509* ca = NewCert(ca_key, ca_name, 1);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  AddExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  AddExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExt(ca, ca, NID_subject_key_identifier, "hash");
  // Signing comes after the last extension because the signature covers them all. X509_sign
  // returns the signature length, hence the test for more than 0.
  Check(X509_sign(ca, ca_key, EVP_sha256()) > 0, "sign ca");

  X509* leaf = NewCert(leaf_key, "localhost", 2);
  X509_set_issuer_name(leaf, X509_get_subject_name(ca));
  AddExt(leaf, ca, NID_basic_constraints, "CA:FALSE");
  AddExt(leaf, ca, NID_key_usage, "digitalSignature,keyEncipherment");
  AddExt(leaf, ca, NID_ext_key_usage, "serverAuth");
  // Clients check the host against these names. origin() uses the address form, so the IP entry is
  // the one that matters there.
  AddExt(leaf, ca, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  AddExt(leaf, ca, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(leaf, ca_key, EVP_sha256()) > 0, "sign leaf");

  pki.ca_pem = ToPem(ca);
  pki.cert_pem = ToPem(leaf);
  pki.key_pem = ToPem(leaf_key);
  X509_free(ca);
  X509_free(leaf);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(leaf_key);
  return pki;
}

// The pointer refers into headers and is valid only while this request lives unchanged; null means
// no such header.
const std::string* RawRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (IEquals(n, name)) return &v;
  }
  return nullptr;
}

std::vector<std::string> RawRequest::HeaderNames() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.first);
  return names;
}

TlsServer::TlsServer(const TestPki& pki, Handler handler) : handler_(std::move(handler)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client may hang up while we write
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  Check(ctx != nullptr, "ssl ctx");
  // No session tickets or cache: every new connection is a full handshake,
  // so handshakes() counts connections.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  // SSL_OP_NO_TICKET alone still lets TLS 1.3 send stateful tickets, so their number is set to
  // zero too.
  SSL_CTX_set_num_tickets(ctx, 0);
  BIO* cb = BIO_new_mem_buf(pki.cert_pem.data(), static_cast<int>(pki.cert_pem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO_free(cb);
  BIO* kb = BIO_new_mem_buf(pki.key_pem.data(), static_cast<int>(pki.key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  Check(cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx, key) == 1,
        "server certificate");
  // The context holds its own references to both objects, so the local ones can be released.
  X509_free(cert);
  EVP_PKEY_free(key);
  ctx_ = ctx;

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below; parallel test
  // runs don't collide.
  addr.sin_port = 0;
  Check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind");
  Check(::listen(listen_fd_, 512) == 0, "listen");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since the loop uses ctx_ and listen_fd_ as soon as it runs.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TlsServer::~TlsServer() {
  // Set before mu_ is taken: AcceptLoop then either sees the flag and closes its new socket, or
  // has already listed it for the shutdown below. Taking the lock before notifying also keeps a
  // SleepFor that has just checked the flag from missing the wake-up.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  {
    std::lock_guard lock(mu_);
    // Only shut down, not closed: this wakes a blocked read, while the descriptor still belongs to
    // its Serve thread.
    for (int fd : conn_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  cv_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // Joined outside the lock, because each Serve takes mu_ before it ends and would deadlock. The
    // acceptor is already joined, so no thread can be added.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<RawRequest> TlsServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool TlsServer::SleepFor(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // True means the full time passed, false that the server is stopping.
  return !cv_.wait_for(lock, d, [this] { return stopping_.load(); });
}

void TlsServer::AcceptLoop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    conn_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TlsServer::Serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    ++handshakes_;
    std::string buf;
    char tmp[16384];
    while (!stopping_) {
      std::size_t end;
      // The buffer is searched before reading, since the previous read may already have brought in
      // the next request.
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        int n = SSL_read(ssl, tmp, sizeof tmp);
        if (n <= 0) goto done;
        buf.append(tmp, static_cast<std::size_t>(n));
      }
      RawRequest req;
      {
        std::string_view head(buf.data(), end);
        std::size_t line_end = head.find("\r\n");
        std::string_view first = head.substr(0, line_end);
        std::size_t s1 = first.find(' ');
        std::size_t s2 = first.rfind(' ');
        req.method = std::string(first.substr(0, s1));
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4, "/a".
        req.target = std::string(first.substr(s1 + 1, s2 - s1 - 1));
        std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
          std::size_t e = head.find("\r\n", pos);
          if (e == std::string_view::npos) e = head.size();
          std::string_view line = head.substr(pos, e - pos);
          std::size_t colon = line.find(':');
          std::string_view value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
          req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
          pos = e + 2;
        }
      }
      buf.erase(0, end + 4);
      std::size_t length = 0;
      if (const std::string* cl = req.Header("Content-Length")) length = std::stoul(*cl);
      if (!ReadAll(ssl, buf, length)) goto done;
      req.body = buf.substr(0, length);
      buf.erase(0, length);
      {
        std::lock_guard lock(mu_);
        // Recorded before the handler runs, so a request shows up even if its answer is delayed or
        // never sent. The lock is released first, which lets a handler call requests().
        requests_.push_back(req);
      }

      RawResponse resp = handler_(req);
      if (resp.delay.count() > 0 && !SleepFor(resp.delay)) goto done;
      std::string out =
          "HTTP/1.1 " + std::to_string(resp.status) + " " + Reason(resp.status) + "\r\n";
      for (const auto& [n, v] : resp.headers) out += n + ": " + v + "\r\n";
      out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
      if (resp.close) out += "Connection: close\r\n";
      out += "\r\n";
      if (resp.body_delay.count() > 0) {
        if (!WriteAll(ssl, out) || !SleepFor(resp.body_delay)) goto done;
        // The headers have already gone out, so they are cleared to keep them from being sent
        // twice.
        out.clear();
      }
      out += resp.body;
      if (!WriteAll(ssl, out) || resp.close) goto done;
    }
  }
done:
  SSL_shutdown(ssl);
  SSL_free(ssl);
  {
    std::lock_guard lock(mu_);
    // Removed from the list before closing, so the destructor can't shut down a descriptor number
    // that has since been reused.
    conn_fds_.erase(std::remove(conn_fds_.begin(), conn_fds_.end(), fd), conn_fds_.end());
  }
  ::close(fd);
}

}  // namespace gateway::testing
