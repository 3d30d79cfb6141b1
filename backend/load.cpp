// Load generator of the backend benchmark: many concurrent clients, each
// with its own account and kept-alive connection, making sealed calls
// (alternating GET /me/badges and POST /me/work-status). Every client
// connects and makes one unmeasured call first; then all start together.
// Prints key=value lines.
//
//   korvane-backend-load --port N --ca PEM --key-file FILE --db FILE
//                        [--clients 200] [--calls 50]
//
// The bench accounts are written straight into the service's database
// (with a cheap hash so that 200 logins stay quick); afterwards the
// database is checked: integrity, and every account's work status equal to
// the last one its client wrote.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/accounts.h"
#include "backend/db.h"
#include "gateway/envelope.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// The defaults double as "not given": main refuses port 0 and empty strings, so the four fields
// without a usable default have to come from the command line.
struct Settings {
  int port = 0;
  std::string ca;
  std::string key_file;
  std::string db;
  int clients = 200;
  int calls = 50;
};

// Calls 2n and 2n+1 share call / 2, and only odd calls post, so a client's status flips with each
// post. Client 0 sends accepting at call 1 (0 + 0) and resting at call 3 (0 + 1). The check after
// the run recomputes the expected value from here, so the result must depend on the two arguments
// alone.
std::string StatusFor(int client, int call) {
  return ((client + call / 2) % 2) != 0 ? "resting" : "accepting";
}

// Pads to three digits: 7 gives bench007, while 1000 simply grows to bench1000.
std::string Username(int client) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "bench%03d", client);
  return buf;
}

struct ClientResult {
  // One entry per measured call, failed ones included; the warm-up call is left out.
  std::vector<int64_t> latencies_us;
  // Counts a failed warm-up too, so it can be one higher than the number of failed measured calls.
  int errors = 0;
  std::string first_error;
};

// One client on one connection. Run gives each thread its own Caller, so nothing in here is
// locked.
class Caller {
 public:
  Caller(const Settings& s, const gateway::EnvelopeKey& key, std::string device)
      : client_("localhost", s.port), key_(key), device_(std::move(device)) {
    // The server's certificate is checked against the given CA and for the host name localhost, so
    // it has to be issued for that name.
    client_.set_ca_cert_path(s.ca.c_str());
    client_.enable_server_certificate_verification(true);
    client_.set_keep_alive(true);
    // Both limits are in seconds; a server that stops answering becomes a counted error and does
    // not block the final join.
    client_.set_connection_timeout(20);
    client_.set_read_timeout(20);
  }

  // Answers the opened payload when the call succeeded.
  std::optional<Json> Call(const std::string& method, const std::string& path, const Json& body,
                           const std::string& token, std::string& error) {
    // The full path, prefix included, goes into the request, seal and open alike; the three must
    // agree on it.
    const std::string api_path = "/api/v1" + path;
    httplib::Headers headers = {
        {"accept", "application/json"}, {"x-device-id", device_}, {"x-client", "desktop"}};
    // Login passes an empty token and so goes out without this header.
    if (!token.empty()) headers.emplace("authorization", "Bearer " + token);
    httplib::Result res = [&] {
      if (method == "GET") return client_.Get(api_path, headers);
      auto sealed = gateway::seal(key_, method, api_path, body);
      std::string text = std::holds_alternative<Json>(sealed) ? std::get<Json>(sealed).dump() : "";
      return client_.Post(api_path.c_str(), headers, text, "application/json");
    }();
    if (!res) {
      error = "no answer: " + httplib::to_string(res.error());
      return std::nullopt;
    }
    // With exceptions off, a body that is not JSON becomes a discarded value and is left for open
    // to judge, so it cannot throw out of a client thread.
    Json envelope = Json::parse(res->body, nullptr, false);
    auto payload = gateway::open(key_, method, api_path, envelope);
    // Success needs all three: status 200, a payload that opened, and ok set to true in it; a
    // missing ok counts as false. The payload test must stay before the dereference.
    if (res->status != 200 || !payload || payload->value("ok", false) != true) {
      error = "status " + std::to_string(res->status) +
              (payload ? " " + payload->value("message", std::string()) : std::string(" unsealed"));
      return std::nullopt;
    }
    return payload;
  }

 private:
  httplib::SSLClient client_;
  // Held by reference: the key has to outlive the Caller. Run keeps it in a local and joins the
  // threads before returning.
  const gateway::EnvelopeKey& key_;
  std::string device_;
};

