#include "browser/download_handler.h"

#include <algorithm>

#include "browser/download_names.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "resources/resource.h"
#include "resources/service_site.h"
#include "support/log.h"

std::atomic<bool> upgrade_cancelled{false};

namespace {

// Tried after the plain name before a package is refused.
constexpr int kMaxNumberedNames = 999;

constexpr char kDownloadReasonRemoved[] = "下载的文件已被删除";

// Why a download ended, as the user is told; empty for a cancel of the
// client's own (or a download still running).
std::string EndReasonText(cef_download_end_reason_t reason) {
  switch (reason) {
    case CEF_DOWNLOAD_END_NETWORK: return "网络连接中断";
    case CEF_DOWNLOAD_END_DESTINATION: return "文件无法写入，磁盘空间不足或没有写入权限";
    case CEF_DOWNLOAD_END_ENGINE_CANCELLED: return "下载被浏览器中止";
    case CEF_DOWNLOAD_END_NONE:
    case CEF_DOWNLOAD_END_CANCELLED: break;
  }
  return {};
}

DownloadHandler::Environment& EnvironmentForTest() {
  static DownloadHandler::Environment environment;
  return environment;
}

// Whether the file and the engine's temporary name beside it fit their
// folder's limits.
bool FitsWithTemporaryName(const std::string& path) {
  const std::string name = platform::BaseName(path);
  if (name.size() == path.size()) return false;  // no folder at all
  std::string folder = platform::ParentFolder(path);
  if (folder.empty()) folder = path.substr(0, 1);  // the root
  const platform::PathLimits limits = platform::PathLimitsOf(folder);
  return name.size() + kDownloadTemporaryNameExtra <= limits.name_max &&
         path.size() + kDownloadTemporaryNameExtra <= limits.path_max;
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
  // While a package is checked the cancel is the check's (the main window's).
  if (checking_ || installer_started_) return;
  if (!upgrade_cancelled.exchange(false)) return;
  for (auto& [id, download] : downloads_)
    if (download.package) download.cancel_requested = true;
}

std::string DownloadHandler::ChoosePackagePath(uint32_t id, const std::string& name) {
  bool busy;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A cancel pressed for the packages already running stays theirs.
    TakeUpgradeCancel();
    busy = UpgradeBusy();
  }
  if (busy) {
    environment_.log("升级包下载已拒绝：另一个升级正在进行：" + PrintableForLog(name));
    return "";
  }
  const std::string documents = environment_.documents_folder();
  const std::string folder = platform::JoinPath(documents, kPackageFolder);
  // A missing Documents folder is made, rather than writing under "/".
  if (documents.empty() || !platform::EnsureDirectory(documents, false) ||
      !platform::EnsureDirectory(folder, true)) {
    environment_.log("下载已取消：无法创建文件夹：" + PrintableForLog(folder));
    return "";
  }
  const platform::PathLimits limits = platform::PathLimitsOf(folder);
  std::string refused, chosen;
  bool shortened = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Checked again: another package may have begun meanwhile.
    if (UpgradeBusy()) {
      refused = "升级包下载已拒绝：另一个升级正在进行：" + PrintableForLog(name);
    } else {
      // The engine's temporary name must fit as well as the file's, in the
      // name and in the whole path (the tighter one on Windows): a longer
      // name is cut, keeping its extension.
      const size_t extra = kDownloadTemporaryNameExtra;
      const size_t in_path = limits.path_max > folder.size() + 1 ? limits.path_max - folder.size() - 1 : 0;
      const size_t fit = std::min(limits.name_max, in_path);
      const size_t room = fit > extra ? fit - extra : 0;
      for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const size_t number = n == 0 ? 0 : NumberedName("", n).size();
        const std::string base = room > number ? ShortenedName(name, room - number) : "";
        const std::string candidate = base.empty() ? "" : n == 0 ? base : NumberedName(base, n);
        const std::string path = platform::JoinPath(folder, candidate);
        if (candidate.empty() || path.size() + kDownloadTemporaryNameExtra > limits.path_max) {
          refused = "下载已取消：文件路径超出文件系统的长度限制：" + PrintableForLog(platform::JoinPath(folder, name));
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
        shortened = base != name;
        chosen = path;
        break;
      }
      if (refused.empty() && chosen.empty())
        refused = "下载已取消：没有可用的文件名：" + PrintableForLog(platform::JoinPath(folder, name));
    }
  }
  if (!chosen.empty()) {
    if (shortened) environment_.log("升级包文件名过长，已缩短：" + PrintableForLog(chosen));
    return chosen;
  }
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
    const std::string referrer = download_item->GetReferrerUrl();
    if (IsServiceSite(referrer, state_.GetStartupUrl())) {
      const std::string path = ChoosePackagePath(id, name);
      if (!path.empty()) callback->Continue(path, false);
      return;
    }
    // Nobody else's program runs silently: the user decides, as for any file.
    environment_.log("升级包不是来自服务的网站，按普通文件下载：" + PrintableForLog(name) + "（来源：" +
                     (referrer.empty() ? std::string("未知") : PrintableForLog(referrer)) + "）");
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
  AskWhereToSave(id, options, callback);
}

