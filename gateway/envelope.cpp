/*
 * Seals JSON payloads with AES-256-GCM and opens sealed answers. The envelope is two magic bytes,
 * a version, a four-byte timestamp, the nonce, the ciphertext and the tag, carried as Base64 in
 * the "d" member of a small JSON object. seal and seal_text share SealBytes and differ only in the
 * form they return; open is open_detailed without the timestamp and nonce. Method, path and
 * timestamp are not encrypted but are authenticated through aad_bytes, so an envelope opens only
 * for the call it was sealed for.
 */
#include "gateway/envelope.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include "korvane_config.h"

namespace gateway {
namespace {

// SealBytes writes these three bytes and open_detailed requires them. aad_bytes spells out the
// same "TR1" on its own, and the "v" member repeats the version, so a change here has to be made
// in those places too.
constexpr unsigned char kMagic0 = 'T';
constexpr unsigned char kMagic1 = 'R';
constexpr unsigned char kVersion = 1;

bool IsAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The value of a Base64 alphabet character.
int Base64Value(char c) {
  // Expects a character already known to be in the alphabet, as base64_decode ensures; anything
  // else would come out as 63, the value of "/".
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Lets the many early returns in sealing and opening release the context without cleanup code of
// their own.
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// AES-256-GCM, fetched from the provider once: an implicit fetch on every
// EVP_*Init costs more than sealing a small payload.
const EVP_CIPHER* Aes256Gcm() {
  // Initialised once even with several threads calling, and kept for the life of the process. A
  // failed fetch stays null, which is why callers test for it.
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

// Fills `out` from the kernel's secure random source.
bool SecureRandom(unsigned char* out, std::size_t len) {
  while (len > 0) {
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so the loop
    // goes on until the buffer is full.
    ssize_t got = getrandom(out, len, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    len -= static_cast<std::size_t>(got);
  }
  return true;
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Both lengths are bounded by the caller; OpenSSL takes int lengths.
bool FitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX) - 64; }

}  // namespace

std::optional<EnvelopeKey> EnvelopeKey::FromText(std::string_view text) {
  EnvelopeKey key;
  // The characters themselves are the key bytes, with no decoding or derivation, so the text must
  // be exactly as long as the key.
  if (text.size() != key.bytes.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsAlnum(text[i])) return std::nullopt;
    key.bytes[i] = static_cast<unsigned char>(text[i]);
  }
  return key;
}

const EnvelopeKey& configured_key() {
  static const EnvelopeKey key = [] {
    auto k = EnvelopeKey::FromText(korvane::config::kEnvelopeKey);
    // The build checks the setting's shape; an empty key here would be a
    // broken build, never a run-time condition.
    return k ? *k : EnvelopeKey{};
  }();
  return key;
}

// Builds the authenticated text, for example "TR1|POST|/api/v1/auth/login|1700000000". The
// method's case does not matter, but the path is taken byte for byte, so both sides must use the
// same spelling.
std::string aad_bytes(std::string_view method, std::string_view api_path, std::uint32_t ts) {
  std::string out = "TR1|";
  // The extra 12 covers the two bars and the ten digits of the largest 32-bit timestamp.
  out.reserve(out.size() + method.size() + api_path.size() + 12);
  for (char c : method) out.push_back(AsciiUpper(c));
  out.push_back('|');
  out.append(api_path);
  out.push_back('|');
  out.append(std::to_string(ts));
  return out;
}

std::uint32_t now_secs(const Clock& clock) {
  std::int64_t secs;
  if (clock) {
    secs = clock();
  } else {
    secs = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
               .time_since_epoch()
               .count();
  }
  // A time before 1970 becomes 0, and a later one keeps its low 32 bits, since the envelope has
  // four bytes for it.
  if (secs < 0) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(secs) & 0xFFFFFFFFu);
}

namespace {

// Base64 of `bytes` appended to `out`.
void AppendBase64(std::string& out, std::string_view bytes) {
  // EVP_EncodeBlock takes an int length: encode in chunks of whole triplets.
  constexpr std::size_t kChunk = 3 * (1 << 20);
  // Text already in `out` is kept and encoding starts behind it. Five bytes need (5 + 2) / 3 * 4 =
  // 8 characters, plus one place for the NUL.
  std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4 + 1);  // EVP_EncodeBlock adds a NUL
  for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
    // Every chunk but the last is whole triplets, so "=" can only appear at the very end; each
    // chunk also overwrites the NUL left by the one before.
    const std::size_t n = std::min(kChunk, bytes.size() - pos);
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                    Bytes(bytes.substr(pos, n)), static_cast<int>(n));
    at += static_cast<std::size_t>(len);
  }
  out.resize(at);
}

