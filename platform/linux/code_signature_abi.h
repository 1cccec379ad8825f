// The interface of the code-signature checker module
// (libquorvel-codesign.so, code_signature_export.cc), kept plain C: the
// module exports one function, named kCodesignEntry, returning a table; the
// client refuses a table of another ABI version or a smaller size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/code_signature.h"

extern "C" {

// Raise whenever a field below, or the meaning of a status value, changes.
#define QUORVEL_CODESIGN_ABI_VERSION 1u

struct QuorvelCodesignResult {
  int32_t status;  // a platform::SignatureStatus
  char* signer;    // UTF-8, NUL-terminated; the module's, freed by release
  char* detail;
};

// Strings without a length end at their NUL. Every call fills *out, which
// the caller hands back to release.
struct QuorvelCodesignApi {
  uint32_t abi_version;
  uint32_t size;  // sizeof(QuorvelCodesignApi) in the module
  void (*verify_file)(const char* path, const char* expected_signer, size_t expected_signer_size,
                      const char* ca_file, const char* ca_dir, QuorvelCodesignResult* out);
  void (*verify_image)(const uint8_t* image, size_t image_size, const char* expected_signer,
                       size_t expected_signer_size, const char* ca_file, const char* ca_dir,
                       QuorvelCodesignResult* out);
  void (*release)(QuorvelCodesignResult* result);
};

typedef const QuorvelCodesignApi* (*QuorvelCodesignEntry)(void);

}  // extern "C"

namespace platform {

inline constexpr char kCodesignModuleName[] = "libquorvel-codesign.so";
// Its folder under the program's modules folder. Not that folder itself:
// WebKit loads every library there into every web process.
inline constexpr char kCodesignFolder[] = "codesign";
inline constexpr char kCodesignEntry[] = "quorvel_codesign_api";

// Status values cross the module boundary as numbers.
static_assert(static_cast<int>(SignatureStatus::kVerified) == 0 &&
                  static_cast<int>(SignatureStatus::kUnreadable) == 8,
              "SignatureStatus changed: raise QUORVEL_CODESIGN_ABI_VERSION and update these");

}  // namespace platform
