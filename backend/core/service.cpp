/*
 * Serves a sealed JSON API and signed upload storage over HTTPS. The constructor prepares the key,
 * database, certificate and routes; after that Bind() must come before Run(), and Stop() ends
 * serving. One handler takes every API request: it opens the envelope of a non-GET body, refuses
 * repeated nonces, checks the device id, lets the router pick a handler, and seals the result or
 * the error. Storage uploads bypass the envelope and pass their expiry and signature to
 * StoreUpload.
 */
#include "backend/core/service.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "backend/attendance/attendance.h"
#include "backend/drivers/drivers.h"
#include "backend/lookup/lookup.h"
#include "backend/team/team.h"
#include "backend/workbench/workbench.h"

namespace backend {

namespace {

constexpr std::string_view kApiPrefix = "/api/v1";

// The scheme is compared without regard to case, so "Bearer abc" and "BEARER abc" both give "abc".
// A missing header, another scheme or a scheme with nothing after it gives an empty string, not an
// error.
std::string BearerToken(const httplib::Request& req) {
  std::string value = req.get_header_value("authorization");
  constexpr std::string_view kScheme = "bearer ";
  if (value.size() <= kScheme.size()) return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return {};
  }
  return value.substr(kScheme.size());
}

// True when the envelope is well formed but stamped outside the freshness
// window; lets the answer tell a wrong computer clock from a forgery.
bool IsStale(const Json& envelope, uint32_t now) {
  if (!envelope.is_object()) return false;
  auto d = envelope.find("d");
  if (d == envelope.end() || !d->is_string()) return false;
  auto bytes = gateway::base64_decode(d->get_ref<const std::string&>());
  if (!bytes || bytes->size() < gateway::kMinEnvelopeSize) return false;
  uint32_t ts = 0;
  // Bytes 3 to 6 are read most significant first: 00 00 01 02 becomes 258.
  for (int i = 3; i < 7; ++i) ts = (ts << 8) | static_cast<unsigned char>((*bytes)[i]);
  // Subtracts the smaller from the larger because both are unsigned: 100 - 160 would wrap to a
  // huge number instead of giving 60.
  uint32_t diff = ts > now ? ts - now : now - ts;
  return diff > gateway::kFreshnessWindow;
}

}  // namespace

// Lookup and insertion share one lock, so of two identical requests arriving together only one
// gets true.
bool ReplayGuard::Accept(const std::array<unsigned char, gateway::kNonceSize>& nonce,
                         uint32_t timestamp, int64_t now) {
  std::lock_guard lock(mutex_);
  // Pruning walks the whole map, so it runs at most once in ten seconds instead of on each
  // request.
  if (now >= next_prune_) {
    for (auto it = seen_.begin(); it != seen_.end();) {
      it = it->second < now ? seen_.erase(it) : std::next(it);
    }
    next_prune_ = now + 10;
  }
  std::string id(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  // An envelope stays acceptable until its timestamp is more than the window
  // behind the clock; keep its nonce a little longer than that.
  int64_t forget_after = std::max<int64_t>(now, timestamp) + gateway::kFreshnessWindow + 1;
  // emplace leaves an existing entry untouched and reports false, which is the replay answer.
  return seen_.emplace(std::move(id), forget_after).second;
}

size_t ReplayGuard::Size() {
  std::lock_guard lock(mutex_);
  return seen_.size();
}

// Members are initialized in the order the class declares them: options_ must stay first because
// key_, db_ and dummy_hash_ read it.
Service::Service(ServiceOptions options)
    : options_(std::move(options)),
      key_([&] {
        auto key = gateway::EnvelopeKey::FromText(options_.envelope_key);
        if (!key) throw std::runtime_error("the envelope key must be 32 ASCII letters or digits");
        return *key;
      }()),
      db_(options_.db_path),
      upload_secret_(RandomBytes(32)),
      dummy_hash_(HashSecret("", options_.hash_iterations)) {
  std::error_code ec;
  std::filesystem::create_directories(options_.data_dir, ec);
  if (ec) throw std::runtime_error("cannot create the data folder " + options_.data_dir);
  server_ = std::make_unique<httplib::SSLServer>(options_.cert_file.c_str(),
                                                 options_.cert_key_file.c_str());
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot load the certificate " + options_.cert_file + " and key " +
                             options_.cert_key_file);
  }
  RegisterAuthRoutes(router_);
  RegisterMeRoutes(router_);
  RegisterUploadRoutes(router_);
  RegisterOrderRoutes(router_);
  RegisterCallRoutes(router_);
  RegisterContactRoutes(router_);
  RegisterLeadRoutes(router_);
  RegisterMessageRoutes(router_);
  RegisterWorkbenchRoutes(router_);
  RegisterDriverRoutes(router_);
  RegisterTeamRoutes(router_);
  RegisterLookupRoutes(router_);
  RegisterMemoRoutes(router_);
  RegisterAttendanceRoutes(router_);
  // Dereferences server_, so it must follow the creation of the server above.
  Routes();
}

