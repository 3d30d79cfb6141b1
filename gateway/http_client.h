// The backend HTTPS client: one per process (kept in AppState), shared by
// every call and upload.
//
// - One network I/O thread drives a libcurl multi handle; any number of
//   requests may be in flight, Send() never blocks, and completion callbacks
//   run on the I/O thread (callers marshal to their own loop themselves).
// - Total time-out per request (connecting through reading the whole body),
//   20 s by default.
// - Redirects followed, at most 10 in a row; https only, also for redirects.
// - Server certificates verified against the root list carried inside the
//   program; the system trust store is never consulted.
// - Connections (and TLS sessions) pooled and reused across requests.
// - No user agent, no cookies, no Expect: 100-continue; "Accept: */*" is
//   added only to a request that sets no accept header of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gateway {

struct HttpRequest {
  std::string method;  // an HTTP method token, upper case ("GET", "POST", "PUT", ...)
  std::string url;     // absolute https URL, already escaped
  // Sent in this order, names and values exactly as given.
  std::vector<std::pair<std::string, std::string>> headers;
  // Request body; none for GET. Sent with its length as content-length.
  std::optional<std::string> body;
  // False: the answer body is read and dropped (only the status matters).
  bool keep_body = true;
};

struct HttpResponse {
  // True when an HTTP answer (status line and headers) arrived.
  bool answered = false;
  // Status of the final answer (after redirects); 0 without an answer.
  long status = 0;
  // False when the body could not be read to its end (e.g. time-out while
  // reading); the body is then what arrived so far.
  bool body_complete = false;
  std::string body;
  // What went wrong, for diagnostics only (never shown to users).
  std::string error;
};

struct HttpClientOptions {
  // Total time per request, from connecting until the whole body is read.
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};
  long max_redirects = 10;
  // PEM root certificates to trust instead of the carried list (tests).
  std::optional<std::string> ca_pem;
};

// The root certificates carried inside the program (PEM).
std::string_view carried_roots();

class HttpClient {
 public:
  using Callback = std::function<void(HttpResponse)>;

  explicit HttpClient(HttpClientOptions options = {});
  // Stops the I/O thread. Requests still queued or in flight complete at once
  // with no answer. Must not run on the I/O thread (from a callback).
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues a request; `done` runs exactly once on the I/O thread (or, when the
  // client is shutting down or the request cannot be formed, possibly on the
  // calling thread before Send returns). A request with a header name that
  // is not a token, or a header value with control characters, is not sent:
  // it completes with no answer.
  void Send(HttpRequest request, Callback done);

  // Sends and waits. Not for use on the I/O thread (that is, not from
  // inside a completion callback).
  HttpResponse SendAndWait(HttpRequest request);

  // The id of the network I/O thread (tests and benchmarks).
  std::thread::id io_thread_id() const { return thread_.get_id(); }

  const HttpClientOptions& options() const { return options_; }

 private:
  struct Transfer;
  struct Queued;
  struct Shared;

  void Run();
  void Start(Queued&& q);
  // Sets the options of `t.request` on its (fresh or reset) easy handle.
  bool Configure(Transfer& t);
  void Finish(Transfer* t, int curl_result);
  // Keeps a finished transfer for reuse, or frees it.
  void Recycle(std::unique_ptr<Transfer> t);

  HttpClientOptions options_;
  std::unique_ptr<Shared> shared_;
  std::thread thread_;
};

// True when `name` is an HTTP token (RFC 9110 tchar+).
bool is_http_token(std::string_view name);

}  // namespace gateway
