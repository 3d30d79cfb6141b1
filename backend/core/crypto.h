// Small cryptographic helpers of the backend: secure random bytes, hashes,
// password hashing and token encodings, all on OpenSSL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace backend {

// Bytes from the operating system's secure random source; throws
// std::runtime_error when the source fails.
std::string RandomBytes(size_t n);

// Lower-case hexadecimal of the bytes.
std::string Hex(std::string_view bytes);

// URL-safe Base64 without padding (RFC 4648 section 5): safe in headers,
// paths and query strings.
std::string Base64Url(std::string_view bytes);

std::string Sha256Hex(std::string_view data);
std::string HmacSha256Hex(std::string_view key, std::string_view data);

// Constant-time comparison of two texts (the length is not hidden).
bool SecureEquals(std::string_view a, std::string_view b);

// Slow salted hash of a secret (PBKDF2-HMAC-SHA256 with a random 16-byte
// salt), written as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
std::string HashSecret(std::string_view secret, uint32_t iterations);

// Checks a secret against a text written by HashSecret, with the iteration
// count stored in it. A malformed stored text never matches.
bool VerifySecret(std::string_view secret, std::string_view stored);

// The iteration count used for passwords and PINs unless configured
// otherwise.
inline constexpr uint32_t kDefaultHashIterations = 310000;

}  // namespace backend
