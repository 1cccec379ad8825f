// libFuzzer target: any bytes as a program through the Authenticode check
// (PE headers, certificate table, PKCS#7, timestamps), from memory: the
// same reader as for files. Seeds are the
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
      // Nothing may stand beside the one signature: eight more bytes in
      // the certificate table, zero or not, must be refused.
      const auto u32 = [&](size_t at) {
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
      };
      const size_t opt = u32(0x3C) + 24;
      const size_t entry = opt + (data[opt + 1] == 0x02 ? 112 : 96) + 32;
      std::vector<uint8_t> longer(data, data + size);
      longer.resize(size + 8, 0);
      const uint32_t table_size = u32(entry + 4) + 8;
      for (int i = 0; i < 4; ++i) longer[entry + 4 + i] = static_cast<uint8_t>(table_size >> (8 * i));
      Check(platform::VerifyCodeSignature(std::span<const uint8_t>(longer), kSigner, Trust()).status ==
            SignatureStatus::kMalformed);
      break;
    }
    default:
      break;
  }
  return 0;
}
