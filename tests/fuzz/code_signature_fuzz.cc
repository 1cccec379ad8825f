// libFuzzer target: any bytes as a program through the Authenticode check
// (PE headers, certificate table, PKCS#7, timestamps). Seeds are the
// programs tests/fixtures/make_signed_pe.py signs; QUORVEL_FUZZ_TRUST names
// the root they chain to, so that mutated signatures reach the chain and
// timestamp checks too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/code_signature.h"

namespace {

constexpr char kSigner[] = "Quorvel Software Co., Ltd.";

void Check(bool ok) {
  if (!ok) std::abort();
}

const platform::TrustStore& Trust() {
  static const platform::TrustStore trust = [] {
    const char* file = std::getenv("QUORVEL_FUZZ_TRUST");
    return platform::TrustStore{file ? file : "", ""};
  }();
  return trust;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::SignatureStatus;
  const std::span<const uint8_t> bytes(data, size);
  const platform::SignatureCheck check = platform::VerifyCodeSignature(bytes, kSigner, Trust());
  Check(platform::SignatureStatusName(check.status) != nullptr);

  switch (check.status) {
    case SignatureStatus::kUnsigned:
    case SignatureStatus::kMalformed:
    case SignatureStatus::kBadDigest:
    case SignatureStatus::kBadSignature:
      Check(check.signer.empty());  // no signer is named before the signature holds
      break;
    case SignatureStatus::kVerified: {
      Check(check.signer == kSigner);
      // The DOS header is hashed: changing it must break the check.
      std::vector<uint8_t> changed(data, data + size);
      changed[2] ^= 0x01;
      Check(!platform::VerifyCodeSignature(std::span<const uint8_t>(changed), kSigner, Trust()).verified());
      break;
    }
    default:
      break;
  }
  return 0;
}
