/*
 * Tries out the places where the client keeps logs, settings, cookies and page cache, and tells
 * the user what is lost where writing fails. FindUnwritablePlaces creates missing folders where
 * that is wanted and probes the places one after another. ReportUnwritablePlaces supplies the
 * paths, prints a line for each failure to stderr and queues one message box listing them all. A
 * failure is only reported; it does not stop the client.
 */
#include "shell/writable_places.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/gl_widget.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "renderer/client_process_app.h"

namespace {

// Permission bits say little (root ignores them; a read-only mount keeps
// them): only a file actually made tells.
bool CanMakeFileIn(const std::string& folder) {
  static std::atomic<int> counter{0};
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  // Clock ticks and an atomic counter keep the probe names of simultaneous calls apart.
  const std::string probe = platform::JoinPath(
      folder, ".quorvel-write-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                  "-" + std::to_string(counter++));
  // With "x" the open fails if the name already exists, so the probe neither truncates nor
  // afterwards removes a file it did not make.
  std::FILE* file = std::fopen(probe.c_str(), "wx");
  if (!file) return false;
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

std::string Parent(const std::string& path) {
  std::string parent = platform::ParentFolder(path);
  // The root keeps its separator ("/", "C:\").
  if (parent.empty() || parent.back() == ':') parent = platform::JoinPath(parent, "");
  return parent;
}

// Strips separators while the last path component is empty, so "/a/logs/" becomes "/a/logs"; the
// size test keeps "/" itself from becoming empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && platform::BaseName(path).empty()) path.pop_back();
  return path;
}

}  // namespace

std::vector<UnwritablePlace> FindUnwritablePlaces(const DataPlaces& places, const std::string& cookie_folder,
                                                  const std::string& cache_folder) {
  std::vector<UnwritablePlace> found;
  const std::string log_folder = WithoutTrailingSlash(places.log_folder);
  std::error_code error;
  // Beside the program, a missing log folder means no logs are wanted: it is neither created nor
  // reported. Elsewhere the folder is always wanted and is created before the probe.
  bool log_wanted = !places.beside_program || std::filesystem::exists(log_folder, error);
  if (log_wanted) {
    if (!places.beside_program) platform::EnsureDirectory(log_folder, true);
    if (!CanMakeFileIn(log_folder)) found.push_back({log_folder, "no logs", "日志不会被记录"});
  }

  const std::string ini_folder = Parent(places.ini_path);
  if (!places.beside_program) platform::EnsureDirectory(ini_folder, true);
  bool ini_ok;
  // An existing file is tested itself, since it can be read-only inside a writable folder;
  // something other than a regular file counts as unwritable. A missing file only needs a folder
  // that accepts new ones.
  if (std::filesystem::exists(places.ini_path, error)) {
    // Opened for appending, nothing written: the file stays as it is.
    std::FILE* file = std::filesystem::is_regular_file(places.ini_path, error)
                          ? std::fopen(places.ini_path.c_str(), "a")
                          : nullptr;
    ini_ok = file != nullptr;
    if (file) std::fclose(file);
  } else {
    ini_ok = CanMakeFileIn(ini_folder);
  }
  if (!ini_ok) found.push_back({places.ini_path, "settings are not saved", "设置不会被保存"});

  platform::CreatePrivateDirectory(cookie_folder);
  if (!CanMakeFileIn(cookie_folder)) found.push_back({cookie_folder, "cookies (the login) are not kept", "登录状态不会在重启后保留"});

  // Only a missing cache folder is created here; an existing one, perhaps named by the caller,
  // goes straight to the probe.
  if (!std::filesystem::exists(cache_folder, error)) platform::CreatePrivateDirectory(cache_folder);
  if (!CanMakeFileIn(cache_folder)) found.push_back({cache_folder, "no page cache", "网页缓存不可用"});
  return found;
}

std::string UnwritablePlaceLine(const UnwritablePlace& place) {
  return "quorvel-client: cannot write to " + place.folder + ": " + place.effect;
}

std::string UnwritablePlacesText(const std::vector<UnwritablePlace>& places) {
  std::string text = "以下位置无法写入，客户端仍可使用：";
  for (const UnwritablePlace& place : places) text += "\n" + place.folder + "（" + place.effect_zh + "）";
  return text;
}

std::string DefaultCacheFolder() {
  // As GLib finds the user's cache folder.
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored like an unset one: with HOME at /home/u the result is
  // /home/u/.cache/quorvel. Without HOME the base is "/.cache".
  std::string base = cache_home && cache_home[0] == '/' ? std::string(cache_home) : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.cache";
  return base + "/quorvel";
}

void ReportUnwritablePlaces(const std::string& cache_path) {
  std::vector<UnwritablePlace> places =
      FindUnwritablePlaces(CurrentDataPlaces(), CookieStoragePath(), cache_path.empty() ? DefaultCacheFolder() : cache_path);
  if (places.empty()) return;
  for (const UnwritablePlace& place : places) std::fprintf(stderr, "%s\n", UnwritablePlaceLine(place).c_str());
  std::string text = UnwritablePlacesText(places);
  // Posted as a task, so this function returns without waiting for the box to be closed; the text
  // is captured by copy because the local is gone by then.
  platform::PostDelayedUiTask(0, [text] { platform::MessageBox(nullptr, text, std::string("提示"), MB_OK); });
}
