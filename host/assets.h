// The interface files compiled into the program, Brotli-compressed, and the
// lookup the web view's requests go through.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

struct Asset {
  std::string_view path;          // absolute, e.g. "/assets/index-abc.js"
  std::string_view content_type;  // follows from the file name
  const unsigned char* data;      // Brotli stream
  std::size_t size;
};

// The table generated from the interface build (defined by the build).
std::span<const Asset> EmbeddedAssets();

// The content type served for a file name (by its extension).
std::string_view ContentTypeFor(std::string_view file_name);

// The path part of a request target: no query, no fragment, never empty.
std::string RequestPath(std::string_view target);

// Finds the asset answering `path`: the path itself, then path + ".html",
// then path + "/index.html", then "/index.html". nullptr when even the entry
// page is missing.
const Asset* FindAsset(std::span<const Asset> table, std::string_view path);

// The decompressed bytes of one asset; nullopt when the stream is corrupt.
std::optional<std::string> Decompress(const Asset& asset);

}  // namespace host
