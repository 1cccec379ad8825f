// The entry of libquorvel-codesign.so: the OpenSSL checker
// (code_signature_openssl.cc) behind the plain C table of
// code_signature_abi.h. Everything else in the module is hidden.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/code_signature.h"
#include "platform/linux/code_signature_abi.h"

namespace {

char* Copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// No exception may cross into the client.
template <typename Check>
void Answer(Check check, QuorvelCodesignResult* out) {
  platform::SignatureCheck result;
  try {
    result = check();
  } catch (const std::exception& e) {
    result = {platform::SignatureStatus::kUnreadable, "", std::string("checker failed: ") + e.what()};
  }
  out->status = static_cast<int32_t>(result.status);
  out->signer = Copy(result.signer);
  out->detail = Copy(result.detail);
}

void VerifyFile(const char* path, const char* expected, size_t expected_size, const char* ca_file,
                const char* ca_dir, QuorvelCodesignResult* out) {
  Answer([&] {
    return platform::VerifyCodeSignature(std::string(path), std::string_view(expected, expected_size),
                                         platform::TrustStore{ca_file, ca_dir});
  }, out);
}

void VerifyImage(const uint8_t* image, size_t image_size, const char* expected, size_t expected_size,
                 const char* ca_file, const char* ca_dir, QuorvelCodesignResult* out) {
  Answer([&] {
    return platform::VerifyCodeSignature(std::span<const uint8_t>(image, image_size),
                                         std::string_view(expected, expected_size),
                                         platform::TrustStore{ca_file, ca_dir});
  }, out);
}

void Release(QuorvelCodesignResult* result) {
  std::free(result->signer);
  std::free(result->detail);
  result->signer = result->detail = nullptr;
}

constexpr QuorvelCodesignApi kApi = {QUORVEL_CODESIGN_ABI_VERSION, sizeof(QuorvelCodesignApi), VerifyFile,
                                     VerifyImage, Release};

}  // namespace

// Named kCodesignEntry; the one symbol the module exports.
extern "C" __attribute__((visibility("default"))) const QuorvelCodesignApi* quorvel_codesign_api(void) { return &kApi; }
