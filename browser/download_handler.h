// Downloads: upgrade packages saved without asking into the Documents
// folder's "Downloads", everything else where the user chooses in a save
// dialog. Progress and completion reach the main window as posted commands.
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
#include <mutex>
#include <string>
#include <vector>

#include "browser/handler_state.h"
#include "cef/cef_download_handler.h"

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
  // Full path of the last package that completed; empty before.
  std::string LastPackagePath();
  // Whether a package is downloading and the user has not cancelled it.
  bool IsDownloadingPackage();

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
  void OnSaveDialogClosed(uint32_t id, const std::vector<std::string>& paths);
  // With the lock held: a cancel the user asked for reaches every running package.
  void TakeUpgradeCancel();

  BrowserHandlerState& state_;
  const Environment environment_;

  std::mutex lock_;
  std::map<uint32_t, Download> downloads_;
  int package_percent_ = 0;
  std::string last_package_path_;
};
