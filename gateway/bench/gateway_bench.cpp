// Gateway benchmark against a local HTTPS server:
//  1. overhead of the call pipeline: sequential calls through call() versus
//     the same requests made with plain libcurl (one reused easy handle);
//  2. connection reuse: TLS handshakes the server sees over those calls;
//  3. many calls in flight at once on the one network I/O thread.
// Alongside 1, the two parts of the difference are measured on their own:
// sealing and opening without the network, and the round trip from the
// calling thread to the I/O thread and back for a request that ends there.
// Writes a Markdown section to the file given with --md (else stdout).
// --one-cpu runs every thread on one CPU: on a virtual machine, waking a
// thread on an idle CPU can take longer than the whole exchange, and this
// takes that out of the figures.
#include <curl/curl.h>
#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/api.h"
#include "gateway/envelope.h"
#include "gateway/http_client.h"
#include "gateway/tests/tls_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using gateway::Json;
using gateway::testing::RawRequest;
using gateway::testing::RawResponse;

const gateway::EnvelopeKey& Key() {
  static const auto key = *gateway::EnvelopeKey::FromText("BenchKey0123456789abcdefghijklmn");
  return key;
}

RawResponse Sealed(const RawRequest& req) {
  RawResponse r;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::get<Json>(gateway::seal(Key(), req.method, req.Path(),
                                        Json{{"ok", true}, {"id", 7}, {"status", "accepted"}}))
               .dump();
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// The same request as the pipeline sends, made with plain libcurl.
class PlainCurl {
 public:
  PlainCurl(const std::string& ca_pem, const std::string& url, const std::string& body)
      : ca_(ca_pem), body_(body) {
    easy_ = curl_easy_init();
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_blob blob{const_cast<char*>(ca_.data()), ca_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    for (const char* h :
         {"accept: application/json", "x-device-id: bench-device", "x-client: desktop",
          "authorization: Bearer bench-token", "content-type: application/json", "Expect:"}) {
      headers_ = curl_slist_append(headers_, h);
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Discard);
  }
  ~PlainCurl() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  bool Perform() {
    long code = 0;
    return curl_easy_perform(easy_) == CURLE_OK &&
           curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
  }

 private:
  std::string ca_, body_;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  std::string md_path;
  int calls = 1000;
  int in_flight = 200;
  bool one_cpu = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--one-cpu") one_cpu = true;
    if (a == "--md" && i + 1 < argc) md_path = argv[++i];
    if (a == "--calls" && i + 1 < argc) calls = std::stoi(argv[++i]);
    if (a == "--in-flight" && i + 1 < argc) in_flight = std::stoi(argv[++i]);
  }
  if (one_cpu) {
    // Before any thread starts: they all inherit it.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) one_cpu = false;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto pki = gateway::testing::TestPki::Make("Bench CA");

  // ---- 1 and 2: sequential calls -----------------------------------------
  auto server = std::make_unique<gateway::testing::TlsServer>(pki, Sealed);
  const gateway::Backend backend{server->origin() + "/api/v1", Key(), {}};
  gateway::HttpClientOptions opts;
  opts.ca_pem = pki.ca_pem + std::string(gateway::carried_roots());

  const Json body = Json{{"orderId", 7}, {"note", "立即接单"}};
  const std::string sealed_body =
      std::get<Json>(gateway::seal(Key(), "POST", "/api/v1/orders/7/accept", body)).dump();

  std::vector<double> pipeline_us, plain_us, client_us, crypto_us, hop_us;
  int failures = 0;
  int handshakes_pipeline = 0;
  {
    gateway::HttpClient client(opts);
    PlainCurl plain(pki.ca_pem, server->origin() + "/api/v1/orders/7/accept", sealed_body);
    // Warm both up (first connection, caches), then interleave in blocks of
    // ten so that machine load affects both alike.
    {
      int h0 = server->handshakes();
      auto r = gateway::call_and_wait(
          client, backend, {"POST", "/orders/7/accept", {}, body, "bench-token", "bench-device"});
      if (!std::holds_alternative<Json>(r)) ++failures;
      handshakes_pipeline = server->handshakes() - h0;
      if (!plain.Perform()) ++failures;
    }
    for (int block = 0; block < calls / 10; ++block) {
      for (int i = 0; i < 10; ++i) {
        const int h0 = server->handshakes();
        const auto t0 = Clock::now();
        auto r = gateway::call_and_wait(
            client, backend, {"POST", "/orders/7/accept", {}, body, "bench-token", "bench-device"});
        pipeline_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!std::holds_alternative<Json>(r)) ++failures;
        handshakes_pipeline += server->handshakes() - h0;
      }
      for (int i = 0; i < 10; ++i) {
        // The client alone: the same request, already sealed, not opened.
        gateway::HttpRequest req{"POST",
                                 server->origin() + "/api/v1/orders/7/accept",
                                 {{"accept", "application/json"},
                                  {"x-device-id", "bench-device"},
                                  {"x-client", "desktop"},
                                  {"authorization", "Bearer bench-token"},
                                  {"content-type", "application/json"}},
                                 sealed_body};
        const auto t0 = Clock::now();
        auto r = client.SendAndWait(std::move(req));
        client_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (r.status != 200) ++failures;
      }
      for (int i = 0; i < 10; ++i) {
        const auto t0 = Clock::now();
        if (!plain.Perform()) ++failures;
        plain_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      // An answer as the server seals it (fresh for each block), to open
      // without the network.
      const std::string answer_text =
          Sealed(RawRequest{"POST", "/api/v1/orders/7/accept", {}, {}}).body;
      for (int i = 0; i < 10; ++i) {
        // Seal and open alone: what the pipeline does besides the exchange.
        const auto t0 = Clock::now();
        auto text = gateway::seal_text(Key(), "POST", "/api/v1/orders/7/accept", body);
        const Json answer = Json::parse(answer_text, nullptr, false);
        auto opened = gateway::open(Key(), "POST", "/api/v1/orders/7/accept", answer);
        crypto_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (!text || !opened) ++failures;
      }
      for (int i = 0; i < 10; ++i) {
        // A request the I/O thread refuses at once (not https): the trip from
        // this thread to the I/O thread and back, with no network.
        gateway::HttpRequest req{"GET", "http://127.0.0.1:9/", {}, std::nullopt};
        const auto t0 = Clock::now();
        auto r = client.SendAndWait(std::move(req));
        hop_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (r.answered) ++failures;
      }
    }
  }
  // Stopping the server joins its connection threads, so that the thread
  // count below sees only those of the new client.
  server.reset();
  const double med_pipeline = Median(pipeline_us);
  const double med_plain = Median(plain_us);
  const double ratio = med_pipeline / med_plain;
  const double med_client = Median(client_us);
  const double med_crypto = Median(crypto_us);
  const double med_hop = Median(hop_us);

  // ---- 3: many calls in flight at once ------------------------------------
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  int peak = 0;
  gateway::testing::TlsServer slow(pki, [&](const RawRequest& req) {
    {
      // Hold every answer until all calls have arrived (or 10 s passed), so
      // they are truly in flight together.
      std::unique_lock lock(mu);
      peak = std::max(peak, ++arrived);
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= in_flight; });
    }
    return Sealed(req);
  });
  const gateway::Backend slow_backend{slow.origin() + "/api/v1", Key(), {}};
  const int threads_before = ThreadCount();
  auto client = std::make_unique<gateway::HttpClient>(opts);
  const int client_threads = ThreadCount() - threads_before;
  std::set<std::thread::id> callback_threads;
  std::atomic<int> ok{0};
  std::vector<std::promise<void>> done(static_cast<std::size_t>(in_flight));
  const auto t0 = Clock::now();
  for (int i = 0; i < in_flight; ++i) {
    gateway::call(*client, slow_backend, {"GET", "/orders/" + std::to_string(i), {}, {}, "t", "d"},
                  [&, i](gateway::CallResult r) {
                    if (std::holds_alternative<Json>(r)) ++ok;
                    {
                      std::lock_guard lock(mu);
                      callback_threads.insert(std::this_thread::get_id());
                    }
                    done[static_cast<std::size_t>(i)].set_value();
                  });
  }
  for (auto& d : done) d.get_future().wait();
  const double in_flight_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const bool one_io_thread = callback_threads == std::set<std::thread::id>{client->io_thread_id()};
  client.reset();

  std::ostringstream md;
  md.setf(std::ios::fixed);
  md.precision(1);
  md << "## Backend gateway\n\n"
     << "Local HTTPS server on 127.0.0.1 (TLS 1.3, sealed answers), " << calls
     << " sequential POST calls each way, interleaved in blocks of 10"
     << (one_cpu ? "; every thread on one CPU (--one-cpu)" : "") << ".\n\n"
     << "| measure | result | goal |\n|---|---|---|\n"
     << "| median call through the pipeline (seal, send on the I/O thread, open) | " << med_pipeline
     << " µs | |\n"
     << "| median of the same request with plain libcurl | " << med_plain << " µs | |\n"
     << "| median of the same request, already sealed, through the client alone | " << med_client
     << " µs | |\n"
     << "| added per call by the pipeline (median difference) | " << med_pipeline - med_plain
     << " µs | |\n"
     << "| of which: sealing the request and opening the answer alone (no network) | " << med_crypto
     << " µs (" << 100 * med_crypto / med_plain << " % of plain libcurl) | |\n"
     << "| of which: calling thread → I/O thread → calling thread, for a request refused "
        "there (no network) | "
     << med_hop << " µs | |\n";
  md.precision(3);
  md << "| ratio of medians | " << ratio << " | ≤ 1.1 " << (ratio <= 1.1 ? "(met)" : "(NOT met)")
     << " |\n"
     << "| TLS handshakes seen by the server over the pipeline calls | " << handshakes_pipeline
     << " | 1 " << (handshakes_pipeline == 1 ? "(met)" : "(NOT met)") << " |\n";
  md.precision(1);
  md << "| calls in flight at once: completed | " << ok.load() << " of " << in_flight << " in "
     << in_flight_ms << " ms (peak " << peak << " waiting at the server) | all "
     << (ok.load() == in_flight && peak == in_flight ? "(met)" : "(NOT met)") << " |\n"
     << "| threads the client adds; callbacks on its I/O thread only | " << client_threads << "; "
     << (one_io_thread ? "yes" : "no") << " | 1; yes "
     << (client_threads == 1 && one_io_thread ? "(met)" : "(NOT met)") << " |\n"
     << "| failed calls | " << failures << " | 0 |\n\n";

  if (md_path.empty()) {
    std::cout << md.str();
  } else {
    std::ofstream(md_path) << md.str();
    std::cout << md.str();
  }
  curl_global_cleanup();
  // Goals are reported in the table; only a run that could not be made fails.
  return failures == 0 && ok.load() == in_flight ? 0 : 1;
}
