// A local HTTPS site for the update tests: cpp-httplib over TLS with a
// certificate from a CA made for this test run only.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace update::testing {

// A scratch folder removed with everything in it at the end of its scope.
class ScratchDir {
 public:
  // mkdtemp writes the chosen suffix over the XXXXXX in place, so the template must be a mutable
  // string and holds the real path afterwards. The constructor throws when no folder could be
  // made, so a finished object has a folder of its own to remove.
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kr-upd-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchDir() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Two copies would share one folder, and the first to go would delete it under the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads bytes unchanged. A file that cannot be opened gives an empty string, the same as an empty
// file.
inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A CA and a "localhost" server certificate, made once per test process.
struct TestCerts {
  std::filesystem::path ca, cert, key;
  std::string ca_pem;
};

// Both statics live until the process ends. dir comes first because the lambda writes into it. If
// the lambda throws, certs stays unset and the next call tries again.
inline const TestCerts& Certs() {
  static ScratchDir dir;
  static const TestCerts certs = [] {
    TestCerts c;
    const auto d = dir.path();
    c.ca = d / "ca.pem";
    c.cert = d / "server.pem";
    c.key = d / "server.key";
    WriteFile(d / "server.ext",
              "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n");
    const std::string q = "'" + d.string() + "'";
    const std::string cmd =
        "cd " + q +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Update Test CA'"
        " -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign'"
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        " -keyout server.key -out server.csr -subj '/CN=localhost'"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 2 -extfile server.ext";
    // The commands are chained with &&, so a failure in one skips the rest and shows up here as a
    // non-zero status.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("could not make the test certificates");
    }
    c.ca_pem = ReadFile(c.ca);
    return c;
  }();
  return certs;
}

// The server runs from Start() until the object goes away. Set the routes
// on server() before Start().
class TestSite {
 public:
  TestSite() : server_(Certs().cert.c_str(), Certs().key.c_str()) {
    // Runs before route matching, so requests without a route are counted too. Returning Unhandled
    // passes the request on to the routes.
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~TestSite() {
    // stop() makes the listening call return, which lets join() finish. Destroying a thread that
    // is still joinable would terminate the process; without Start() there is nothing to join.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  httplib::SSLServer& server() { return server_; }

  void Start() {
    // Binding before the thread starts means the port is known here and a failure can be thrown to
    // the test. The wait further down returns once the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test site");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  int port() const { return port_; }
  // The host is a name in the certificate's subjectAltName, so host checks pass. The port is 0
  // until Start() has bound one.
  std::string base() const { return "https://localhost:" + std::to_string(port_); }
  int requests() const { return requests_.load(); }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because server threads add to it while the test thread reads it.
  std::atomic<int> requests_{0};
};

}  // namespace update::testing
