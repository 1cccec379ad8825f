// Text between the seam (UTF-8) and the Windows API (UTF-16, ANSI code page).
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);
// The last error's text, for messages.
std::string LastErrorText();

}  // namespace platform::win32
