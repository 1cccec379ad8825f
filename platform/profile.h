// INI ("profile") files: [section] headings with key=value lines, read as the
// Windows profile functions read them: names in any case, blanks around names
// and values ignored, ";" and "#" lines are comments, a UTF-8 byte-order mark
// and CRLF line ends are fine.
#pragma once

#include <string>

namespace platform {

// The key's value read as a decimal integer (its leading digits, with an
// optional sign); default_value when the file, the section or the key is
// missing or the file cannot be read. A value without leading digits reads 0.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path);

// Sets the key to value, creating the file, section or key when missing. Only
// the key's own line changes (or a line is added, in the file's line ends);
// every other byte stays. The file is replaced in one step, so a reader never
// sees half of it. False when it cannot be stored, or when the existing file
// is not an INI file (it is then left alone).
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

}  // namespace platform
