// The API call pipeline: one backend call = one HTTPS request with the
// identifying headers, a sealed body and an opened answer, mapped to the
// answer payload or one error text "<status>:<message>".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gateway/envelope.h"
#include "gateway/http_client.h"

namespace gateway {

inline constexpr std::string_view kInvalidPath = "0:接口地址无效";
inline constexpr std::string_view kNetworkFailed = "0:网络连接失败，请稍后再试";

// Where calls go and how bodies are sealed.
struct Backend {
  std::string base_url;  // absolute https URL ending in "/api/v1", no trailing slash
  EnvelopeKey key;
  Clock clock;  // empty: the system clock

  // The settings of this build (kApiBase, kEnvelopeKey).
  static Backend Configured();
};

// Query entries, text keys to text values.
using Query = std::vector<std::pair<std::string, std::string>>;

struct CallRequest {
  std::string method;
  std::string path;  // call path, e.g. "/auth/login"
  Query query;
  std::optional<Json> body;          // none: an empty object is sealed
  std::optional<std::string> token;  // none: no authorization header
  std::string device_id;
};

// The answer payload, or an error text.
using CallResult = std::variant<Json, std::string>;
using CallDone = std::function<void(CallResult)>;

// Runs one call on `client`; `done` runs once, on the client's I/O thread
// (or on the calling thread when the call fails before anything is sent).
void call(HttpClient& client, const Backend& backend, CallRequest request, CallDone done);

// call(), waiting for the result. Not for use on the client's I/O thread.
CallResult call_and_wait(HttpClient& client, const Backend& backend, CallRequest request);

// Cuts the query, trims white space and checks the call path: nullopt
// (meaning kInvalidPath) when it is empty, does not start with "/", or holds
// "..", a backslash or "://".
std::optional<std::string> normalize_path(std::string_view path);

// path + "?" + the non-empty entries sorted by key bytes, each
// encode(key) "=" encode(value), joined by "&"; the path alone when none.
std::string with_query(std::string_view path, const Query& query);

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex).
std::string encode(std::string_view text);

// Escapes the bytes of a call path that cannot stand in a URL path
// (controls, space, " # < > ` { } and bytes from 0x7F up), leaving the rest.
std::string escape_path(std::string_view path);

// The outcome of an answered call from its status and opened payload.
CallResult call_outcome(long status, Json payload, bool token_sent);

// Trims Unicode white space at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// True when `method` (already upper-cased) is an HTTP method token.
bool is_method_token(std::string_view method);

}  // namespace gateway
