// The published version file and the rule for trusted update addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update {

// The parsed version file.
struct RemoteVersion {
  std::uint32_t code = 0;
  std::string name;
  bool force = false;

  bool operator==(const RemoteVersion&) const = default;
};

// Decodes bytes as UTF-8, replacing every invalid sequence by U+FFFD.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Parses the three-line version file (code, optional name, optional force
// marker); nothing when the file is invalid.
std::optional<RemoteVersion> ParseVersionFile(std::string_view text);

// A URL is trusted when its scheme is exactly "https" and its host equals
// `trusted_host`, ignoring ASCII letter case. Port, path and query are not
// examined. Unparsable URLs are not trusted.
bool AssertUpdateUrl(std::string_view url, std::string_view trusted_host);

}  // namespace update
