// Signatures of the published Linux packages. The release is signed with
// ECDSA P-256 over SHA-256 and the signature published beside the package as
// the DER bytes that `openssl dgst -sha256 -sign <private key> <package>`
// writes. The public key is fixed in the build: the base64 text of its DER
// SubjectPublicKeyInfo (the body of the PEM file `openssl pkey -pubout`
// writes), so a package is trusted only when this build's key vouches for it.
#pragma once

#include <filesystem>
#include <string_view>

namespace update {

// Whether the text is the base64 DER of a P-256 public key.
bool PackageKeyOk(std::string_view public_key_b64);

// Whether `signature` is a valid signature of the file's bytes under the key.
// False for a key that is not a P-256 public key, a signature that is not DER,
// and a file that cannot be read.
bool PackageSignatureOk(const std::filesystem::path& file, std::string_view signature,
                        std::string_view public_key_b64);

}  // namespace update
