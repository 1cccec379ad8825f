// The user's folders: the shell's special folders.
#include "platform/win32/windows_api.h"

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/win32/text_win32.h"

namespace platform {
namespace {

std::string SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return {};
  return win32::Utf8(path);
}

}  // namespace

// Roaming data and settings, and the machine's own state (logs).
std::string UserDataDirectory() { return SpecialFolder(CSIDL_APPDATA); }
std::string UserStateDirectory() { return SpecialFolder(CSIDL_LOCAL_APPDATA); }
std::string UserConfigDirectory() { return SpecialFolder(CSIDL_APPDATA); }

bool CreatePrivateDirectory(const std::string& path) {
  // Under the user's profile a new folder inherits access for the user alone.
  return EnsureDirectory(path, true);
}

std::string DocumentsDirectory() { return SpecialFolder(CSIDL_PERSONAL); }
std::string DesktopDirectory() { return SpecialFolder(CSIDL_DESKTOPDIRECTORY); }

}  // namespace platform
