// Shared fixture for the pipeline and upload tests: a per-run CA, an HTTPS
// test server that seals its answers, and a client that trusts the CA.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gateway/api.h"
#include "gateway/envelope.h"
#include "gateway/http_client.h"
#include "gateway/tests/tls_server.h"

namespace gateway::testing {

inline EnvelopeKey TestKey() { return *EnvelopeKey::FromText("TestKey0123456789abcdefghijklmno"); }

// The one CA of this test run (key generation is not free).
inline const TestPki& RunPki() {
  static const TestPki pki = TestPki::Make("Per-run Test CA");
  return pki;
}

// An answer sealed for the request it answers.
inline RawResponse SealedAnswer(const RawRequest& req, int status, const Json& payload,
                                const Clock& clock = {}) {
  auto sealed = seal(TestKey(), req.method, req.Path(), payload, clock);
  RawResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::get<Json>(sealed).dump();
  return r;
}

inline RawResponse PlainAnswer(int status, std::string body) {
  RawResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// Opens a sealed request body as the backend would.
inline std::optional<Json> OpenRequest(const RawRequest& req) {
  Json env = Json::parse(req.body, nullptr, false);
  if (env.is_discarded()) return std::nullopt;
  return open(TestKey(), req.method, req.Path(), env);
}

class BackendTest : public ::testing::Test {
 protected:
  // Starts the server with `handler` and a client trusting the run's CA.
  void Serve(TlsServer::Handler handler,
             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    client_.reset();
    server_ = std::make_unique<TlsServer>(RunPki(), std::move(handler));
    HttpClientOptions opts;
    opts.timeout = timeout;
    opts.ca_pem = RunPki().ca_pem;
    client_ = std::make_unique<HttpClient>(opts);
    backend_ = Backend{server_->origin() + "/api/v1", TestKey(), {}};
  }

  CallResult Call(CallRequest req) { return call_and_wait(*client_, backend_, std::move(req)); }

  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  std::unique_ptr<TlsServer> server_;
  std::unique_ptr<HttpClient> client_;
  Backend backend_;
};

inline std::string ErrorOf(const CallResult& r) {
  auto* e = std::get_if<std::string>(&r);
  return e ? *e : "<success: " + std::get<Json>(r).dump() + ">";
}

inline Json ValueOf(const CallResult& r) {
  auto* v = std::get_if<Json>(&r);
  EXPECT_NE(v, nullptr) << std::get<std::string>(r);
  return v ? *v : Json();
}

}  // namespace gateway::testing
