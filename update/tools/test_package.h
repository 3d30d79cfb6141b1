// Stand-in Debian packages and their signatures, for the local update site
// and the tests: an ar archive that opens like a .deb (the "debian-binary"
// member first), padded to the size asked for, signed the way releases are
// (ECDSA P-256 over SHA-256, DER).
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace update::testing {

// One ar member: its 60-byte header, its bytes, and a newline to an even size.
inline std::string ArMember(const std::string& name, const std::string& bytes) {
  char header[61];
  std::snprintf(header, sizeof header, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0",
                "0", "100644", bytes.size());
  std::string out(header, 60);
  out += bytes;
  if (bytes.size() % 2 == 1) out += '\n';
  return out;
}

// A .deb-shaped archive of `size` bytes (never less than its members).
inline std::string MakeDebianArchive(std::size_t size) {
  std::string out = "!<arch>\n" + ArMember("debian-binary", "2.0\n");
  const std::size_t used = out.size() + 60;
  std::string filler(size > used ? size - used : 0, '\0');
  for (std::size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>((i * 131) & 0x7F);
  out += ArMember("data.tar.xz", filler);
  // Without the last member's padding byte when that makes the size exact.
  if (out.size() == size + 1) out.pop_back();
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using SigningKey = std::unique_ptr<EVP_PKEY, PkeyFree>;

inline SigningKey NewSigningKey() { return SigningKey(EVP_EC_gen("P-256")); }

inline SigningKey ReadSigningKey(const std::string& pem_path) {
  std::FILE* f = std::fopen(pem_path.c_str(), "r");
  if (f == nullptr) return nullptr;
  SigningKey key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return key;
}

// The public half as the build carries it: base64 of the DER SubjectPublicKeyInfo.
inline std::string PublicKeyBase64(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  const int n = i2d_PUBKEY(key, &der);
  if (n <= 0) return {};
  std::string b64(4 * ((static_cast<std::size_t>(n) + 2) / 3) + 1, '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), der, n);
  OPENSSL_free(der);
  b64.resize(static_cast<std::size_t>(len));
  return b64;
}

// The DER signature of `bytes`, as `openssl dgst -sha256 -sign` writes it.
inline std::optional<std::string> Sign(EVP_PKEY* key, const std::string& bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSignUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &len) != 1) {
    return std::nullopt;
  }
  std::string sig(len, '\0');
  if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len) != 1) {
    return std::nullopt;
  }
  sig.resize(len);
  return sig;
}

}  // namespace update::testing