void DownloadHandler::AskWhereToSave(uint32_t id, const platform::FileDialogOptions& options,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  // The dialog does not block: the download waits for its answer, the main
  // window goes on.
  CefRefPtr<DownloadHandler> self(this);
  platform::ShowFileDialog(options, [self, id, options, callback](std::vector<std::string> paths) mutable {
    CefRefPtr<CefBeforeDownloadCallback> answer = std::move(callback);
    if (!paths.empty() && !FitsWithTemporaryName(paths.front())) {
      // The engine could not write it: say so, and ask again.
      self->environment_.log("文件名太长，无法保存：" + PrintableForLog(paths.front()));
      platform::MessageBox(nullptr, kNameTooLongText, std::string("提示"), MB_OK);
      platform::FileDialogOptions again = options;
      again.initial_folder = platform::ParentFolder(paths.front());
      again.initial_name = platform::BaseName(paths.front());
      self->AskWhereToSave(id, again, answer);
      return;
    }
    self->OnSaveDialogClosed(id, paths);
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
  // Written, then removed by someone before the end was reported.
  const bool vanished = download_item->IsComplete() && !platform::PathExists(download_item->GetFullPath());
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
    } else if (download_item->IsComplete() && !vanished) {
      const std::string path = download_item->GetFullPath();
      if (!download.package) {
        command = ID_DOWNLOAD_DONE;
      } else if (download.cancel_requested) {
        // Cancelled by the user just before the last bytes came: no upgrade.
        remove_path = path;
        log_line = "升级已取消：" + PrintableForLog(path);
      } else if (installer_started_) {
        // The client is closing for an upgrade already: nothing else runs.
        remove_path = path;
        log_line = "升级包已丢弃，升级程序已启动：" + PrintableForLog(path);
      } else {
        completed_packages_.push_back(path);
        checking_ = true;
        command = ID_UPGRADE_INSTALL;
        log_line = "升级包已下载：" + PrintableForLog(path);
      }
      downloads_.erase(it);
    } else {
      // A cancel the user asked for (or the save dialog dismissed) is no
      // failure; anything else is said, once the user wanted the file.
      std::string reason = vanished ? kDownloadReasonRemoved : EndReasonText(download_item->GetEndReason());
      if (!download.cancel_requested && !reason.empty()) {
        const std::string path = download.path.empty() ? download_item->GetFullPath() : download.path;
        const std::string detail = download_item->GetEndDetail();
        log_line = std::string(download.package ? "升级包下载失败：" : "文件下载失败：") + PrintableForLog(path) + "：" +
                   reason + (detail.empty() ? "" : "（" + PrintableForLog(detail) + "）");
        if (download.package || !download.path.empty()) {
          failures_.push_back({download.package, path, reason});
          command = ID_DOWNLOAD_ERROR;
        }
      }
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

bool DownloadHandler::UpgradeBusy() const {
  if (checking_ || installer_started_ || !completed_packages_.empty()) return true;
  // A package the user cancelled is on its way out and never installed.
  for (const auto& [id, download] : downloads_)
    if (download.package && !download.cancel_requested) return true;
  return false;
}

std::optional<DownloadHandler::Failure> DownloadHandler::TakeFailure() {
  std::lock_guard<std::mutex> lock(lock_);
  if (failures_.empty()) return std::nullopt;
  Failure failure = std::move(failures_.front());
  failures_.pop_front();
  return failure;
}

std::optional<std::string> DownloadHandler::TakeCompletedPackage() {
  std::lock_guard<std::mutex> lock(lock_);
  if (completed_packages_.empty()) return std::nullopt;
  std::string path = std::move(completed_packages_.front());
  completed_packages_.pop_front();
  return path;
}

void DownloadHandler::EndPackageCheck(bool installer_started) {
  std::lock_guard<std::mutex> lock(lock_);
  if (installer_started) installer_started_ = true;
  checking_ = !completed_packages_.empty();
}

bool DownloadHandler::IsDownloadingPackage() {
  std::lock_guard<std::mutex> lock(lock_);
  if (upgrade_cancelled) return false;
  for (const auto& [id, download] : downloads_)
    if (download.package && !download.cancel_requested) return true;
  return false;
}
