// Authenticode signatures of Windows programs (.exe): is the file signed by
// the expected publisher, with a signature the trust store vouches for?
// Only reads the file; nothing here runs it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class SignatureStatus {
  kVerified,        // valid signature, trusted chain, expected signer
  kUnsigned,        // a program without a certificate table
  kMalformed,       // not a program, or its headers or signature do not parse
  kBadDigest,       // the program's bytes differ from the signed digest
  kBadSignature,    // the signature does not match its signed content
  kUntrustedChain,  // the signer does not chain to the trust store for code signing
  kOtherSigner,     // everything holds but the signer's common name differs
  kExpired,         // the signer's chain was outside its validity when it was checked,
                    // and no trusted timestamp proves signing within it
  kUnreadable,      // the file or the trust store could not be read
};

// A short English word for logs; every backend's.
inline const char* SignatureStatusName(SignatureStatus status) {
  switch (status) {
    case SignatureStatus::kVerified: return "verified";
    case SignatureStatus::kUnsigned: return "unsigned";
    case SignatureStatus::kMalformed: return "malformed";
    case SignatureStatus::kBadDigest: return "bad digest";
    case SignatureStatus::kBadSignature: return "bad signature";
    case SignatureStatus::kUntrustedChain: return "untrusted chain";
    case SignatureStatus::kOtherSigner: return "other signer";
    case SignatureStatus::kExpired: return "expired";
    case SignatureStatus::kUnreadable: return "unreadable";
  }
  return "unknown";
}

struct SignatureCheck {
  SignatureStatus status = SignatureStatus::kUnreadable;
  // Subject common name of the signing certificate (UTF-8), once the
  // signature itself verified; empty before that.
  std::string signer;
  // What exactly failed (or how it was timed when verified), for the log.
  std::string detail;

  bool verified() const { return status == SignatureStatus::kVerified; }
};

// Trusted root certificates: a PEM bundle, a hashed certificate folder
// (as made by `openssl rehash`), or both.
struct TrustStore {
  std::string ca_file;
  std::string ca_dir;
};

// The system's roots (the ca-certificates bundle), unless SSL_CERT_FILE or
// SSL_CERT_DIR name others, as for every OpenSSL program.
TrustStore SystemTrustStore();

// Checks that the file at path is a Windows program carrying a valid
// Authenticode signature whose signer's subject common name is exactly
// expected_signer. Revocation is not checked. An expired signer is accepted
// when a trusted RFC 3161 or Authenticode timestamp shows it signed while
// its chain was valid. The certificate table must hold that one signature
// and nothing else (kMalformed otherwise); a file over 2 GiB is kMalformed
// unread. The file is read in pieces, never whole; it takes as long as
// hashing the file once. Safe to call from any thread, several at once.
SignatureCheck VerifyCodeSignature(const std::string& path, std::string_view expected_signer,
                                   const TrustStore& trust = SystemTrustStore());
// The same for a program already in memory.
SignatureCheck VerifyCodeSignature(std::span<const uint8_t> image, std::string_view expected_signer,
                                   const TrustStore& trust = SystemTrustStore());

}  // namespace platform
