/*
 * Wraps OpenSSL for random bytes, digests and secret hashing, and writes binary results as hex or
 * Base64 text. HashSecret joins the scheme, iteration count, salt and PBKDF2 output with dollar
 * signs; VerifySecret splits that text, repeats the derivation with the stored salt and count, and
 * compares in constant time. The two must change together, since stored texts can be checked only
 * while VerifySecret still reads their format. A failing random, PBKDF2 or HMAC call throws, while
 * a malformed stored text just gives false.
 */
#include "backend/core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace backend {

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("secure random source failed");
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a byte such as 0xe9 in a signed char would be negative and give an
  // index outside kDigits.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0f]);
  }
  return out;
}

namespace {

// out may hold part of the result when this returns false.
bool FromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    // from_chars stops at the first non-hex character, so "4g" reads as 4 without an error; the
    // end pointer is what rejects it.
    if (ec != std::errc() || p != hex.data() + i + 2) return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

std::string Pbkdf2(std::string_view secret, std::string_view salt, uint32_t iterations) {
  // 32 bytes is the SHA-256 output size, and VerifySecret accepts exactly that length.
  std::string out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

constexpr std::string_view kScheme = "pbkdf2-sha256";

}  // namespace

std::string Base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Each 3 bytes become 4 characters of 6 bits: "Man" gives "TWFu". The leftovers below give 2 or
  // 3 characters: "M" gives "TQ" and "Ma" gives "TWE".
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = at(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (rest == 2) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest,
           &len) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

bool SecureEquals(std::string_view a, std::string_view b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string HashSecret(std::string_view secret, uint32_t iterations) {
  // VerifySecret refuses a count of 0. It also refuses one above 10,000,000, so a higher count
  // here would produce a text that never matches.
  if (iterations == 0) iterations = 1;
  std::string salt = RandomBytes(16);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" +
         Hex(Pbkdf2(secret, salt, iterations));
}

bool VerifySecret(std::string_view secret, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty parts are kept and the last part runs to the end of the text, so a well-formed text
  // gives exactly 4.
  while (true) {
    size_t bar = stored.find('$', start);
    parts.push_back(stored.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  uint32_t iterations = 0;
  auto [p, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The end pointer rejects trailing text such as "310000x". The upper bound limits the work a
  // damaged count can cause and keeps the value within int for Pbkdf2.
  if (ec != std::errc() || p != parts[1].data() + parts[1].size() || iterations == 0 ||
      iterations > 10'000'000) {
    return false;
  }
  std::string salt;
  std::string expected;
  if (!FromHex(parts[2], salt) || !FromHex(parts[3], expected) || expected.size() != 32) {
    return false;
  }
  return SecureEquals(Pbkdf2(secret, salt, iterations), expected);
}

}  // namespace backend
