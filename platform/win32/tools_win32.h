// Command lines for CreateProcessW, shared by the tools and their tests.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// One argument quoted so that CommandLineToArgvW and the C run time read it
// back unchanged.
std::wstring QuoteArgument(const std::wstring& arg);
// argv as one command line.
std::wstring CommandLine(const std::vector<std::string>& argv);

}  // namespace platform::win32