// The envelope bytes of a seal (header, ciphertext, tag); nullopt when the
// random source, the JSON writing or the cipher fails.
std::optional<std::string> SealBytes(const EnvelopeKey& key, std::string_view method,
                                     std::string_view api_path, const Json& payload,
                                     const Clock& clock) {
  // Read once, because the header and the authenticated text must hold the same value or the
  // envelope will not open.
  const std::uint32_t ts = now_secs(clock);

  std::array<unsigned char, kNonceSize> nonce{};
  // Each seal needs a new nonce: using one twice with the same key breaks both the secrecy and the
  // authentication of GCM.
  if (!SecureRandom(nonce.data(), nonce.size())) return std::nullopt;

  std::string plaintext;
  try {
    plaintext = payload.dump();  // compact; throws on invalid UTF-8
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!FitsInt(plaintext.size())) return std::nullopt;

  // The set-up takes two init calls because the nonce length must be set after the cipher is
  // chosen and before the nonce is read.
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || Aes256Gcm() == nullptr ||
      EVP_EncryptInit_ex(ctx.get(), Aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) != 1) {
    return std::nullopt;
  }

  const std::string aad = aad_bytes(method, api_path, ts);
  // GCM ciphertext is as long as its plaintext, so the full size is known now and the cipher can
  // write straight into place.
  std::string env(kHeaderSize + plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(env.data());
  out[0] = kMagic0;
  out[1] = kMagic1;
  out[2] = kVersion;
  // Big-endian, whatever the machine: 0x01020304 is stored as 01 02 03 04. open_detailed reads it
  // back in the same order.
  out[3] = static_cast<unsigned char>(ts >> 24);
  out[4] = static_cast<unsigned char>(ts >> 16);
  out[5] = static_cast<unsigned char>(ts >> 8);
  out[6] = static_cast<unsigned char>(ts);
  std::copy(nonce.begin(), nonce.end(), out + 7);

  int len = 0;
  // A null output buffer marks the input as authenticated data only. This must come before any
  // plaintext is passed in.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  int written = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out + kHeaderSize, &len, Bytes(plaintext),
                          static_cast<int>(plaintext.size())) != 1) {
      return std::nullopt;
    }
    written = len;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), out + kHeaderSize + written, &len) != 1) return std::nullopt;
  written += len;
  if (static_cast<std::size_t>(written) != plaintext.size()) return std::nullopt;
  // The tag exists only once EVP_EncryptFinal_ex has succeeded; it goes right behind the
  // ciphertext.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out + kHeaderSize + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return env;
}

}  // namespace

std::variant<Json, std::string> seal(const EnvelopeKey& key, std::string_view method,
                                     std::string_view api_path, const Json& payload,
                                     const Clock& clock) {
  auto env = SealBytes(key, method, api_path, payload, clock);
  if (!env) return std::string(kSealFailed);
  Json envelope = Json::object();
  envelope["d"] = base64_encode(*env);
  envelope["v"] = 1;
  return envelope;
}

// Gives the text of the object seal() would build, but writes it directly into one string without
// building a JSON value first.
std::optional<std::string> seal_text(const EnvelopeKey& key, std::string_view method,
                                     std::string_view api_path, const Json& payload,
                                     const Clock& clock) {
  auto env = SealBytes(key, method, api_path, payload, clock);
  if (!env) return std::nullopt;
  // Base64 needs no JSON escaping, so the text is written as it is.
  constexpr std::string_view kHead = R"({"d":")";
  constexpr std::string_view kTail = R"(","v":1})";
  std::string text;
  // The 1 leaves room for the NUL that AppendBase64 needs for a moment, so the string does not
  // have to grow.
  text.reserve(kHead.size() + (env->size() + 2) / 3 * 4 + 1 + kTail.size());
  text.append(kHead);
  AppendBase64(text, *env);
  text.append(kTail);
  return text;
}

