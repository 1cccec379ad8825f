#include "browser/download_handler.h"

#include "browser/download_names.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "resources/resource.h"
#include "support/log.h"

std::atomic<bool> upgrade_cancelled{false};

namespace {

// Tried after the plain name before a package is refused.
constexpr int kMaxNumberedNames = 999;

DownloadHandler::Environment& EnvironmentForTest() {
  static DownloadHandler::Environment environment;
  return environment;
}

}  // namespace

DownloadHandler::Environment DownloadHandler::PlatformEnvironment() {
  if (EnvironmentForTest().documents_folder) return EnvironmentForTest();
  return {platform::DocumentsDirectory, platform::DesktopDirectory, AppendLogLine};
}

void DownloadHandler::SetPlatformEnvironmentForTest(Environment environment) {
  EnvironmentForTest() = std::move(environment);
}

DownloadHandler::DownloadHandler(BrowserHandlerState& state, Environment environment)
    : state_(state), environment_(std::move(environment)) {}

void DownloadHandler::TakeUpgradeCancel() {
  if (!upgrade_cancelled.exchange(false)) return;
  for (auto& [id, download] : downloads_)
    if (download.package) download.cancel_requested = true;
}

std::string DownloadHandler::ChoosePackagePath(uint32_t id, const std::string& name) {
  const std::string documents = environment_.documents_folder();
  const std::string folder = documents + "/" + kPackageFolder;
  // A missing Documents folder is made, rather than writing under "/".
  if (documents.empty() || !platform::EnsureDirectory(documents, false) ||
      !platform::EnsureDirectory(folder, true)) {
    environment_.log("下载已取消：无法创建文件夹：" + PrintableForLog(folder));
    return "";
  }
  const platform::PathLimits limits = platform::PathLimitsOf(folder);
  std::string refused;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A cancel pressed for the packages already running stays theirs.
    TakeUpgradeCancel();
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
      const std::string candidate = n == 0 ? name : NumberedName(name, n);
      const std::string path = folder + "/" + candidate;
      if (candidate.size() > limits.name_max || path.size() > limits.path_max) {
        refused = "下载已取消：文件路径超出文件系统的长度限制：" + PrintableForLog(path);
        break;
      }
      // Never over a file that is there, nor one another download writes.
      bool taken = platform::PathExists(path);
      for (const auto& [other_id, other] : downloads_) taken = taken || other.path == path;
      if (taken) continue;
      Download& download = downloads_[id];
      download.package = true;
      download.path = path;
      package_percent_ = 0;
      return path;
    }
  }
  if (refused.empty()) refused = "下载已取消：没有可用的文件名：" + PrintableForLog(folder + "/" + name);
  environment_.log(refused);
  return "";
}

void DownloadHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> download_item,
                                       const CefString& suggested_name,
                                       CefRefPtr<CefBeforeDownloadCallback> callback) {
  const uint32_t id = download_item->GetId();
  // The page names the file; it does not get to name folders.
  const std::string name = ReduceToFileName(suggested_name);
  if (name.empty()) {
    environment_.log("下载已取消：文件名不可用：" + PrintableForLog(suggested_name));
    return;  // dropping the callback cancels the download
  }
  if (IsPackageName(name)) {
    const std::string path = ChoosePackagePath(id, name);
    if (!path.empty()) callback->Continue(path, false);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    downloads_[id] = Download{};
  }
  platform::FileDialogOptions options;
  options.mode = platform::FileDialogMode::kSave;
  options.title = "另存为";  // what the system's save dialog is called on Windows
  options.initial_folder = environment_.desktop_folder();
  options.initial_name = name;
  options.confirm_overwrite = true;
  options.filters = {SaveDialogFilter(name)};
  // The dialog does not block: the download waits for its answer, the main
  // window goes on.
  CefRefPtr<DownloadHandler> self(this);
  platform::ShowFileDialog(options, [self, id, callback](std::vector<std::string> paths) mutable {
    self->OnSaveDialogClosed(id, paths);
    CefRefPtr<CefBeforeDownloadCallback> answer = std::move(callback);
    // Dismissed: dropping the callback here cancels this download only.
    if (!paths.empty()) answer->Continue(paths.front(), false);
  });
}

void DownloadHandler::OnSaveDialogClosed(uint32_t id, const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = downloads_.find(id);
  if (it == downloads_.end()) return;  // ended while the dialog was open
  if (paths.empty())
    it->second.cancel_requested = true;
  else
    it->second.path = paths.front();
}

void DownloadHandler::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> download_item,
                                        CefRefPtr<CefDownloadItemCallback> callback) {
  int command = 0;
  bool cancel = false;
  std::string remove_path, log_line;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = downloads_.find(download_item->GetId());
    // Refused before it began: the engine is cancelling it.
    if (it == downloads_.end()) return;
    Download& download = it->second;
    if (download.package) TakeUpgradeCancel();
    if (download_item->IsInProgress()) {
      // Nothing to show before the first bytes.
      if (download_item->GetReceivedBytes() > 0) {
        download.percent = download_item->GetPercentComplete();
        if (download.package) {
          package_percent_ = download.percent;
          if (!download.cancel_requested) command = ID_UPGRADE_PROGRESS;
        }
      }
      cancel = download.cancel_requested && !download.cancel_sent;
      if (cancel) download.cancel_sent = true;
      if (cancel && download.package) log_line = "升级已取消：" + PrintableForLog(download.path);
    } else if (download_item->IsComplete()) {
      const std::string path = download_item->GetFullPath();
      if (!download.package) {
        command = ID_DOWNLOAD_DONE;
      } else if (download.cancel_requested) {
        // Cancelled by the user just before the last bytes came: no upgrade.
        remove_path = path;
        log_line = "升级已取消：" + PrintableForLog(path);
      } else {
        last_package_path_ = path;
        command = ID_UPGRADE_INSTALL;
        log_line = "升级包已下载：" + PrintableForLog(path);
      }
      downloads_.erase(it);
    } else {
      // Cancelled or failed: nothing to announce.
      downloads_.erase(it);
    }
  }
  if (!remove_path.empty()) platform::RemoveFile(remove_path);
  if (!log_line.empty()) environment_.log(log_line);
  if (command) state_.PostCommand(command);
  if (cancel) callback->Cancel();
}

int DownloadHandler::PackagePercent() {
  std::lock_guard<std::mutex> lock(lock_);
  return package_percent_;
}

std::string DownloadHandler::LastPackagePath() {
  std::lock_guard<std::mutex> lock(lock_);
  return last_package_path_;
}

bool DownloadHandler::IsDownloadingPackage() {
  std::lock_guard<std::mutex> lock(lock_);
  if (upgrade_cancelled) return false;
  for (const auto& [id, download] : downloads_)
    if (download.package && !download.cancel_requested) return true;
  return false;
}
