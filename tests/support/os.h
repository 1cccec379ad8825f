// What tests need from the operating system that differs between Linux and
// Windows, so that the unit tests are the same on both (os_posix.cc,
// os_win32.cc).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// A new, empty folder of the test's own under the system's temporary folder.
std::string MakeTempFolder(const std::string& prefix);

// Sets an environment variable of this process, or removes it (nullopt).
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// text as a file written in text mode holds it: each "\n" as the system's
// line end.
std::string StoredText(std::string_view text);

// The name this process has in the system's process list, as the port-holder
// diagnosis reports it (without ".exe").
std::string ThisProcessName();

// The folder's permission bits (0700 for the user's own); none on Windows,
// whose folders take their access from their parent's.
std::optional<unsigned> FolderModeBits(const std::string& path);

}  // namespace test_support
