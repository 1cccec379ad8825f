// Addresses and files opened with their default application: ShellExecuteW.
#include "platform/win32/windows_api.h"

#include "platform/shell.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Wide;

namespace {

// ShellExecuteW's result is an error code below 33.
bool Started(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

}  // namespace

// Tells only whether the start succeeded; the error code is dropped, unlike in
// LaunchFileWithDefaultApplication.
bool OpenWithDefaultApplication(const std::string& uri) {
  return Started(ShellExecuteW(nullptr, L"open", Wide(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

bool LaunchFileWithDefaultApplication(const std::string& path, const std::string& working_folder,
                                      std::string* why) {
  // An empty working folder must become null, which leaves the current directory in use. The
  // converted strings are temporaries that live until the call has returned.
  HINSTANCE result = ShellExecuteW(nullptr, L"open", Wide(path).c_str(), nullptr,
                                   working_folder.empty() ? nullptr : Wide(working_folder).c_str(), SW_SHOWNORMAL);
  if (Started(result)) return true;
  // The reason is optional and written only on failure; a missing file, code 2, gives
  // "ShellExecute failed with code 2".
  if (why) {
    const INT_PTR code = reinterpret_cast<INT_PTR>(result);
    *why = code == SE_ERR_NOASSOC ? "no application is associated with the file's type"
                                  : "ShellExecute failed with code " + std::to_string(code);
  }
  return false;
}

}  // namespace platform