// Runs the cheap checks on shape, version and age first and decrypts last. Every failure gives the
// same nullopt, so a caller cannot tell a stale envelope from an altered one.
std::optional<Opened> open_detailed(const EnvelopeKey& key, std::string_view method,
                                    std::string_view api_path, const Json& answer,
                                    const Clock& clock) {
  bool version_ok = false;
  std::string_view d;
  if (answer.is_object()) {
    auto v = answer.find("v");
    // Only the integer 1 counts, not 1.0 or "1". The library stores signed and unsigned integers
    // apart, so each is compared in its own type.
    version_ok =
        v != answer.end() && v->is_number_integer() &&
        (v->is_number_unsigned() ? v->get<std::uint64_t>() == 1 : v->get<std::int64_t>() == 1);
    auto dm = answer.find("d");
    if (dm != answer.end() && dm->is_string()) d = dm->get_ref<const std::string&>();
  }

  std::optional<std::string> bytes = base64_decode(d);
  if (!bytes) return std::nullopt;
  // Has to come before the header bytes are read and before ct_len is computed, as that
  // subtraction would wrap on a shorter input.
  if (!version_ok || bytes->size() < kMinEnvelopeSize) return std::nullopt;
  const auto* in = Bytes(*bytes);
  if (in[0] != kMagic0 || in[1] != kMagic1 || in[2] != kVersion) return std::nullopt;
  if (!FitsInt(bytes->size())) return std::nullopt;

  Opened opened;
  // Each byte is widened first; otherwise it would be promoted to int, and a top byte of 0x80 or
  // more would be shifted into the sign bit.
  opened.timestamp = (std::uint32_t{in[3]} << 24) | (std::uint32_t{in[4]} << 16) |
                     (std::uint32_t{in[5]} << 8) | std::uint32_t{in[6]};
  const std::uint32_t now = now_secs(clock);
  // Subtracts the smaller from the larger so that the unsigned result cannot wrap: a stamp of 1000
  // read at 970 differs by 30. Clocks may therefore be off in either direction, and a difference
  // equal to the window still passes.
  const std::uint32_t diff =
      now > opened.timestamp ? now - opened.timestamp : opened.timestamp - now;
  if (diff > kFreshnessWindow) return std::nullopt;
  std::copy(in + 7, in + kHeaderSize, opened.nonce.begin());

  const std::size_t ct_len = bytes->size() - kMinEnvelopeSize;
  const unsigned char* ct = in + kHeaderSize;
  const unsigned char* tag = ct + ct_len;

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || Aes256Gcm() == nullptr ||
      EVP_DecryptInit_ex(ctx.get(), Aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), opened.nonce.data()) != 1) {
    return std::nullopt;
  }
  // Uses the timestamp from the envelope, not the current time. That header field is sent in the
  // clear, and a changed value makes the tag check fail.
  const std::string aad = aad_bytes(method, api_path, opened.timestamp);
  int len = 0;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  std::string plaintext(ct_len, '\0');
  auto* pt = reinterpret_cast<unsigned char*>(plaintext.data());
  int written = 0;
  if (ct_len > 0) {
    if (EVP_DecryptUpdate(ctx.get(), pt, &len, ct, static_cast<int>(ct_len)) != 1) {
      return std::nullopt;
    }
    written = len;
  }
  // The tag buffer is not written by OpenSSL; the cast only satisfies the API.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<unsigned char*>(tag)) != 1) {
    return std::nullopt;
  }
  // This call compares the tag. Until it succeeds the decrypted bytes are unverified, so they are
  // not parsed before this point.
  if (EVP_DecryptFinal_ex(ctx.get(), pt + written, &len) != 1) return std::nullopt;

  // Authentic bytes can still fail here: an empty or malformed text is discarded rather than
  // thrown on.
  opened.payload = Json::parse(plaintext, nullptr, /*allow_exceptions=*/false);
  if (opened.payload.is_discarded()) return std::nullopt;
  return opened;
}

std::optional<Json> open(const EnvelopeKey& key, std::string_view method, std::string_view api_path,
                         const Json& answer, const Clock& clock) {
  auto opened = open_detailed(key, method, api_path, answer, clock);
  if (!opened) return std::nullopt;
  return std::move(opened->payload);
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  AppendBase64(out, bytes);
  return out;
}

// Accepts exactly one spelling for each byte string and returns nullopt for any other. Empty text
// is valid and gives an empty string.
std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  // EVP_DecodeBlock is lenient (it skips surrounding white space and decodes
  // the padding as zero bytes), so the text is checked first: only alphabet
  // characters, at most two "=" at the very end, and zero bits in the last
  // character beyond the bytes it carries. Nothing else is canonical Base64.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // In "T===" the first "=" is at index 1, and 1 + 2 < 4 rejects it; in "TQ==" it is at index
      // 2 and passes.
      if (i + 2 < text.size()) return std::nullopt;  // only in the last two places
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // nothing after "="
    if (!(IsAlnum(c) || c == '+' || c == '/')) return std::nullopt;
  }
  if (padding > 0) {
    // "TQ==" and "TR==" would both decode to "M". Q is 16, whose low four bits are zero; R is 17,
    // whose lowest bit is set, so only the first is accepted.
    const int last = Base64Value(text[text.size() - padding - 1]);
    const int unused = padding == 1 ? 0x03 : 0x0F;  // 2 or 4 bits
    if ((last & unused) != 0) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t at = 0;
  constexpr std::size_t kChunk = 4 * (1 << 20);
  for (std::size_t pos = 0; pos < text.size(); pos += kChunk) {
    // Chunks are whole groups of four characters, so each decodes on its own and padding can only
    // fall in the last one.
    const std::size_t n = std::min(kChunk, text.size() - pos);
    const int len = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                    Bytes(text.substr(pos, n)), static_cast<int>(n));
    if (len < 0 || static_cast<std::size_t>(len) != n / 4 * 3) return std::nullopt;
    at += static_cast<std::size_t>(len);
  }
  // The decoder counts padding as zero bytes, so these are dropped at the end: "TQ==" yields three
  // bytes, of which one is kept.
  out.resize(out.size() - padding);
  return out;
}

}  // namespace gateway
