// The code-signature seam in the client: the check runs in
// libquorvel-codesign.so, opened with GModule from the program's modules
// folder the first time a package is checked and kept open from then on.
// Without a usable module nothing verifies: a package is never run unchecked.
#include "platform/linux/code_signature_module.h"

#include <gmodule.h>

#include "platform/files.h"

namespace platform {
namespace {

std::string ModuleError() {
  const char* error = g_module_error();
  return error ? error : "no reason given";
}

SignatureCheck Unreadable(const std::string& why) {
  SignatureCheck check;
  check.status = SignatureStatus::kUnreadable;
  check.detail = "no code-signature checker: " + why;
  return check;
}

const CodeSignatureModule& ProgramChecker() {
  // Opened once, by whichever thread checks first (a function-local static
  // is initialised exactly once even when threads race for it).
  static const CodeSignatureModule* const checker = [] {
    g_autofree char* folder = g_build_filename(ProgramModulesDirectory().c_str(), kCodesignFolder, nullptr);
    return new CodeSignatureModule(folder);
  }();
  return *checker;
}

}  // namespace

CodeSignatureModule::CodeSignatureModule(const std::string& folder) {
  g_autofree char* path = g_build_filename(folder.c_str(), kCodesignModuleName, nullptr);
  // Local binding: OpenSSL's symbols stay out of the program's namespace.
  GModule* module = g_module_open(path, G_MODULE_BIND_LOCAL);
  if (module == nullptr) {
    error_ = std::string("cannot load ") + path + ": " + ModuleError();
    return;
  }
  gpointer entry = nullptr;
  if (!g_module_symbol(module, kCodesignEntry, &entry) || entry == nullptr) {
    error_ = std::string(path) + " is not the checker: " + ModuleError();
    g_module_close(module);
    return;
  }
  const QuorvelCodesignApi* api = reinterpret_cast<QuorvelCodesignEntry>(entry)();
  if (api == nullptr || api->abi_version != QUORVEL_CODESIGN_ABI_VERSION || api->size < sizeof(QuorvelCodesignApi)) {
    error_ = std::string(path) + " is a checker of another version (interface " +
             (api ? std::to_string(api->abi_version) + ", table of " + std::to_string(api->size) + " bytes"
                  : std::string("unknown")) +
             "; this client needs interface " + std::to_string(QUORVEL_CODESIGN_ABI_VERSION) + ", " +
             std::to_string(sizeof(QuorvelCodesignApi)) + " bytes)";
    g_module_close(module);
    return;
  }
  g_module_make_resident(module);
  api_ = api;
}

SignatureCheck CodeSignatureModule::Take(QuorvelCodesignResult* result) const {
  SignatureCheck check;
  const int32_t status = result->status;
  if (status >= static_cast<int32_t>(SignatureStatus::kVerified) &&
      status <= static_cast<int32_t>(SignatureStatus::kUnreadable)) {
    check.status = static_cast<SignatureStatus>(status);
    check.signer = result->signer ? result->signer : "";
    check.detail = result->detail ? result->detail : "";
  } else {
    check = Unreadable("the checker answered with unknown status " + std::to_string(status));
  }
  api_->release(result);
  return check;
}

SignatureCheck CodeSignatureModule::Verify(const std::string& path, std::string_view expected_signer,
                                           const TrustStore& trust) const {
  if (!api_) return Unreadable(error_);
  QuorvelCodesignResult result{};
  api_->verify_file(path.c_str(), expected_signer.data(), expected_signer.size(), trust.ca_file.c_str(),
                    trust.ca_dir.c_str(), &result);
  return Take(&result);
}

SignatureCheck CodeSignatureModule::Verify(std::span<const uint8_t> image, std::string_view expected_signer,
                                           const TrustStore& trust) const {
  if (!api_) return Unreadable(error_);
  QuorvelCodesignResult result{};
  api_->verify_image(image.data(), image.size(), expected_signer.data(), expected_signer.size(),
                     trust.ca_file.c_str(), trust.ca_dir.c_str(), &result);
  return Take(&result);
}

SignatureCheck VerifyCodeSignature(const std::string& path, std::string_view expected_signer,
                                   const TrustStore& trust) {
  return ProgramChecker().Verify(path, expected_signer, trust);
}

SignatureCheck VerifyCodeSignature(std::span<const uint8_t> image, std::string_view expected_signer,
                                   const TrustStore& trust) {
  return ProgramChecker().Verify(image, expected_signer, trust);
}

}  // namespace platform
