// Package signatures against the build's key, and the Debian archive check.
#include <gtest/gtest.h>

#include <sstream>

#include "korvane_config.h"
#include "update/linux_install.h"
#include "update/package_signature.h"
#include "update/tests/test_site.h"
#include "update/tools/test_image.h"
#include "update/tools/test_package.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::MakeDebianArchive;
using testing::NewSigningKey;
using testing::PublicKeyBase64;
using testing::ScratchDir;
using testing::Sign;
using testing::SigningKey;
using testing::WriteFile;

TEST(PackageSignature, OnlyTheKeysOwnSignatureOfTheseBytesPasses) {
  ScratchDir dir;
  const fs::path file = dir.path() / "p.deb";
  const std::string bytes = MakeDebianArchive(200'000);
  WriteFile(file, bytes);
  auto key = NewSigningKey();
  auto other = NewSigningKey();
  const std::string pub = PublicKeyBase64(key.get());
  const std::string good = *Sign(key.get(), bytes);
  std::string flipped = bytes;
  // One changed bit, with the length kept, gives other bytes to sign for the third case.
  flipped[100'000] ^= 1;
  // These two keys sign the bytes correctly and are paired with their own public keys below, so
  // those cases fail because of the kind of key, not because of a mismatch.
  SigningKey p384(EVP_EC_gen("P-384"));
  SigningKey rsa(EVP_RSA_gen(1024));
  // A P-256 public key is 91 bytes in DER, which is 124 base64 characters ending in two padding
  // signs. Cutting two characters removes just the padding, and the run of 124 exclamation marks
  // has the right length but the wrong alphabet.
  struct Case {
    const char* label;
    std::string signature;
    std::string key;
    bool ok;
  } cases[] = {
      {"signed by the key", good, pub, true},
      {"signed by another key", *Sign(other.get(), bytes), pub, false},
      {"signature of other bytes", *Sign(key.get(), flipped), pub, false},
      {"signature cut short", good.substr(0, good.size() - 1), pub, false},
      {"no signature", "", pub, false},
      {"a P-384 key", *Sign(p384.get(), bytes), PublicKeyBase64(p384.get()), false},
      {"an RSA key", *Sign(rsa.get(), bytes), PublicKeyBase64(rsa.get()), false},
      {"key text without padding", good, pub.substr(0, pub.size() - 2), false},
      {"key text not base64", good, std::string(124, '!'), false},
      {"no key", good, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackageSignatureOk(file, c.signature, c.key), c.ok) << c.label;
  }
  // A file that cannot be read counts as a failed check and is reported through the return value.
  EXPECT_FALSE(PackageSignatureOk(dir.path() / "missing.deb", good, pub));
}

// The release is signed with the openssl tool; what it writes must pass.
TEST(PackageSignature, AcceptsWhatTheOpensslToolWrites) {
  ScratchDir dir;
  // Appended, not "'" + …: GCC 12 at -O3 reports a false overlap (-Wrestrict).
  std::string d = "'";
  d += dir.path().string();
  d += '\'';
  WriteFile(dir.path() / "p.deb", MakeDebianArchive(70'000));
  // The && chain stops at the first command that fails, so status 0 means that the key, the public
  // key and the signature were all written. The openssl tool must be installed for this test to
  // pass.
  const std::string cmd =
      "cd " + d +
      " && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out k.pem"
      " && openssl pkey -in k.pem -pubout -out pub.pem"
      " && openssl dgst -sha256 -sign k.pem -out p.deb.sig p.deb >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string pub = testing::ReadFile(dir.path() / "pub.pem");
  std::string body;
  std::istringstream lines(pub);
  // Drops the BEGIN and END lines and joins the rest, because the checks take the key as one
  // unbroken base64 string. For P-256 that is a line of 64 characters plus one of 60, making 124.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("-----", 0) != 0) body += line;
  }
  const std::string sig = testing::ReadFile(dir.path() / "p.deb.sig");
  EXPECT_TRUE(PackageKeyOk(body));
  EXPECT_TRUE(PackageSignatureOk(dir.path() / "p.deb", sig, body));
}

// Catches a build configured with a missing or malformed key, or one on another curve, before it
// could turn down every update.
TEST(PackageSignature, TheBuildCarriesAP256Key) {
  EXPECT_TRUE(PackageKeyOk(korvane::config::kUpdatePublicKey));
}

TEST(DebianArchive, LooksForTheArMagicAndTheDebianBinaryMember) {
  ScratchDir dir;
  const std::string deb = MakeDebianArchive(4096);
  // Overwrites bytes in place and keeps the length. The offsets follow the ar layout: 8 bytes of
  // magic, then a 60-byte member header that starts with a 16-byte name at 8 and closes with a
  // two-byte end mark at 66. The member's content, the format version, begins at 68.
  auto with = [&deb](std::size_t at, std::string_view piece) {
    std::string b = deb;
    b.replace(at, piece.size(), piece);
    return b;
  };
  // Names are padded with spaces to 16 bytes; GNU ar adds a slash after the name, and both
  // spellings must pass. The last two rows end before a full header, so a short read has to give
  // false.
  struct Case {
    const char* label;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"a package", deb, true},
      {"GNU member name", with(8, "debian-binary/  "), true},
      {"other magic", with(0, "!<arch>\r"), false},
      {"first member is another", with(8, "control.tar.xz  "), false},
      {"format 3", with(68, "3."), false},
      {"header end mark missing", with(66, "  "), false},
      {"a disk image", testing::MakeImage(4096), false},
      {"only the magic", "!<arch>\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    WriteFile(dir.path() / "p.deb", c.bytes);
    EXPECT_EQ(DebianArchiveOk(dir.path() / "p.deb"), c.ok) << c.label;
  }
  EXPECT_FALSE(DebianArchiveOk(dir.path() / "missing.deb"));
}

// What dpkg-deb builds passes the check.
TEST(DebianArchive, AcceptsAPackageBuiltByDpkgDeb) {
  ScratchDir dir;
  const fs::path root = dir.path() / "pkg";
  // dpkg-deb reads the package's fields from DEBIAN/control and will not build without that file.
  WriteFile(root / "DEBIAN" / "control",
            "Package: korvane-desktop\nVersion: 0.2.0\nArchitecture: amd64\n"
            "Maintainer: Test <test@example.com>\nDescription: test\n");
  WriteFile(root / "usr" / "bin" / "korvane-desktop", "#!/bin/sh\n");
  // The --root-owner-group option records root as the owner of the files whoever runs the test, so
  // no root rights are needed.
  const std::string cmd = "dpkg-deb --root-owner-group -b '" + root.string() + "' '" +
                          (dir.path() / "p.deb").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(DebianArchiveOk(dir.path() / "p.deb"));
}

}  // namespace
}  // namespace update
