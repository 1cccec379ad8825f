// Handing addresses to the desktop's default applications.
#include <gio/gio.h>

#include "platform/shell.h"

namespace platform {

bool OpenWithDefaultApplication(const std::string& uri) {
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  g_clear_error(&error);
  return ok;
}

}  // namespace platform
