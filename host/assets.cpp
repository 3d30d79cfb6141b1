/*
 * Turns a web view request into content: the target is cut down to a path, the path is looked up
 * in an asset table, and the asset found is unpacked with Brotli. Content types are chosen
 * separately, from the file extension. No state is kept between calls, and a found asset is a
 * pointer into the caller's table.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace host {

std::string_view ContentTypeFor(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  }};
  // Only the last segment is searched for a dot, so "/v1.2/readme" counts as having no extension.
  const auto slash = file_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The last dot decides: "app.min.JS" gives "JS", lowered to "js" before the lookup.
  std::string ext(base.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::string RequestPath(std::string_view target) {
  const auto end = target.find_first_of("?#");
  // Without a query or fragment, end is npos and substr takes the whole target. "?x=1" leaves an
  // empty path, which becomes "/".
  std::string path(target.substr(0, end));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

namespace {

const Asset* Exact(std::span<const Asset> table, std::string_view path) {
  for (const Asset& a : table) {
    if (a.path == path) return &a;
  }
  return nullptr;
}

}  // namespace

const Asset* FindAsset(std::span<const Asset> table, std::string_view path) {
  const std::string p(path);
  // The exact path wins over the derived ones. For "/" the candidates are "/", "/.html" and
  // "//index.html", so the entry page is normally reached through the fallback below.
  for (const std::string& candidate : {p, p + ".html", p + "/index.html"}) {
    if (const Asset* a = Exact(table, candidate)) return a;
  }
  return Exact(table, "/index.html");
}

std::optional<std::string> Decompress(const Asset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  const uint8_t* next_in = asset.data;
  size_t avail_in = asset.size;
  std::array<uint8_t, 64 * 1024> buffer;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole stream is offered at once, so a request for more input means it is truncated and
  // ends the loop as a failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buffer.data();
    size_t avail_out = buffer.size();
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after a complete stream also count as corruption.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace host
