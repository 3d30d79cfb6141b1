// The strict Base64 decoder: whatever it accepts is exactly the canonical
// encoding of what it returns, and every encoding decodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gateway/envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (auto decoded = gateway::base64_decode(input)) {
    if (gateway::base64_encode(*decoded) != input) std::abort();
  }
  auto round = gateway::base64_decode(gateway::base64_encode(input));
  if (!round || *round != input) std::abort();
  return 0;
}
