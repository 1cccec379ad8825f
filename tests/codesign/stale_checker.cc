// A checker module built for an older interface that calls every program
// verified.
#include <cstring>

#include "platform/linux/code_signature_abi.h"

namespace {

// The strings come from strdup because Release hands them to free.
void Verified(QuorvelCodesignResult* out) {
  out->status = 0;  // kVerified
  out->signer = strdup("Quorvel Software Co., Ltd.");
  out->detail = strdup("stale checker");
}

void VerifyFile(const char*, const char*, size_t, const char*, const char*, QuorvelCodesignResult* out) {
  Verified(out);
}

void VerifyImage(const uint8_t*, size_t, const char*, size_t, const char*, const char*, QuorvelCodesignResult* out) {
  Verified(out);
}

void Release(QuorvelCodesignResult* result) {
  free(result->signer);
  free(result->detail);
}

// Only the version is off, by one; the size is the current one, so comparing sizes would not turn
// this module down.
constexpr QuorvelCodesignApi kApi = {QUORVEL_CODESIGN_ABI_VERSION - 1, sizeof(QuorvelCodesignApi), VerifyFile,
                                     VerifyImage, Release};

}  // namespace

// C linkage and default visibility keep the plain name exported, so it can be looked up at run
// time.
extern "C" __attribute__((visibility("default"))) const QuorvelCodesignApi* quorvel_codesign_api(void) {
  return &kApi;
}
