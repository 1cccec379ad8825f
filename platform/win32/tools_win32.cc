// System tools started with CreateProcessW: no command interpreter, no
// window, one command line quoted the way the C run time splits it again.
#include "platform/win32/windows_api.h"

#include "platform/tools.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/tools_win32.h"

namespace platform {

using win32::Utf8;
using win32::Wide;

namespace win32 {

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  // Backslashes are literal except before a quote: double those, and the
  // ones before the closing quote.
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    line += QuoteArgument(Wide(arg));
  }
  return line;
}

}  // namespace win32

std::string FindTool(const std::string& name) {
  wchar_t found[MAX_PATH];
  const DWORD n = SearchPathW(nullptr, Wide(name).c_str(), L".exe", MAX_PATH, found, nullptr);
  return n > 0 && n < MAX_PATH ? Utf8(std::wstring_view(found, n)) : std::string();
}

bool RunningAsAdministrator() {
  // An elevated token: the firewall tools then need no consent prompt.
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

void StartTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  const std::string program = argv[0].find_first_of("\\/") == std::string::npos ? FindTool(argv[0]) : argv[0];
  if (program.empty()) return;
  std::wstring line = win32::CommandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No console window, no handles of ours: its output goes nowhere.
  if (CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace platform