Service::~Service() { Stop(); }

int64_t Service::Now() const {
  if (options_.clock) return options_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Useful only after Bind(), since port_ is 0 until then.
std::string Service::PublicOrigin() const {
  return "https://" + options_.public_host + ":" + std::to_string(port_.load());
}

int Service::Bind() {
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.host);
    if (port < 0) throw std::runtime_error("cannot bind " + options_.host);
  } else if (!server_->bind_to_port(options_.host, port)) {
    throw std::runtime_error("cannot bind " + options_.host + ":" + std::to_string(port));
  }
  // Stored only after a successful bind; with option 0 this is the port the system picked.
  port_ = port;
  return port;
}

bool Service::Run() {
  // A Stop() that came earlier is remembered here, so Run() returns at once. Nothing resets the
  // flag, so a stopped service cannot be run again.
  if (stop_requested_) return true;
  return server_->listen_after_bind();
}

void Service::Stop() {
  stop_requested_ = true;
  if (server_) server_->stop();
}

void Service::Routes() {
  auto& svr = *server_;
  // Zero would leave no worker to serve connections, so it becomes one. The server takes ownership
  // of the pool returned below.
  size_t threads = options_.threads == 0 ? 1 : options_.threads;
  svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Headers and body leave in separate writes; with Nagle's algorithm the
  // body would wait for the client's delayed ACK (about 40 ms per answer).
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100);
  svr.set_keep_alive_timeout(5);
  svr.set_read_timeout(10);
  svr.set_write_timeout(10);
  // This limit covers both uses of the server, so it follows the larger one: 10 MiB plus 64 KiB is
  // 10,551,296 bytes by default. API bodies meet their own smaller limit in the handler.
  svr.set_payload_max_length(static_cast<size_t>(options_.upload_max_bytes) + 64 * 1024);

  auto api = [this](const httplib::Request& hreq, httplib::Response& hres) {
    const int64_t now = Now();
    const std::string& api_path = hreq.path;
    // The route pattern guarantees the prefix, so substr stays in range: "/api/v1/orders" gives
    // "/orders", and a bare "/api/v1" gives an empty path that becomes "/" below.
    ApiRequest req(*this, hreq.method, api_path.substr(kApiPrefix.size()));
    req.now = now;
    int status = 200;
    Json answer;
    try {
      if (req.path.empty()) req.path = "/";
      for (const auto& [k, v] : hreq.params) req.query.emplace(k, v);
      req.device_id = hreq.get_header_value("x-device-id");
      req.client = hreq.get_header_value("x-client");
      req.token = BearerToken(hreq);

      if (req.method != "GET") {
        if (hreq.body.size() > options_.api_body_max_bytes) {
          throw ApiError(413, "请求内容过大");
        }
        Json envelope = Json::parse(hreq.body, nullptr, false);
        if (envelope.is_discarded()) throw ApiError(400, "请求格式不正确");
        auto opened = gateway::open_detailed(key_, req.method, api_path, envelope, options_.clock);
        if (!opened) {
          // Reached only after opening failed, so the timestamp read here is unverified; it
          // chooses the wording of the 400 and nothing else.
          if (IsStale(envelope, gateway::now_secs(options_.clock))) {
            throw ApiError(400, "请求已过期，请检查电脑时间");
          }
          throw ApiError(400, "请求未加密或无法验证");
        }
        // Comes after opening, so only envelopes that opened use up memory in the guard. A request
        // refused further down has already spent its nonce and needs a new envelope to be retried.
        if (!replay_.Accept(opened->nonce, opened->timestamp, now)) {
          throw ApiError(400, "重复的请求已拒绝");
        }
        if (opened->payload.is_null()) opened->payload = Json::object();
        if (!opened->payload.is_object()) throw ApiError(400, std::string(msg::kBadRequest));
        req.body = std::move(opened->payload);
      }
      if (req.device_id.empty() || req.device_id.size() > 200) {
        throw ApiError(400, "缺少设备标识");
      }

      const Router::Handler* handler = nullptr;
      // Both failing cases throw, so handler is dereferenced only after a match.
      switch (router_.Find(req.method, req.path, &handler, req.params)) {
        case Router::Match::kNone:
          throw ApiError(404, "接口不存在");
        case Router::Match::kWrongMethod:
          throw ApiError(405, "请求方法不支持");
        case Router::Match::kFound:
          break;
      }
      Json payload = (*handler)(req);
      answer = Json::object();
      answer["ok"] = true;
      // Fields are merged beside "ok", and a handler cannot override it: {"id":7,"ok":false} is
      // sent as {"ok":true,"id":7}. A payload that is no object is dropped.
      if (payload.is_object()) {
        for (auto& [k, v] : payload.items()) {
          if (k != "ok") answer[k] = v;
        }
      }
    } catch (const ApiError& e) {
      status = e.Status();
      answer = Json{{"ok", false}, {"message", e.Message()}};
    } catch (const std::exception& e) {
      // The detail goes to stderr only; the client gets a general message.
      std::fprintf(stderr, "error: %s %s: %s\n", hreq.method.c_str(), api_path.c_str(), e.what());
      status = 500;
      answer = Json{{"ok", false}, {"message", "服务器繁忙，请稍后再试"}};
    }
    // Errors are sealed like successes, while the HTTP status travels outside the envelope. If
    // sealing fails, the client gets a bare 500 with an empty object.
    auto sealed = gateway::seal(key_, req.method, api_path, answer, options_.clock);
    if (auto* envelope = std::get_if<Json>(&sealed)) {
      hres.status = status;
      hres.set_content(envelope->dump(), "application/json");
    } else {
      hres.status = 500;
      hres.set_content("{}", "application/json");
    }
  };
  // The optional group must start with a slash, so "/api/v10" does not match.
  const char* api_pattern = R"(/api/v1(/.*)?)";
  svr.Get(api_pattern, api);
  svr.Post(api_pattern, api);
  svr.Put(api_pattern, api);
  svr.Delete(api_pattern, api);
  svr.Patch(api_pattern, api);

  svr.Put(R"(/storage/(.+))", [this](const httplib::Request& hreq, httplib::Response& hres) {
    // Stays 500 when StoreUpload throws.
    int status = 500;
    try {
      status = StoreUpload(*this, hreq.matches[1].str(), hreq.get_param_value("exp"),
                           hreq.get_param_value("sig"), hreq.get_header_value("content-type"),
                           hreq.body);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: PUT storage: %s\n", e.what());
    }
    hres.status = status;
    hres.set_content(status / 100 == 2 ? "{\"ok\":true}" : "{\"ok\":false}", "application/json");
  });
}

}  // namespace backend
