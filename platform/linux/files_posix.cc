// Files, time and encodings on Linux.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/files.h"

namespace platform {

// Wraps POSIX and GLib calls for paths, files, folders, the clock and text encoding in small
// functions that keep no state between calls. Path joining and splitting are plain string work on
// '/' and do not touch the disk. Appending and copying both send their bytes through WriteAll,
// which hides short and interrupted writes. Callers learn that something failed from a false,
// empty or nullopt result, without a reason.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += '/';
  path += name;
  return path;
}

// "/a" and "a" both give an empty string, so the result cannot tell the root folder from a bare
// name.
std::string ParentFolder(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ModuleFileName() {
  g_autofree char* path = g_file_read_link("/proc/self/exe", nullptr);
  return path ? std::string(path) : std::string();
}

std::string ProgramModulesDirectory() {
  if (const char* dir = g_getenv("QUORVEL_EXTENSION_DIR")) return dir;
  const std::string exe = ModuleFileName();
  // An unknown program path becomes ".", whose dirname is "." again, so the search falls back to
  // the current folder.
  g_autofree char* dir = g_path_get_dirname(exe.empty() ? "." : exe.c_str());
  return dir;
}

namespace {

// write may take fewer bytes than offered, so the view shrinks by what was taken until nothing is
// left. On false, part of the bytes may already be in the file.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes) {
  // What the program writes (the pages' console lines) is the user's alone.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  // close comes first in the condition so that the descriptor is closed even when the write
  // failed; with ok first it would leak.
  return close(fd) == 0 && ok;
}

// Line ends are "\n" already.
bool AppendTextToFile(const std::string& path, std::string_view text) { return AppendToFile(path, text); }

std::vector<std::string> ListFiles(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return names;
  while (const char* name = g_dir_read_name(d)) {
    std::string n(name);
    // The length test has to come first: the sizes are unsigned, and a name shorter than the
    // suffix would make the subtraction wrap.
    if (n.size() < suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::string full = dir + "/" + n;
    // This test follows symbolic links, so a link to a regular file is listed too.
    if (g_file_test(full.c_str(), G_FILE_TEST_IS_REGULAR)) names.push_back(n);
  }
  g_dir_close(d);
  return names;
}

std::vector<std::string> ListDirectories(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return names;
  while (const char* name = g_dir_read_name(d)) {
    std::string n(name);
    if (n.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    // lstat does not follow links, so unlike in ListFiles a link to a folder is left out.
    if (lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(n);
  }
  g_dir_close(d);
  return names;
}

std::optional<int64_t> FileModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

// rename replaces an existing target in one step, and fails when the two paths are on different
// file systems.
bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool CopyToNewFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL refuses any existing name, even a dangling link. The unlink at the end therefore
  // removes a file that this call created, not an older one.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some file systems report a failed write only at close, so its result counts as well.
  if (close(out) != 0) ok = false;
  if (!ok) unlink(to.c_str());
  return ok;
}

std::string MakeUniqueDirectory(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  // The X's are replaced in place, so pattern holds the real name afterwards.
  if (!g_mkdtemp_full(pattern.data(), 0700)) return "";
  return pattern;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsOwnWritableDirectory(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // AT_EACCESS checks with the effective user, the same one that the owner is compared with.
  return st.st_uid == geteuid() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool EnsureDirectory(const std::string& path, bool private_if_new) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return true;
  g_autofree char* parent = g_path_get_dirname(path.c_str());
  // Missing parents get 0755 even when the last folder is to be private.
  if (g_mkdir_with_parents(parent, 0755) != 0) return false;
  // An existing folder (made meanwhile by someone else) keeps its mode.
  if (mkdir(path.c_str(), private_if_new ? 0700 : 0755) != 0 && errno != EEXIST) return false;
  // EEXIST may also mean a plain file of that name, so the type is tested again.
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

PathLimits PathLimitsOf(const std::string& folder) {
  // pathconf gives -1 for an error and for "no limit" alike; both end in the fixed fallback
  // values.
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  long path_max = pathconf(folder.c_str(), _PC_PATH_MAX);
  // PATH_MAX counts the terminator.
  return {name_max > 0 ? static_cast<size_t>(name_max) : 255,
          path_max > 0 ? static_cast<size_t>(path_max) - 1 : 4095};
}

LocalDate LocalToday() {
  time_t now = time(nullptr);
  struct tm tm_local;
  localtime_r(&now, &tm_local);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 0 become 2025 and 1.
  return {tm_local.tm_year + 1900, tm_local.tm_mon + 1, tm_local.tm_mday};
}

int64_t NowUnixSeconds() { return static_cast<int64_t>(time(nullptr)); }

std::string Utf8ToLocaleCharset(std::string_view utf8) {
  const char* charset = nullptr;
  if (g_get_charset(&charset)) {
    // Already UTF-8: keep valid text, replace broken bytes.
    g_autofree char* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    return valid ? std::string(valid) : std::string();
  }
  gsize written = 0;
  g_autofree char* out = g_convert_with_fallback(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8",
                                                 "?", nullptr, &written, nullptr);
  // Characters the charset lacks become "?", but input that is not valid UTF-8 makes the
  // conversion fail and gives an empty string.
  return out ? std::string(out, written) : std::string();
}

}  // namespace platform
