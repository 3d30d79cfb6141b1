// The backend service: HTTPS on a loopback port, the sealed API under
// /api/v1 and the signed upload storage under /storage.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/core/api.h"
#include "backend/core/crypto.h"
#include "backend/core/db.h"
#include "gateway/envelope.h"

namespace httplib {
class SSLServer;
}

namespace backend {

struct ServiceOptions {
  std::string db_path;
  std::string envelope_key;   // 32 ASCII letters or digits, shared with the client
  std::string cert_file;      // PEM certificate chain
  std::string cert_key_file;  // PEM private key
  std::string data_dir;       // uploaded pictures
  std::string host = "127.0.0.1";
  int port = 18443;                       // 0: any free port
  std::string public_host = "localhost";  // host name in upload addresses
  // cpp-httplib keeps one worker thread per open connection for as long as
  // the connection is kept alive, so the pool must cover the concurrent
  // clients expected; idle workers cost only their stacks.
  size_t threads = 256;

  uint32_t hash_iterations = kDefaultHashIterations;
  int64_t session_ttl = 7 * 24 * 3600;
  int login_failure_limit = 5;
  int64_t login_failure_window = 15 * 60;
  int pin_failure_limit = 5;
  int64_t pin_failure_window = 15 * 60;
  int64_t upload_ttl = 300;
  int64_t upload_max_bytes = 10 * 1024 * 1024;
  size_t api_body_max_bytes = 256 * 1024;
  // Claim feed: an employee may claim this many pool loads at a time, once
  // per pace.
  int64_t claim_pace = 30 * 60;
  int claim_batch = 3;
  // Workbench: to-dos listed per lane by GET /me/todos; its counts cover
  // every to-do.
  size_t todo_list_limit = 20;
  // Started with --demo: shipper lookups decide themselves after a while.
  bool demo = false;

  // Seconds since 1970; empty means the system clock. Tests inject their own.
  std::function<int64_t()> clock;
};

// Remembers the nonces of accepted request envelopes for as long as their
// timestamps are inside the freshness window, so that none is accepted
// twice.
class ReplayGuard {
 public:
  // True when the nonce is new (it is then remembered); false for a replay.
  bool Accept(const std::array<unsigned char, gateway::kNonceSize>& nonce, uint32_t timestamp,
              int64_t now);
  size_t Size();

 private:
  std::mutex mutex_;
  std::map<std::string, int64_t> seen_;  // nonce -> forget after
  int64_t next_prune_ = 0;
};

class Service {
 public:
  // Opens and migrates the database and loads the certificate; throws
  // std::runtime_error with the reason when something is unusable.
  explicit Service(ServiceOptions options);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service();

  // Binds the listening socket; answers the port.
  int Bind();
  // Serves until Stop(); call after Bind().
  bool Run();
  // Safe from any thread, also before Run().
  void Stop();

  int64_t Now() const;
  Database& Db() { return db_; }
  const ServiceOptions& Options() const { return options_; }
  int Port() const { return port_; }
  // "https://<public host>:<port>", the origin of upload addresses.
  std::string PublicOrigin() const;
  // Secret of the upload signatures, random per process.
  const std::string& UploadSecret() const { return upload_secret_; }
  // A hash to verify against when the account does not exist, so that an
  // unknown name costs as much time as a wrong password.
  const std::string& DummyHash() const { return dummy_hash_; }

 private:
  void Routes();

  ServiceOptions options_;
  gateway::EnvelopeKey key_;
  Database db_;
  Router router_;
  ReplayGuard replay_;
  std::string upload_secret_;
  std::string dummy_hash_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::atomic<int> port_{0};
  std::atomic<bool> stop_requested_{false};
};

// Storage of a signed upload (the PUT of the upload flow). Answers the HTTP
// status: 201 stored, 400 bad key or body, 403 bad or expired signature,
// 409 already stored, 413 too large.
int StoreUpload(Service& service, const std::string& key, const std::string& expires,
                const std::string& signature, const std::string& content_type,
                const std::string& body);

}  // namespace backend
