/*
 * Checks a package file against an ECDSA P-256 public key supplied as base64 text. Both public
 * functions obtain the key through the same strict path, which decodes the text, parses the DER
 * and confirms the curve, so they accept exactly the same keys. The signature check then streams
 * the file through a SHA-256 verification context and decides only after the last byte. A failure
 * at any stage gives false with no reason attached, and the key and context are released by their
 * smart pointers.
 */
#include "update/package_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace update {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Standard base64 with canonical padding, no line breaks.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
  // Each group of four characters gives three bytes, so a length that is not a multiple of four is
  // refused before the buffer is sized.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  // For a 91-byte key the text is 124 characters ending in "==": 93 bytes are decoded and the two
  // padding bytes cut off, since they would otherwise count as trailing data in P256Key.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

Key P256Key(std::string_view public_key_b64) {
  auto der = DecodeBase64(public_key_b64);
  if (!der) return nullptr;
  const unsigned char* p = der->data();
  Key key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())));
  // d2i_PUBKEY moves p past what it parsed, so p short of the end means extra bytes after the key,
  // and the key is refused.
  if (!key || p != der->data() + der->size() || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  char group[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &len) != 1 ||
      std::string_view(group, len) != "prime256v1") {
    return nullptr;
  }
  return key;
}

}  // namespace

bool PackageKeyOk(std::string_view public_key_b64) { return P256Key(public_key_b64) != nullptr; }

bool PackageSignatureOk(const std::filesystem::path& file, std::string_view signature,
                        std::string_view public_key_b64) {
  Key key = P256Key(public_key_b64);
  if (!key || signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buf(1 << 16);
  bool read_ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal can interrupt the read before any data arrives; the same read is then tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_ok = false;
    if (n <= 0) break;
    if (EVP_DigestVerifyUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1) {
      read_ok = false;
      break;
    }
  }
  ::close(fd);
  // A read error also ends the loop, so read_ok keeps a partly hashed file from reaching the final
  // check.
  return read_ok &&
         EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size()) == 1;
}

}  // namespace update
