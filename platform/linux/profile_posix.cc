#include "platform/profile.h"

#include <glib.h>

#include <climits>
#include <memory>

namespace platform {
namespace {

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

constexpr GKeyFileFlags kKeepAll = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);

}  // namespace

int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return default_value;
  gchar* value = g_key_file_get_value(file.get(), section.c_str(), key.c_str(), nullptr);
  if (!value) return default_value;
  // Like the Windows reader: leading digits count, whatever follows them.
  gint64 number = g_ascii_strtoll(value, nullptr, 10);
  g_free(value);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  KeyFile file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), kKeepAll, &error)) {
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    if (!missing) return false;
  }
  g_key_file_set_value(file.get(), section.c_str(), key.c_str(), value.c_str());
  // Written to a temporary file beside it, then renamed over it.
  return g_key_file_save_to_file(file.get(), path.c_str(), nullptr);
}

}  // namespace platform
