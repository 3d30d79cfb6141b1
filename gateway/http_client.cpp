#include "gateway/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>

namespace gateway {

// Defined in the generated carried_roots.cpp.
extern const unsigned char kCarriedRoots[];
extern const std::size_t kCarriedRootsSize;

std::string_view carried_roots() {
  return {reinterpret_cast<const char*>(kCarriedRoots), kCarriedRootsSize};
}

bool is_http_token(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    if (!ok || c == '\0') return false;
  }
  return true;
}

namespace {

// Idle transfers kept for reuse; more than this many at once (a burst of
// calls in flight) are freed when they finish.
constexpr std::size_t kMaxIdleTransfers = 8;

// A header value may hold visible characters, spaces, tabs and bytes from
// 0x80 up; no other control characters (no CR or LF that would split it).
bool IsHeaderValue(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool HasHeader(const HttpRequest& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n.size() == name.size() && curl_strnequal(n.c_str(), name.data(), name.size())) return true;
  }
  return false;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Parses PEM certificates into a new store; nullptr when none could be read.
X509_STORE* ParseRoots(std::string_view pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (store == nullptr || bio == nullptr) {
    X509_STORE_free(store);
    BIO_free(bio);
    return nullptr;
  }
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();  // the read that ends the loop leaves an error behind
  BIO_free(bio);
  if (added == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

// CURLOPT_SSL_CTX_FUNCTION: runs after curl has set up the TLS context of a
// new connection; replaces its (empty) trust store with the parsed roots.
CURLcode UseRootStore(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

HttpResponse NoAnswer(std::string why) {
  HttpResponse r;
  r.error = std::move(why);
  return r;
}

void Deliver(const HttpClient::Callback& done, HttpResponse response) {
  if (!done) return;
  try {
    done(std::move(response));
  } catch (...) {
    // A callback must not take the I/O thread down with it.
  }
}

}  // namespace

// One request on its way. Transfers (and their easy handles) are kept for
// later requests: a handle set up once costs far less than a new one, and
// curl_easy_reset between requests guarantees that nothing of a previous
// request (method, body, headers) carries over.
struct HttpClient::Transfer {
  HttpRequest request;
  Callback done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::size_t upload_pos = 0;
  HttpResponse response;
  // Header progress of the response currently being received.
  long current_status = 0;
  bool current_has_location = false;
  bool current_headers_done = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  // Back to the state of a transfer that was never used, handle included.
  void Clear() {
    curl_easy_reset(easy);
    if (headers) curl_slist_free_all(headers);
    headers = nullptr;
    request = HttpRequest{};
    done = nullptr;
    response = HttpResponse{};
    upload_pos = 0;
    current_status = 0;
    current_has_location = false;
    current_headers_done = false;
    errbuf[0] = '\0';
  }

  // True when the headers of an answer that will not be followed arrived.
  bool FinalHeadersDone() const {
    if (!current_headers_done) return false;
    const bool followed = current_status >= 300 && current_status < 400 && current_status != 304 &&
                          current_has_location;
    return !followed;
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->request.keep_body) t->response.body.append(data, size * n);
    return size * n;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
      t->current_status = 0;
      t->current_has_location = false;
      t->current_headers_done = false;
      auto sp = line.find(' ');
      if (sp != std::string_view::npos) {
        long code = 0;
        for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
          code = code * 10 + (line[i] - '0');
          if (code > 999) break;
        }
        t->current_status = code;
      }
    } else if (line == "\r\n" || line == "\n") {
      if (t->current_status >= 200) t->current_headers_done = true;
    } else if (line.size() > 9 && curl_strnequal(line.data(), "location:", 9)) {
      t->current_has_location = true;
    }
    return size * n;
  }

  static size_t OnRead(char* buffer, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string& body = *t->request.body;
    const std::size_t left = body.size() - t->upload_pos;
    const std::size_t count = std::min(left, size * n);
    std::memcpy(buffer, body.data() + t->upload_pos, count);
    t->upload_pos += count;
    return count;
  }

