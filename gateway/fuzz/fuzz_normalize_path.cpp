// Call paths come from the page: whatever normalize_path accepts must stay
// under the API base, and the URL built from it must be a plain URL path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gateway/api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto path = gateway::normalize_path(input);
  if (!path) return 0;
  const std::string& p = *path;
  if (p.empty() || p[0] != '/' || p.find("..") != std::string::npos ||
      p.find('\\') != std::string::npos || p.find("://") != std::string::npos ||
      p.find('?') != std::string::npos) {
    std::abort();
  }
  if (gateway::trim_white_space(p) != p) std::abort();
  const std::string url_path = gateway::escape_path(p);
  for (char ch : url_path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || c == '#' || c == '?') std::abort();
  }
  const std::string q = gateway::with_query(p, {{input, input}, {"k", "v"}});
  if (q.compare(0, p.size(), p) != 0 || q[p.size()] != '?') std::abort();
  for (std::size_t i = p.size() + 1; i < q.size(); ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    if (c <= 0x20 || c >= 0x7F || c == '#' || c == '?') std::abort();
  }
  return 0;
}
