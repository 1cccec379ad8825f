// The user's folders, as GLib knows them (XDG base directories).
#include <glib.h>
#include <glib/gstdio.h>

#include "platform/shell.h"

namespace platform {

std::string UserDataDirectory() { return g_get_user_data_dir(); }
std::string UserStateDirectory() { return g_get_user_state_dir(); }
std::string UserConfigDirectory() { return g_get_user_config_dir(); }

bool CreatePrivateDirectory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return false;
  // An existing folder may have been made readable by others before.
  return g_chmod(path.c_str(), 0700) == 0;
}

namespace {

std::string SpecialDirectory(GUserDirectory which, const char* fallback) {
  if (const char* dir = g_get_user_special_dir(which)) return dir;
  g_autofree char* path = g_build_filename(g_get_home_dir(), fallback, nullptr);
  return path;
}

}  // namespace

std::string DocumentsDirectory() { return SpecialDirectory(G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
std::string DesktopDirectory() { return SpecialDirectory(G_USER_DIRECTORY_DESKTOP, "Desktop"); }

}  // namespace platform