  static int OnSeek(void* self, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(self);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::size_t>(offset) > t->request.body->size()) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    t->upload_pos = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }
};

// A request handed over by Send, waiting for the I/O thread.
struct HttpClient::Queued {
  HttpRequest request;
  Callback done;
};

struct HttpClient::Shared {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::mutex mu;
  std::vector<Queued> queued;  // guarded by mu
  bool stopping = false;       // guarded by mu
  // I/O thread only.
  std::vector<std::unique_ptr<Transfer>> running;
  std::vector<std::unique_ptr<Transfer>> idle;  // finished, kept for reuse
  // The trusted roots, parsed once. Comparing a large PEM blob on every
  // request (curl does, to match pooled connections) would cost more than
  // the request itself.
  std::string_view roots_pem;
  X509_STORE* roots = nullptr;
};

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
  GlobalInit();
  shared_->multi = curl_multi_init();
  shared_->share = curl_share_init();
  if (shared_->multi == nullptr || shared_->share == nullptr) {
    if (shared_->multi) curl_multi_cleanup(shared_->multi);
    if (shared_->share) curl_share_cleanup(shared_->share);
    throw std::runtime_error("cannot set up the HTTPS client");
  }
  // Only the I/O thread touches the handles, so the share needs no locks.
  // Resolved names and TLS sessions are shared; the multi handle keeps the
  // one connection pool.
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  shared_->roots_pem = options_.ca_pem ? std::string_view(*options_.ca_pem) : carried_roots();
  shared_->roots = ParseRoots(shared_->roots_pem);
  if (shared_->roots == nullptr) {
    curl_multi_cleanup(shared_->multi);
    curl_share_cleanup(shared_->share);
    throw std::runtime_error("no trusted root certificates");
  }
  thread_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->stopping = true;
  }
  curl_multi_wakeup(shared_->multi);
  if (thread_.joinable()) thread_.join();
  curl_multi_cleanup(shared_->multi);
  curl_share_cleanup(shared_->share);
  X509_STORE_free(shared_->roots);
}

void HttpClient::Send(HttpRequest request, Callback done) {
  for (const auto& [name, value] : request.headers) {
    if (!is_http_token(name) || !IsHeaderValue(value)) {
      Deliver(done, NoAnswer("invalid header"));
      return;
    }
  }
  if (!is_http_token(request.method)) {
    Deliver(done, NoAnswer("invalid method"));
    return;
  }
  {
    std::lock_guard lock(shared_->mu);
    if (!shared_->stopping) {
      shared_->queued.push_back({std::move(request), std::move(done)});
      done = nullptr;
    }
  }
  if (done) {  // not queued: the client is shutting down
    Deliver(done, NoAnswer("client stopped"));
    return;
  }
  curl_multi_wakeup(shared_->multi);
}

HttpResponse HttpClient::SendAndWait(HttpRequest request) {
  std::promise<HttpResponse> promise;
  auto future = promise.get_future();
  Send(std::move(request), [&promise](HttpResponse r) { promise.set_value(std::move(r)); });
  return future.get();
}

bool HttpClient::Configure(Transfer& t) {
  CURL* e = t.easy;
  const HttpRequest& r = t.request;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // The path goes out exactly as sealed: no removal of "." segments.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);

  // Trust only the given roots: never the system file or folder.
  // The roots were parsed once into a store that every TLS context takes
  // over; should this libcurl not offer that hook, hand it the PEM text.
  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &UseRootStore) != CURLE_OK ||
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, shared_->roots) != CURLE_OK) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, nullptr);
    curl_blob roots{};
    roots.data = const_cast<char*>(shared_->roots_pem.data());  // not written: NOCOPY
    roots.len = shared_->roots_pem.size();
    roots.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots);
  }
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

  const auto append = [&t](const char* line) {
    curl_slist* grown = curl_slist_append(t.headers, line);
    if (grown != nullptr) t.headers = grown;
    return grown != nullptr;
  };
  std::string line;
  for (const auto& [name, value] : r.headers) {
    // "Name;" is curl's way of sending a header with an empty value.
    line.assign(name);
    if (value.empty()) {
      line += ';';
    } else {
      line += ": ";
      line += value;
    }
    if (!append(line.c_str())) return false;
  }
  // Remove headers curl would add on its own.
  if (!append("Expect:")) return false;
  const bool has_body = r.body.has_value() && r.method != "GET" && r.method != "HEAD";
  if (has_body && !HasHeader(r, "content-type") && !append("Content-Type:")) return false;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

  if (r.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (r.method == "PUT" && has_body) {
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &t);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::OnSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
  } else if (has_body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body->data());
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  return true;
}

