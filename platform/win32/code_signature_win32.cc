// Authenticode through WinVerifyTrust: the system checks the signature, the
// image digest and the chain to its own roots; the signer's common name is
// then read from the verified chain. The trust store argument names the
// roots only on Linux: Windows always asks its own.
#include "platform/win32/windows_api.h"

#include <cstdio>

#include "platform/code_signature.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Utf8;
using win32::Wide;

TrustStore SystemTrustStore() { return {}; }

namespace {

// Called only for a non-zero result. Several system codes fold into one status: an untrusted root,
// a certificate not meant for signing code and a revoked one all give kUntrustedChain. A code not
// listed here gives kMalformed.
SignatureStatus StatusOf(LONG result) {
  switch (static_cast<HRESULT>(result)) {
    case TRUST_E_NOSIGNATURE: return SignatureStatus::kUnsigned;
    case TRUST_E_BAD_DIGEST: return SignatureStatus::kBadDigest;
    case TRUST_E_CERT_SIGNATURE:
    case NTE_BAD_SIGNATURE:
    case CRYPT_E_HASH_VALUE: return SignatureStatus::kBadSignature;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
    case CERT_E_WRONG_USAGE:
    case TRUST_E_EXPLICIT_DISTRUST:
    case CERT_E_REVOKED: return SignatureStatus::kUntrustedChain;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING: return SignatureStatus::kExpired;
    default: return SignatureStatus::kMalformed;
  }
}

// The signing certificate's subject common name from the verified state.
std::string SignerName(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain[0].pCert) return {};
  // Element 0 of the chain is the signer's own certificate; its issuers follow, up to the root.
  PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  wchar_t name[256];
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name, 256);
  // The count includes the terminating null, so "Test" gives 5 and 4 characters are converted; 1
  // means the certificate has no common name.
  return n > 1 ? Utf8(std::wstring_view(name, n - 1)) : std::string();
}

}  // namespace

SignatureCheck VerifyCodeSignature(const std::string& path, std::string_view expected_signer, const TrustStore&) {
  SignatureCheck check;
  const std::wstring wide_path = Wide(path);
  // Sharing for reading only also makes this open fail while another process has the file open for
  // writing; that is reported as kUnreadable.
  HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    check.status = SignatureStatus::kUnreadable;
    check.detail = win32::LastErrorText();
    return check;
  }
  // The handle keeps the file from being replaced while it is checked.
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = wide_path.c_str();
  file_info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  // Verifying leaves its state in data.hWVTStateData, which SignerName reads and the closing call
  // below releases.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = WinVerifyTrust(static_cast<WinHWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (result == ERROR_SUCCESS) {
    check.signer = SignerName(data.hWVTStateData);
    // A valid signature is not enough: the name must equal expected_signer exactly, case included.
    check.status = check.signer == expected_signer ? SignatureStatus::kVerified : SignatureStatus::kOtherSigner;
  } else {
    check.status = StatusOf(result);
    char code[16];
    // Eight hex digits, so an unsigned file reads "WinVerifyTrust: 0x800B0100".
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    check.detail = std::string("WinVerifyTrust: ") + code;
  }
  // Needed after a failed check as well, and with the same structure, since it holds the state to
  // release.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<WinHWND>(INVALID_HANDLE_VALUE), &action, &data);
  CloseHandle(file);
  return check;
}

SignatureCheck VerifyCodeSignature(std::span<const uint8_t> image, std::string_view expected_signer,
                                   const TrustStore& trust) {
  // WinVerifyTrust reads files: the image goes into a temporary one first.
  wchar_t folder[MAX_PATH], name[MAX_PATH];
  SignatureCheck check;
  // A unique number of 0 makes the system pick an unused name and create the empty file, which the
  // open below then overwrites.
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"qvs", 0, name)) {
    check.detail = win32::LastErrorText();
    return check;
  }
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  DWORD written = 0;
  // WriteFile takes a 32-bit length, so an image of 4 GiB or more is cut short by the cast and
  // fails the comparison with its full size.
  const bool ok = file != INVALID_HANDLE_VALUE &&
                  WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
                  written == image.size();
  // Closed before the check, whose open does not share writing and would fail while this handle
  // exists.
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (ok) check = VerifyCodeSignature(Utf8(name), expected_signer, trust);
  else check.detail = win32::LastErrorText();
  // Reached on success and failure alike; by now the check has closed its own handle, which would
  // have blocked the deletion.
  DeleteFileW(name);
  return check;
}

}  // namespace platform
