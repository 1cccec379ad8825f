/*
 * Implements the test helpers with GLib and POSIX calls; the functions share no state of their
 * own.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <glib.h>
#include <sys/stat.h>

#include "tests/support/os.h"

namespace test_support {

std::string MakeTempFolder(const std::string& prefix) {
  // The six X's are replaced to make the name unique. A failure gives null, which becomes an empty
  // path; g_free accepts null.
  char* dir = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
  std::string path = dir ? dir : "";
  g_free(dir);
  return path;
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

std::string StoredText(std::string_view text) { return std::string(text); }

std::string ThisProcessName() {
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  return comm;
}

std::optional<unsigned> FolderModeBits(const std::string& path) {
  struct stat st;
  // A failed stat gives 0, not nullopt, so a comparison with 0700 fails instead of being skipped.
  if (stat(path.c_str(), &st) != 0) return 0u;
  return static_cast<unsigned>(st.st_mode & 07777);
}

}  // namespace test_support
