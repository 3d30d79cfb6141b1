/*
 * Turns one backend call into one HTTP request, and the answer into a payload or an error text.
 * call() checks the path and method, builds the URL and headers, seals the body unless the method
 * is GET, and hands the request to the client. The callback given to the client later opens the
 * answer with the same method and path and lets call_outcome decide between payload and error. The
 * path exists in two forms that must not be mixed: the plain one with the API prefix goes into the
 * envelope, the escaped one with the query goes into the URL.
 */
#include "gateway/api.h"

#include <algorithm>
#include <future>

#include "korvane_config.h"

namespace gateway {
namespace {

constexpr std::string_view kApiPrefix = "/api/v1";

// Decodes the UTF-8 code point starting at s[i]; 0xFFFFFFFF when invalid.
char32_t DecodeAt(std::string_view s, std::size_t i, std::size_t* len) {
  // Unsigned on purpose: as a signed char, 0xE3 would be negative and pass the ASCII test below.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t cp;
  if (b0 < 0x80) {
    *len = 1;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    *len = 1;
    return 0xFFFFFFFF;
  }
  // A sequence cut off by the end of the text is invalid with length 1, which keeps s[i + k] below
  // in range.
  if (i + n > s.size()) {
    *len = 1;
    return 0xFFFFFFFF;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *len = 1;
      return 0xFFFFFFFF;
    }
    // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0 and then 0x3000,
    // which IsWhiteSpace accepts.
    cp = (cp << 6) | (b & 0x3F);
  }
  *len = n;
  return cp;
}

// The Unicode White_Space characters.
bool IsWhiteSpace(char32_t c) {
  // The invalid marker 0xFFFFFFFF matches none of these, so trimming stops at a broken byte
  // instead of removing it.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

Backend Backend::Configured() {
  return Backend{std::string(korvane::config::kApiBase), configured_key(), {}};
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!IsWhiteSpace(DecodeAt(text, begin, &len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // UTF-8 can only be decoded forwards, so step back over continuation bytes (10xxxxxx) to the
    // lead byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    const char32_t cp = DecodeAt(text, start, &len);
    // The character must end exactly at `end`. In "a", space, stray 0x80, the step back lands on
    // the space, whose length 1 does not reach the end; without this test the stray byte would be
    // cut off along with the space.
    if (start + len != end || !IsWhiteSpace(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_method_token(std::string_view method) { return is_http_token(method); }

std::optional<std::string> normalize_path(std::string_view path) {
  // The query goes first, so a ".." or "://" inside it does not reject the path, and white space
  // before the "?" is then trimmed too: "/a ?next=.." gives "/a".
  path = path.substr(0, path.find('?'));
  path = trim_white_space(path);
  if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos ||
      path.find('\\') != std::string_view::npos || path.find("://") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

// Works on bytes, not characters, so "é" (C3 A9) becomes "%C3%A9".
std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string escape_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // "%" is not in this list, so a path that already holds "%20" keeps it and is not escaped
    // twice.
    const bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '<' || c == '>' ||
                        c == '`' || c == '{' || c == '}' || c == '?';
    if (escape) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string with_query(std::string_view path, const Query& query) {
  // Pointers into `query` avoid copying the entries. The stable sort below keeps repeated keys in
  // the caller's order: b=2, a=1, b=1 gives "?a=1&b=2&b=1".
  std::vector<const std::pair<std::string, std::string>*> kept;
  for (const auto& entry : query) {
    if (!entry.second.empty()) kept.push_back(&entry);
  }
  if (kept.empty()) return std::string(path);
  // std::string compares bytes as unsigned char, a prefix first.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string out(path);
  out.push_back('?');
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('&');
    out += encode(kept[i]->first);
    out.push_back('=');
    out += encode(kept[i]->second);
  }
  return out;
}

// Success takes both a 200 or 201 status and a payload whose "ok" is the boolean true; a 200
// without it is still an error. The error text prefers the payload's own "message" and falls back
// to one chosen by status when that is missing, not a string or blank.
CallResult call_outcome(long status, Json payload, bool token_sent) {
  bool ok_member = false;
  if (payload.is_object()) {
    auto it = payload.find("ok");
    ok_member = it != payload.end() && it->is_boolean() && it->get<bool>();
  }
  if ((status == 200 || status == 201) && ok_member) return CallResult(std::move(payload));

  std::string message;
  if (payload.is_object()) {
    auto it = payload.find("message");
    if (it != payload.end() && it->is_string()) {
      message = std::string(trim_white_space(it->get_ref<const std::string&>()));
    }
  }
  if (message.empty()) {
    if (status == 401) {
      // With a token sent, a 401 means the login no longer holds; without one, it is reported as a
      // wrong account or password.
      message = token_sent ? "登录已失效，请重新登录" : "账号或密码错误";
    } else if (status == 429) {
      message = "登录太频繁，请稍后再试";
    } else {
      message = "请求失败（" + std::to_string(status) + "）";
    }
  }
  return std::to_string(status) + ":" + message;
}

void call(HttpClient& client, const Backend& backend, CallRequest request, CallDone done) {
  const std::string method = AsciiUpper(request.method);
  const auto path = normalize_path(request.path);
  if (!path) {
    done(std::string(kInvalidPath));
    return;
  }
  // Sealing and opening both use this form, without query or escapes, so it must stay the same for
  // the request and its answer.
  std::string api_path = std::string(kApiPrefix) + *path;
  const std::string target = with_query(*path, request.query);
  // with_query leaves the (query-free) path in front of the first "?".
  const std::size_t q = target.find('?');
  // Only the part before "?" is escaped here. with_query has already encoded the keys and values,
  // and escape_path would turn the "?" itself into "%3F".
  std::string url = backend.base_url + escape_path(std::string_view(target).substr(0, q));
  if (q != std::string::npos) url += target.substr(q);
  if (!is_method_token(method)) {
    done(std::string(kInvalidPath));
    return;
  }

  HttpRequest http;
  http.method = method;
  http.url = std::move(url);
  http.headers.emplace_back("accept", "application/json");
  http.headers.emplace_back("x-device-id", std::move(request.device_id));
  http.headers.emplace_back("x-client", "desktop");
  const bool token_sent = request.token.has_value();
  if (token_sent) http.headers.emplace_back("authorization", "Bearer " + *request.token);
  // A GET carries no body, so a body set in the request is ignored.
  if (method != "GET") {
    const Json payload = request.body ? std::move(*request.body) : Json::object();
    auto sealed = seal_text(backend.key, method, api_path, payload, backend.clock);
    if (!sealed) {
      done(std::string(kSealFailed));
      return;
    }
    http.headers.emplace_back("content-type", "application/json");
    http.body = std::move(*sealed);
  }

  // The callback can run after call() has returned, so it owns copies of the key and clock and
  // keeps no reference to `backend`.
  client.Send(std::move(http), [done = std::move(done), method, api_path = std::move(api_path),
                                key = backend.key, clock = backend.clock,
                                token_sent](HttpResponse response) {
    if (!response.answered) {
      done(std::string(kNetworkFailed));
      return;
    }
    std::optional<Json> payload;
    if (response.body_complete) {
      const Json answer = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
      // A body that is incomplete, not JSON or does not open leaves `payload` empty. call_outcome
      // then gets an empty object and reports an error by status, even for a 200.
      if (!answer.is_discarded()) payload = open(key, method, api_path, answer, clock);
    }
    done(call_outcome(response.status, payload ? std::move(*payload) : Json::object(), token_sent));
  });
}

CallResult call_and_wait(HttpClient& client, const Backend& backend, CallRequest request) {
  // std::function needs a copyable callable and a promise can only be moved, so the callback
  // refers to this local one; get() keeps it in scope until the result is set.
  std::promise<CallResult> promise;
  auto future = promise.get_future();
  call(client, backend, std::move(request),
       [&promise](CallResult r) { promise.set_value(std::move(r)); });
  return future.get();
}

}  // namespace gateway
