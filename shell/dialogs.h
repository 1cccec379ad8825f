// The client's own progress and notice dialogs.
#pragma once

#include "platform/dialog.h"
#include "platform/window.h"
#include "resources/resource.h"

platform::DialogTemplate LoadingDialogTemplate();
platform::DialogTemplate UpgradeProgressDialogTemplate();
platform::DialogTemplate DownloadDoneDialogTemplate();

// Shown while the start page loads; its bar fills in steps of 2 every 100 ms.
class LoadingDialog {
 public:
  bool Create(HWND parent);
  HWND Window() const { return hwnd_; }
  void Destroy();
  // One timer tick: 0, 2, ..., 100, 0, ...
  void Step();

 private:
  void OnInitDialog();
  HWND hwnd_ = nullptr;
  HWND progress_ = nullptr;
};

// The upgrade package's progress (resource 130): opened without an owner at
// the first report, kept above every window, shown without taking the focus.
// Its one button "取消升级" (also Enter and Esc) cancels the upgrade: it sets
// upgrade_cancelled and destroys the dialog.
class UpgradeProgressDialog {
 public:
  // The process's one dialog, or null.
  static UpgradeProgressDialog* Current();
  HWND Window() const { return hwnd_; }

 private:
  friend void ShowUpgradeProgress(int percent);
  friend void ShowUpgradeChecking();
  friend void CloseUpgradeProgress();
  friend void ResetDownloadDialogsForTest();
  bool Create();
  void OnCancel();
  HWND hwnd_ = nullptr;
  HWND progress_ = nullptr;
};

// What the dialog says while the package is being checked.
inline constexpr char kUpgradeCheckingText[] = "正在校验升级包，即将升级软件，请稍等...";

// Shows percent (kept inside 0..100), opening the dialog first if there is
// none and showing it again if it was hidden.
void ShowUpgradeProgress(int percent);
// Hides the dialog without destroying it; the next report shows it again.
void HideUpgradeProgress();
// The package is in: the dialog (opened if there is none) shows a full bar
// and says the package is being checked.
void ShowUpgradeChecking();
// Destroys the dialog: the package's check is over, or its download failed.
void CloseUpgradeProgress();

// "文件下载完成" (resource 143), one per finished download, centred on the
// main window; each closes by its button, Enter, Esc or the close box.
class DownloadDoneDialog {
 public:
  HWND Window() const { return hwnd_; }

 private:
  friend void ShowDownloadDone(HWND main_window);
  friend void ResetDownloadDialogsForTest();
  bool Create(HWND owner);
  void OnClose();
  HWND hwnd_ = nullptr;
};

// A page finishing many downloads must not open as many windows: further
// completions are counted but open no notice while this many are open.
inline constexpr int kMaxOpenDownloadNotices = 5;
void ShowDownloadDone(HWND main_window);
int OpenDownloadNotices();
// Every completion ShowDownloadDone was told of, notice or not.
int CompletedDownloads();

// Forgets the dialogs of this file without touching their windows (tests).
void ResetDownloadDialogsForTest();
