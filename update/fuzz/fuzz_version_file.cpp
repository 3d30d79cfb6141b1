// The version file is whatever the network hands us: any bytes must decode to
// valid UTF-8 and then either be refused or read to a version that reads back
// the same from a tidy file and from the same file with CRLF line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/version.h"

namespace {

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string WithCrlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Undecoded bytes must not trip the reader either.
  (void)update::ParseVersionFile(bytes);

  const std::string text = update::DecodeUtf8Lossy(bytes);
  if (!update::IsValidUtf8(text)) std::abort();
  if (update::IsValidUtf8(bytes) && text != bytes) std::abort();
  if (update::DecodeUtf8Lossy(text) != text) std::abort();

  const auto version = update::ParseVersionFile(text);
  if (update::ParseVersionFile(WithCrlf(text)) != version) std::abort();
  if (update::ParseVersionFile("\n \t\r\n" + text) != version) std::abort();
  if (!version) return 0;

  const std::string& name = version->name;
  if (!update::IsValidUtf8(name) || name.find('\n') != std::string::npos) std::abort();
  if (!name.empty() && (IsAsciiSpace(name.front()) || IsAsciiSpace(name.back()))) std::abort();
  // The marker is the third line, so a file without a name cannot force.
  if (name.empty()) {
    if (version->force) std::abort();
    return 0;
  }
  const std::string tidy = "+" + std::to_string(version->code) + "\n" + name + "\n" +
                           (version->force ? "FORCE" : "no") + "\n0\n";
  if (update::ParseVersionFile(tidy) != version) std::abort();
  return 0;
}
