// Starting files with the desktop's default application for their type.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "platform/shell.h"

namespace platform {

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
// Exiting here would look like a successful start to GIO, so a folder that
// cannot be entered leaves the child where the client is.
void EnterFolder(gpointer folder) {
  if (chdir(static_cast<const char*>(folder)) != 0) {
  }
}

std::string TakeMessage(GError* error, const char* fallback) {
  std::string message = error ? error->message : fallback;
  g_clear_error(&error);
  return message;
}

}  // namespace

bool LaunchFileWithDefaultApplication(const std::string& path, const std::string& working_folder,
                                      std::string* why) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  g_autoptr(GFileInfo) info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &error);
  if (!info) {
    *why = TakeMessage(error, "cannot read the file");
    return false;
  }
  const char* type = g_file_info_get_content_type(info);
  if (!type) {
    *why = "no content type";
    return false;
  }
  // The default for the file's type only; not a handler of file: addresses.
  g_autoptr(GAppInfo) app = g_app_info_get_default_for_type(type, FALSE);
  if (!app) {
    *why = std::string("no application for ") + type;
    return false;
  }
  g_autofree char* uri = g_file_get_uri(file);
  GList uris = {uri, nullptr, nullptr};
  gboolean ok;
  if (G_IS_DESKTOP_APP_INFO(app)) {
    // GIO takes no working folder; the child enters it before it runs the program.
    ok = g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(app), &uris, nullptr, G_SPAWN_SEARCH_PATH,
                                                    EnterFolder, const_cast<char*>(working_folder.c_str()),
                                                    nullptr, nullptr, &error);
  } else {
    ok = g_app_info_launch_uris(app, &uris, nullptr, &error);
  }
  if (!ok) {
    *why = std::string(g_app_info_get_id(app) ? g_app_info_get_id(app) : type) + ": " +
           TakeMessage(error, "launch failed");
    return false;
  }
  return true;
}

}  // namespace platform