void HttpClient::Start(Queued&& q) {
  std::unique_ptr<Transfer> t;
  if (!shared_->idle.empty()) {
    t = std::move(shared_->idle.back());
    shared_->idle.pop_back();
  } else {
    t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (t->easy == nullptr) {
      Deliver(q.done, NoAnswer("curl_easy_init failed"));
      return;
    }
    curl_easy_setopt(t->easy, CURLOPT_SHARE, shared_->share);
  }
  t->request = std::move(q.request);
  t->done = std::move(q.done);
  if (!Configure(*t)) {
    Deliver(t->done, NoAnswer("out of memory"));
    Recycle(std::move(t));
    return;
  }
  if (curl_multi_add_handle(shared_->multi, t->easy) != CURLM_OK) {
    Deliver(t->done, NoAnswer("curl_multi_add_handle failed"));
    Recycle(std::move(t));
    return;
  }
  shared_->running.push_back(std::move(t));
}

void HttpClient::Recycle(std::unique_ptr<Transfer> t) {
  if (shared_->idle.size() >= kMaxIdleTransfers) return;  // freed here
  t->Clear();
  shared_->idle.push_back(std::move(t));
}

void HttpClient::Finish(Transfer* t, int curl_result) {
  curl_multi_remove_handle(shared_->multi, t->easy);
  HttpResponse& resp = t->response;
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  const auto res = static_cast<CURLcode>(curl_result);
  resp.answered = res == CURLE_OK || (t->FinalHeadersDone() && res != CURLE_TOO_MANY_REDIRECTS);
  resp.body_complete = res == CURLE_OK;
  if (resp.answered) {
    resp.status = res == CURLE_OK ? code : t->current_status;
  } else {
    resp.status = 0;
    resp.body.clear();
  }
  if (res != CURLE_OK) {
    resp.error = t->errbuf[0] != '\0' ? t->errbuf : curl_easy_strerror(res);
  }
  // Take the transfer out of the running list, deliver, then keep it for
  // the next request (after delivering, so the caller is not kept waiting).
  auto& running = shared_->running;
  auto it =
      std::find_if(running.begin(), running.end(), [t](const auto& p) { return p.get() == t; });
  std::unique_ptr<Transfer> owned = std::move(*it);
  *it = std::move(running.back());
  running.pop_back();
  Deliver(owned->done, std::move(owned->response));
  Recycle(std::move(owned));
}

void HttpClient::Run() {
  std::vector<Queued> batch;  // swapped with the queue: both keep their capacity
  for (;;) {
    bool stop = false;
    {
      std::lock_guard lock(shared_->mu);
      batch.swap(shared_->queued);
      stop = shared_->stopping;
    }
    if (stop) {
      for (auto& t : shared_->running) {
        curl_multi_remove_handle(shared_->multi, t->easy);
        Deliver(t->done, NoAnswer("client stopped"));
      }
      shared_->running.clear();
      shared_->idle.clear();
      for (auto& q : batch) Deliver(q.done, NoAnswer("client stopped"));
      // Sends racing with shutdown were refused in Send(); nothing is queued.
      return;
    }
    for (auto& q : batch) Start(std::move(q));
    batch.clear();

    int still_running = 0;
    curl_multi_perform(shared_->multi, &still_running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(shared_->multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      Finish(reinterpret_cast<Transfer*>(priv), msg->data.result);
    }
    curl_multi_poll(shared_->multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace gateway
