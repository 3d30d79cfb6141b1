// A small HTTPS/1.1 server on 127.0.0.1 for tests and benchmarks, built on
// OpenSSL directly so that requests are seen byte for byte (header order and
// letter case included), plus a per-run certificate authority.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gateway::testing {

// A fresh CA and a server certificate for 127.0.0.1 and localhost.
struct TestPki {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;

  static TestPki Make(const std::string& ca_name = "Test CA");
};

struct RawRequest {
  std::string method;
  std::string target;  // as sent: path and query
  // Header lines in the order received, names as written.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string Path() const { return target.substr(0, target.find('?')); }
  // First header with this name, compared without regard to letter case.
  const std::string* Header(std::string_view name) const;
  std::vector<std::string> HeaderNames() const;
};

struct RawResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
  std::string body;
  std::chrono::milliseconds delay{0};       // before anything is sent
  std::chrono::milliseconds body_delay{0};  // after the headers, before the body
  bool close = false;                       // close the connection afterwards
};

class TlsServer {
 public:
  using Handler = std::function<RawResponse(const RawRequest&)>;

  TlsServer(const TestPki& pki, Handler handler);
  ~TlsServer();

  int port() const { return port_; }
  // "https://127.0.0.1:<port>"
  std::string origin() const;
  int handshakes() const { return handshakes_.load(); }
  std::vector<RawRequest> requests() const;

  // Waits (server side) until `stopping` or the timeout; used for delays so
  // that a stopping server does not wait out a long delay.
  bool SleepFor(std::chrono::milliseconds d);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX*
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> handshakes_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RawRequest> requests_;
  std::vector<int> conn_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace gateway::testing
