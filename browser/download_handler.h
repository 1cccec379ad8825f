// Downloads: upgrade packages saved without asking into the Documents
// folder's "Downloads", everything else where the user chooses in a save
// dialog. Progress and completion reach the main window as posted commands.
//
// One upgrade at a time, and only for the service: a package is saved
// silently only when the page that asked for it is of the service's site
// (judged by its Referer, or the view's address; a package from anywhere
// else goes through the save dialog as any file) and no other package is
// downloading, waiting for its check or being checked, and no installer has
// been started; otherwise it is refused with a log line. Each completed
// package is queued once with its own path; ID_UPGRADE_INSTALL takes it.
//
// Each download keeps its own state (kind, percentage, cancel request,
// path), so downloads running side by side never take each other's place.
// The lock guards that state only and is never held while a dialog is open
// or while the engine or the main window is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/handler_state.h"
#include "cef/cef_download_handler.h"
#include "platform/file_dialog.h"

// Set when the user cancels the upgrade (the progress dialog's button); the
// running packages are cancelled at their next report and the flag cleared.
// A package that begins later starts uncancelled.
extern std::atomic<bool> upgrade_cancelled;

class DownloadHandler : public CefDownloadHandler {
 public:
  // What the handler reads from and writes to the system; the platform's
  // folders and the daily log unless a test says otherwise.
  struct Environment {
    std::function<std::string()> documents_folder;
    std::function<std::string()> desktop_folder;
    std::function<void(const std::string&)> log;
  };
  static Environment PlatformEnvironment();
  // What PlatformEnvironment answers from now on; an empty one restores the
  // platform's (tests of code that makes its own handler).
  static void SetPlatformEnvironmentForTest(Environment environment);

  explicit DownloadHandler(BrowserHandlerState& state, Environment environment = PlatformEnvironment());

  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // The running package's percentage (as the engine reports it; -1 while its
  // size is unknown), or the last package's.
  int PackagePercent();
  // Whether a package is downloading and the user has not cancelled it.
  bool IsDownloadingPackage();

  // A download that failed after the user wanted it (every package; a file
  // once its place was chosen): one per ID_DOWNLOAD_ERROR.
  struct Failure {
    bool package = false;
    std::string path;
    std::string reason;  // what the user is told
  };
  std::optional<Failure> TakeFailure();

  // The oldest completed package not yet taken (one per ID_UPGRADE_INSTALL);
  // the upgrade stays busy until EndPackageCheck.
  std::optional<std::string> TakeCompletedPackage();
  // The taken package's check is over. With installer_started the client is
  // closing: every package that completes from now on is discarded and
  // every request refused. Otherwise the next package may come.
  void EndPackageCheck(bool installer_started);

  // The box for a name chosen in the save dialog that the engine could not write.
  static constexpr char kNameTooLongText[] = "文件名太长，无法保存，请输入较短的文件名";

  // The folder under Documents that takes the packages.
  static constexpr char kPackageFolder[] = "Downloads";

 private:
  struct Download {
    bool package = false;
    int percent = 0;
    bool cancel_requested = false;
    bool cancel_sent = false;
    std::string path;  // where it is written; empty while the user chooses
  };

  // Packages: the path to write to, or empty when the download is refused
  // (the log says why).
  std::string ChoosePackagePath(uint32_t id, const std::string& name);
  // The save dialog, again for as long as the name chosen is too long.
  void AskWhereToSave(uint32_t id, const platform::FileDialogOptions& options,
                      CefRefPtr<CefBeforeDownloadCallback> callback);
  void OnSaveDialogClosed(uint32_t id, const std::vector<std::string>& paths);
  // With the lock held: a cancel the user asked for reaches every running
  // package; while a package is checked it is left for the check.
  void TakeUpgradeCancel();

  // With the lock held: a package is downloading (and not cancelled),
  // waiting for its check or being checked, or its installer has started.
  bool UpgradeBusy() const;

  BrowserHandlerState& state_;
  const Environment environment_;

  std::mutex lock_;
  std::map<uint32_t, Download> downloads_;
  int package_percent_ = 0;
  std::deque<std::string> completed_packages_;
  std::deque<Failure> failures_;
  bool checking_ = false;
  bool installer_started_ = false;
};
