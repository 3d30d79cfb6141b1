/*
 * Streams HTTPS answers through one libcurl handle into a caller's sink. Build sets the fixed
 * options once; each Get adds the address, headers and a Transfer on its stack, through which the
 * write callback reaches the sink. The first body piece, or the end of an empty answer, triggers
 * the head, so the sink sees it before any data. GetWhole puts a size-limited memory sink on top.
 */
#include "update/update_client.h"

#include <curl/curl.h>

#include <mutex>

#include "gateway/http_client.h"

namespace update {
namespace {

// call_once lets several threads build their first client at the same time while libcurl's global
// set-up runs once.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one Get. stopped records that the sink refused, which libcurl's result code alone would
// not tell apart from a transfer error.
struct Transfer {
  CURL* easy = nullptr;
  ResponseSink* sink = nullptr;
  bool head_sent = false;
  bool stopped = false;

  bool SendHead() {
    // Set before the sink is called, so a sink that refuses the head is not offered it again.
    head_sent = true;
    ResponseHead head;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      head.url = url;
    }
    // libcurl reports -1 when the server declared no length; head.length then stays empty, which
    // keeps unknown apart from a declared 0.
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      head.length = static_cast<std::uint64_t>(length);
    }
    if (!sink->OnHead(head)) stopped = true;
    return !stopped;
  }
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->head_sent && !t->SendHead()) return CURL_WRITEFUNC_ERROR;
  // A zero-byte call must return 0, since that equals the size offered and counts as success. The
  // head has already gone out by then.
  if (n == 0) return 0;
  if (!t->sink->OnData(data, n)) {
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

struct UpdateClient::Impl {
  CURL* easy = nullptr;
  std::string ca_pem;
  ClientOptions options;
  ~Impl() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
UpdateClient::~UpdateClient() = default;

std::unique_ptr<UpdateClient> UpdateClient::Build(const ClientOptions& options) {
  GlobalInit();
  std::unique_ptr<UpdateClient> client(new UpdateClient());
  client->impl_ = std::make_unique<Impl>();
  Impl& impl = *client->impl_;
  impl.options = options;
  impl.ca_pem = options.ca_pem.empty() ? std::string(gateway::carried_roots()) : options.ca_pem;
  impl.easy = curl_easy_init();
  if (impl.easy == nullptr) return nullptr;
  CURL* e = impl.easy;
  // CURL_BLOB_COPY gives libcurl its own copy of the roots, so this local struct may go out of
  // scope.
  curl_blob roots{impl.ca_pem.data(), impl.ca_pem.size(), CURL_BLOB_COPY};
  // The chain stops at the first option that fails, and no client is returned, so none runs half
  // configured. NOSIGNAL keeps libcurl's time-outs from using signals in a threaded program.
  // VERIFYHOST 2 requires the certificate to name the host. Clearing CAINFO and CAPATH removes
  // built-in default locations, leaving the blob as the source of roots.
  bool ok = curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(options.connect_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(options.total_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite) == CURLE_OK;
  if (!ok) return nullptr;
  return client;
}

// Calls on one client must not overlap, because they share the handle. An HTTP error such as 404
// still gives kDone; the sink has to look at the status.
FetchResult UpdateClient::Get(const std::string& url, const std::vector<std::string>& headers,
                              ResponseSink& sink) {
  CURL* e = impl_->easy;
  curl_slist* list = nullptr;
  for (const std::string& h : headers) {
    curl_slist* next = curl_slist_append(list, h.c_str());
    // A failed append leaves the old list intact, so it is still ours to free.
    if (next == nullptr) {
      curl_slist_free_all(list);
      return FetchResult::kTransport;
    }
    list = next;
  }
  Transfer t;
  t.easy = e;
  t.sink = &sink;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  const CURLcode rc = curl_easy_perform(e);
  // The handle outlives both the header list and t, so its pointers to them are cleared before
  // they go.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);
  curl_slist_free_all(list);
  // Tested before rc, because a refusal by the sink also makes curl_easy_perform return an error.
  if (t.stopped) return FetchResult::kStopped;
  if (rc != CURLE_OK) return FetchResult::kTransport;
  // With an empty body the write callback may never run, so the head is delivered here, and the
  // sink can still refuse it.
  if (!t.head_sent && !t.SendHead()) return FetchResult::kStopped;
  return FetchResult::kDone;
}

std::optional<WholeResponse> GetWhole(UpdateClient& client, const std::string& url,
                                      const std::vector<std::string>& headers, std::size_t limit) {
  struct Sink : ResponseSink {
    WholeResponse out;
    std::size_t limit = 0;
    bool OnHead(const ResponseHead& head) override {
      out.head = head;
      return true;
    }
    bool OnData(const char* data, std::size_t size) override {
      // With a limit of 10 and 8 bytes held, a piece of 2 fits and a piece of 3 stops the
      // transfer. The caller gets nothing then, not a shortened body.
      if (out.body.size() + size > limit) return false;
      out.body.append(data, size);
      return true;
    }
  } sink;
  sink.limit = limit;
  if (client.Get(url, headers, sink) != FetchResult::kDone) return std::nullopt;
  return std::move(sink.out);
}

}  // namespace update
