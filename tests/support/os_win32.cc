/*
 * Implements the test helpers with the Win32 API and std::filesystem; the functions share no state
 * of their own.
 */
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/os.h"

namespace test_support {

std::string MakeTempFolder(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Tick count and process ID only pick a starting number. For an existing folder create_directory
  // returns false without an error, so the next number is tried; a real error ends the loop.
  for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
    std::filesystem::path path = base / (prefix + "-" + std::to_string(n));
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) return path.string();
    if (ec) return "";
  }
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  // Both the C run time's copy and the process's own.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
  // A null value removes the variable, as the empty string does in the run time's copy.
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

std::string StoredText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ThisProcessName() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = std::filesystem::path(std::string(path, n)).filename().string();
  const size_t exe = name.find(".exe");
  // Cuts at the first ".exe", in lower case only.
  return exe == std::string::npos ? name : name.substr(0, exe);
}

std::optional<unsigned> FolderModeBits(const std::string&) { return std::nullopt; }

}  // namespace test_support
