// INI files through the Windows profile functions themselves.
#include "platform/win32/windows_api.h"

#include "platform/profile.h"
#include "platform/win32/text_win32.h"

namespace platform {

using win32::Wide;

int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
  // The API returns an unsigned value; the cast brings a negative one back, so a default of -1,
  // returned as 0xFFFFFFFF, is -1 again.
  return static_cast<int>(
      GetPrivateProfileIntW(Wide(section).c_str(), Wide(key).c_str(), default_value, Wide(path).c_str()));
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  // c_str() is never null, so an empty value is written as an empty entry; only a null pointer
  // would delete the key.
  return WritePrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), Wide(value).c_str(),
                                    Wide(path).c_str());
}

}  // namespace platform
