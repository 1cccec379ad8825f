#include "platform/tools.h"

#include <gio/gio.h>
#include <unistd.h>

namespace platform {

std::string FindTool(const std::string& name) {
  gchar* path = g_find_program_in_path(name.c_str());
  if (!path) return {};
  std::string out(path);
  g_free(path);
  return out;
}

bool RunningAsAdministrator() { return geteuid() == 0; }

void StartTool(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::vector<const gchar*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  // GSubprocess reaps the child from GLib's worker thread, so no main loop is
  // needed and no zombie stays behind; dropping our reference is enough.
  GSubprocess* process = g_subprocess_newv(
      args.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      nullptr);
  if (process) g_object_unref(process);
}

}  // namespace platform
