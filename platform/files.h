// Files, the program's own location, time and text encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// name after folder, with the system's separator between ("/"; "\\" on
// Windows, which also takes "/"). An empty name leaves the separator last.
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder part of path, before its last separator (either one where the
// system takes two); empty when path has none.
std::string ParentFolder(std::string_view path);
// The part of path after its last separator (the whole path without one).
std::string BaseName(std::string_view path);

// Full path of the running program.
std::string ModuleFileName();
// Folder of the program's own loadable modules (the web-process extension,
// the code-signature checker): QUORVEL_EXTENSION_DIR when set, else the
// running program's folder.
std::string ProgramModulesDirectory();

// Appends bytes to a file, creating it (for the user alone) when missing;
// false when it cannot.
bool AppendToFile(const std::string& path, std::string_view bytes);
// The same for text: each "\n" is written as the system's line end ("\n";
// "\r\n" on Windows, as a file opened in text mode stores it).
bool AppendTextToFile(const std::string& path, std::string_view text);
// Names (not paths) of the regular files in dir whose name ends in suffix.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& suffix);
// Names of the folders (not links to them) in dir whose name starts with prefix.
std::vector<std::string> ListDirectories(const std::string& dir, const std::string& prefix);
// Last modification in seconds since 1970-01-01 UTC.
std::optional<int64_t> FileModifiedTime(const std::string& path);
bool RemoveFile(const std::string& path);
// Removes an empty folder.
bool RemoveDirectory(const std::string& path);
// Renames a file, replacing what has the new name; false when it cannot.
bool RenameFile(const std::string& from, const std::string& to);
// Copies the bytes of from into a new file to, readable by the user only.
// Fails (leaving nothing) when to exists, also as a link, or on any error.
bool CopyToNewFile(const std::string& from, const std::string& to);
// Creates a new, uniquely named folder for the user alone inside parent
// (which must exist); its path, or empty on failure.
std::string MakeUniqueDirectory(const std::string& parent, const std::string& prefix);
// Whether anything (file, folder, link, even a dangling one) has this path.
bool PathExists(const std::string& path);
// Whether path is a folder that belongs to the running user, who may write
// in it.
bool IsOwnWritableDirectory(const std::string& path);
// Creates a missing folder and its parents. A new last folder is readable by
// the user only when private_if_new; an existing one is left as it is.
// False when the folder is not there afterwards.
bool EnsureDirectory(const std::string& path, bool private_if_new);
// The longest file name and the longest path (in bytes, without the
// terminator) the file system under folder takes.
struct PathLimits {
  size_t name_max;
  size_t path_max;
};
PathLimits PathLimitsOf(const std::string& folder);

struct LocalDate {
  int year, month, day;
};
LocalDate LocalToday();
int64_t NowUnixSeconds();

// UTF-8 to the locale's character set (the ANSI code page on Windows); what
// it cannot hold becomes '?' (the code page's default character).
std::string Utf8ToLocaleCharset(std::string_view utf8);

}  // namespace platform
