// Opening answers from an untrusted peer: any bytes, as a JSON answer or as
// the envelope bytes themselves, must fail cleanly or open to JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gateway/envelope.h"

namespace {

const gateway::EnvelopeKey& Key() {
  static const gateway::EnvelopeKey key =
      *gateway::EnvelopeKey::FromText("FuzzKey0123456789abcdefghijklmno");
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::int64_t now = 1700000000;
  gateway::Json answer;
  if (data[0] & 1) {
    // Envelope bytes: stamp the clock with their own timestamp so the
    // reader gets past the freshness check.
    if (input.size() >= 7) {
      now = (std::int64_t{static_cast<unsigned char>(input[3])} << 24) |
            (std::int64_t{static_cast<unsigned char>(input[4])} << 16) |
            (std::int64_t{static_cast<unsigned char>(input[5])} << 8) |
            std::int64_t{static_cast<unsigned char>(input[6])};
    }
    answer = gateway::Json{{"d", gateway::base64_encode(input)}, {"v", 1}};
  } else {
    answer = gateway::Json::parse(input, nullptr, /*allow_exceptions=*/false);
  }
  const gateway::Clock clock = [now] { return now; };
  const char* method = (data[0] & 2) ? "POST" : "GET";
  auto opened = gateway::open(Key(), method, "/api/v1/me", answer, clock);
  if (opened) {
    // Whatever opens seals and opens again to the same value.
    auto sealed = gateway::seal(Key(), method, "/api/v1/me", *opened, clock);
    if (!std::holds_alternative<gateway::Json>(sealed)) std::abort();
    auto again = gateway::open(Key(), method, "/api/v1/me", std::get<gateway::Json>(sealed), clock);
    if (!again || *again != *opened) std::abort();
  }
  return 0;
}
