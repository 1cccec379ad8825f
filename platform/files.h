// Files, the program's own location, time and text encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Full path of the running program.
std::string ModuleFileName();

// Appends bytes to a file, creating it (for the user alone) when missing;
// false when it cannot.
bool AppendToFile(const std::string& path, std::string_view bytes);
// Names (not paths) of the regular files in dir whose name ends in suffix.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& suffix);
// Last modification in seconds since 1970-01-01 UTC.
std::optional<int64_t> FileModifiedTime(const std::string& path);
bool RemoveFile(const std::string& path);

struct LocalDate {
  int year, month, day;
};
LocalDate LocalToday();
int64_t NowUnixSeconds();

// UTF-8 to the locale's character set; what it cannot hold becomes '?'.
std::string Utf8ToLocaleCharset(std::string_view utf8);

}  // namespace platform
