// Sealed envelope: every request body sent to the CRM backend and every answer
// that comes back is a JSON object {"d": <Base64 of the envelope bytes>, "v": 1}.
//
// Envelope bytes:
//   offset  size    field
//   0       2       magic "TR"
//   2       1       format version 1
//   3       4       timestamp, seconds since 1970 (unsigned 32-bit, big-endian)
//   7       12      nonce (fresh random bytes for every envelope)
//   19      n + 16  AES-256-GCM ciphertext of the compact JSON payload, then the tag
//
// The associated data binds an envelope to one request:
//   "TR1|" + METHOD + "|" + API path + "|" + decimal timestamp
// where the API path is "/api/v1" + the normalised call path, without query.
//
// The same key serves both directions, so this library is used by the client
// (seal requests, open answers) and by the development backend (open
// requests, seal answers). It has no network dependency.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace gateway {

// Keeps object members in the order received and integers apart from floats.
using Json = nlohmann::ordered_json;

// The 32-byte AES-256 key. It is configured as 32 ASCII letters or digits
// whose bytes are the key itself (no derivation).
struct EnvelopeKey {
  std::array<unsigned char, 32> bytes{};

  // Accepts exactly 32 ASCII letters or digits; anything else gives nullopt.
  static std::optional<EnvelopeKey> FromText(std::string_view text);
};

// The key of this build (korvane::config::kEnvelopeKey). The build refuses
// keys of the wrong shape, so this never fails.
const EnvelopeKey& configured_key();

// Seconds since 1970-01-01 00:00 UTC; may be negative (clock before 1970).
// An empty Clock means the system clock. Tests inject their own.
using Clock = std::function<std::int64_t()>;

// Answers are accepted when their timestamp is at most this many seconds
// away from the local clock, in either direction.
inline constexpr std::uint32_t kFreshnessWindow = 300;

// Envelope byte layout.
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kHeaderSize = 19;  // magic, version, ts, nonce
inline constexpr std::size_t kMinEnvelopeSize = kHeaderSize + kTagSize;  // 35

// The sealing failure text, also the pipeline's error text for it.
inline constexpr std::string_view kSealFailed = "0:加密失败";

// "TR1|" + method (ASCII upper-cased here) + "|" + api_path + "|" + ts.
std::string aad_bytes(std::string_view method, std::string_view api_path, std::uint32_t ts);

// The clock reduced to its low 32 bits; 0 when it reads before 1970.
std::uint32_t now_secs(const Clock& clock = {});

// Seals `payload` for a request (or, on the backend, an answer) to
// `method` + `api_path`. Answers {"d": ..., "v": 1}, or kSealFailed when the
// random source, the JSON writing (e.g. invalid UTF-8 in a string) or the
// cipher fails.
std::variant<Json, std::string> seal(const EnvelopeKey& key, std::string_view method,
                                     std::string_view api_path, const Json& payload,
                                     const Clock& clock = {});

// seal(), as the compact JSON text of the envelope object, {"d":"...","v":1}
// (what seal(...).dump() gives, written without building the object);
// nullopt where seal() gives kSealFailed.
std::optional<std::string> seal_text(const EnvelopeKey& key, std::string_view method,
                                     std::string_view api_path, const Json& payload,
                                     const Clock& clock = {});

// An opened envelope with the fields a receiver may want besides the payload
// (the backend keeps nonces to refuse replays).
struct Opened {
  Json payload;
  std::uint32_t timestamp = 0;
  std::array<unsigned char, kNonceSize> nonce{};
};

// Opens `answer` (an envelope object) sealed for `method` + `api_path`.
// nullopt when: "v" is not the JSON integer 1; "d" is not a string of strict
// Base64; the bytes are fewer than 35 or do not start with "TR", 1; the
// timestamp is more than 300 s away from now_secs(clock); authentication
// fails; or the plaintext is not JSON.
std::optional<Opened> open_detailed(const EnvelopeKey& key, std::string_view method,
                                    std::string_view api_path, const Json& answer,
                                    const Clock& clock = {});

// open_detailed, payload only.
std::optional<Json> open(const EnvelopeKey& key, std::string_view method, std::string_view api_path,
                         const Json& answer, const Clock& clock = {});

// RFC 4648 section 4 Base64 (standard alphabet, "=" padding).
std::string base64_encode(std::string_view bytes);

// Strict decoding: the length is a multiple of 4, only alphabet characters
// with at most two "=" at the very end, and unused trailing bits are zero.
// No white space is allowed. nullopt when the text is not canonical Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace gateway
