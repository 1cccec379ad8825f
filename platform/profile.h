// INI ("profile") files: [section] headings with key=value lines.
#pragma once

#include <string>

namespace platform {

// The key's value read as a decimal integer (its leading digits, with an
// optional sign); default_value when the file, the section or the key is
// missing or the file cannot be read. A value without leading digits reads 0.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path);

// Sets the key to value, creating the file, section or key when missing and
// keeping the rest of the file (other sections, keys and comments). The file
// is replaced in one step, so a reader never sees half of it. False when it
// cannot be stored, or when the existing file is not a readable INI file (it
// is then left alone rather than overwritten).
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

}  // namespace platform
