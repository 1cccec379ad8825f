// The client's code-signature checker: libquorvel-codesign.so, opened the
// first time a package is checked, so that OpenSSL is not mapped at start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_signature.h"
#include "platform/linux/code_signature_abi.h"

namespace platform {

// The checker module in one folder, opened on construction and never closed
// (OpenSSL stays mapped for the life of the process once loaded). When it
// cannot be used, every check says kUnreadable and why.
class CodeSignatureModule {
 public:
  explicit CodeSignatureModule(const std::string& folder);
  CodeSignatureModule(const CodeSignatureModule&) = delete;
  CodeSignatureModule& operator=(const CodeSignatureModule&) = delete;

  // Empty once the module is usable.
  const std::string& error() const { return error_; }

  SignatureCheck Verify(const std::string& path, std::string_view expected_signer, const TrustStore& trust) const;
  SignatureCheck Verify(std::span<const uint8_t> image, std::string_view expected_signer,
                        const TrustStore& trust) const;

 private:
  SignatureCheck Take(QuorvelCodesignResult* result) const;

  const QuorvelCodesignApi* api_ = nullptr;
  std::string error_;
};

}  // namespace platform