int Run(const Settings& s) {
  std::ifstream in(s.key_file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string key_text = ss.str();
  // Drops the trailing newline that a text file often ends with. The cast is needed because
  // isspace is undefined for negative char values.
  while (!key_text.empty() && std::isspace(static_cast<unsigned char>(key_text.back()))) {
    key_text.pop_back();
  }
  auto key = gateway::EnvelopeKey::FromText(key_text);
  if (!key) {
    std::cerr << "bad key file\n";
    return 2;
  }

  backend::Database db(s.db);
  {
    auto conn = db.Acquire();
    for (int i = 0; i < s.clients; ++i) {
      // A rerun on the same database keeps the accounts it finds, and these must still have the
      // password used for the login below.
      if (backend::FindEmployee(*conn, Username(i))) continue;
      backend::CreateEmployee(*conn,
                              {Username(i), "压测员工" + std::to_string(i), "sales", false,
                               std::nullopt, "[]", "bench-password"},
                              1000, 0);
    }
  }

  // Sized before any thread starts and never resized, so each thread can write its own results
  // slot and read its own token without a lock.
  std::vector<ClientResult> results(static_cast<size_t>(s.clients));
  std::vector<std::string> tokens(static_cast<size_t>(s.clients));
  // Sign in first (not measured).
  for (int i = 0; i < s.clients; ++i) {
    // The same device id is built again in the client thread, so a token is used under the id it
    // was issued to.
    Caller caller(s, *key, "bench-device-" + std::to_string(i));
    std::string error;
    auto answer =
        caller.Call("POST", "/auth/login",
                    {{"username", Username(i)}, {"password", "bench-password"}}, "", error);
    // Returning here is fine for the threads: none has been started yet.
    if (!answer) {
      std::cerr << "login of " << Username(i) << " failed: " << error << "\n";
      return 1;
    }
    tokens[static_cast<size_t>(i)] = (*answer)["token"];
  }

  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < s.clients; ++i) {
    // The index is copied because the loop changes it; the rest is captured by reference and lives
    // until the joins.
    threads.emplace_back([&, i] {
      Caller caller(s, *key, "bench-device-" + std::to_string(i));
      auto& r = results[static_cast<size_t>(i)];
      // Keeps push_back from reallocating in the middle of the measured calls.
      r.latencies_us.reserve(static_cast<size_t>(s.calls));
      // Connect (TLS handshake) before the measured calls begin.
      std::string warm_error;
      // A failed warm-up is recorded, but the thread still reports ready; otherwise the main
      // thread would wait forever.
      if (!caller.Call("GET", "/me/badges", {}, tokens[static_cast<size_t>(i)], warm_error)) {
        ++r.errors;
        r.first_error = "warm-up: " + warm_error;
      }
      ++ready;
      while (!go) std::this_thread::yield();
      for (int j = 0; j < s.calls; ++j) {
        std::string error;
        // The measured time covers sealing, the round trip and opening the answer.
        auto start = Clock::now();
        std::optional<Json> answer;
        if (j % 2 == 0) {
          answer = caller.Call("GET", "/me/badges", {}, tokens[static_cast<size_t>(i)], error);
        } else {
          answer = caller.Call("POST", "/me/work-status", {{"workStatus", StatusFor(i, j)}},
                               tokens[static_cast<size_t>(i)], error);
        }
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        r.latencies_us.push_back(us.count());
        if (!answer) {
          // Only the first failure keeps its text, and a warm-up failure already holds that place.
          if (r.errors++ == 0) r.first_error = error;
        }
      }
    });
  }
  while (ready < s.clients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Taken before the start signal, so no measured call falls outside the total; the end is set by
  // the slowest client.
  auto start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<int64_t> all;
  int errors = 0;
  std::string first_error;
  for (const auto& r : results) {
    all.insert(all.end(), r.latencies_us.begin(), r.latencies_us.end());
    errors += r.errors;
    // First by client index, not by time.
    if (first_error.empty()) first_error = r.first_error;
  }
  std::sort(all.begin(), all.end());
  // Nearest rank on the sorted list, microseconds turned into milliseconds. With 10000 entries p =
  // 0.99 gives 0.99 * 9999 + 0.5 = 9899.51, hence index 9899.
  auto pct = [&](double p) {
    if (all.empty()) return 0.0;
    size_t idx = static_cast<size_t>(p * static_cast<double>(all.size() - 1) + 0.5);
    return static_cast<double>(all[idx]) / 1000.0;
  };

  // Consistency: integrity, and each account's status is its client's last write.
  int mismatched = 0;
  std::string integrity;
  {
    auto conn = db.Acquire();
    auto q = conn->Prepare("PRAGMA integrity_check");
    if (q.Next()) integrity = q.Text(0);
    // The highest odd call index: 50 calls give 49, 7 give 5. A single call gives -1: nothing was
    // posted, and the loop is skipped.
    int last_post = s.calls % 2 == 0 ? s.calls - 1 : s.calls - 2;
    for (int i = 0; i < s.clients && last_post >= 1; ++i) {
      auto e = backend::FindEmployee(*conn, Username(i));
      if (!e || e->work_status != StatusFor(i, last_post)) ++mismatched;
    }
  }

  std::printf("clients=%d\ncalls_per_client=%d\ntotal_calls=%zu\nerrors=%d\n", s.clients, s.calls,
              all.size(), errors);
  std::printf("seconds=%.3f\nthroughput=%.1f\n", seconds,
              seconds > 0 ? static_cast<double>(all.size()) / seconds : 0.0);
  std::printf("p50_ms=%.2f\np90_ms=%.2f\np99_ms=%.2f\nmax_ms=%.2f\n", pct(0.50), pct(0.90),
              pct(0.99), all.empty() ? 0.0 : static_cast<double>(all.back()) / 1000.0);
  std::printf("integrity=%s\nstatus_mismatches=%d\n", integrity.c_str(), mismatched);
  if (!first_error.empty()) std::printf("first_error=%s\n", first_error.c_str());
  // Exit code 1 means the run failed or the data did not match; 2 is kept for bad arguments or a
  // bad key file.
  return errors == 0 && mismatched == 0 && integrity == "ok" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    std::string value = argv[i + 1];
    if (arg == "--port")
      s.port = std::stoi(value);
    else if (arg == "--ca")
      s.ca = value;
    else if (arg == "--key-file")
      s.key_file = value;
    else if (arg == "--db")
      s.db = value;
    else if (arg == "--clients")
      s.clients = std::stoi(value);
    else if (arg == "--calls")
      s.calls = std::stoi(value);
    else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (s.port == 0 || s.ca.empty() || s.key_file.empty() || s.db.empty() || s.clients <= 0 ||
      s.calls <= 0) {
    std::cerr << "usage: korvane-backend-load --port N --ca PEM --key-file FILE --db FILE "
                 "[--clients N] [--calls N]\n";
    return 2;
  }
  return Run(s);
}
