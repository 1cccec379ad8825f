/*
 * Builds the loading, upgrade progress and download notice dialogs from templates and keeps track
 * of the open ones. The upgrade dialog is a single heap object behind a global pointer, created by
 * the first report and reused by later ones. Download notices are heap objects in a list whose
 * length limits how many stand open. Both kinds delete themselves when the user closes them, so
 * they leave the global or the list first. The loading dialog belongs to its owner and merely
 * wraps its window.
 */
#include "shell/dialogs.h"

#include <algorithm>
#include <new>
#include <vector>

#include "browser/download_handler.h"
#include "platform/message_box.h"

namespace {

UpgradeProgressDialog* g_upgrade_progress = nullptr;
std::vector<DownloadDoneDialog*> g_download_notices;
int g_completed_downloads = 0;

}  // namespace

platform::DialogTemplate LoadingDialogTemplate() {
  platform::DialogTemplate dialog;
  dialog.x = 340;
  dialog.y = 165;
  dialog.width = 204;
  dialog.height = 80;
  dialog.has_caption = false;
  dialog.disabled = true;
  dialog.topmost = true;  // system-modal
  dialog.tool_window = true;
  dialog.role = "quorvel-dialog-132";
  dialog.font_name = "MS Shell Dlg";
  dialog.font_points = 8;
  // The bar is centred: 26 on the left, and 204 - 26 - 152 = 26 on the right.
  dialog.controls = {
      {platform::DialogControl::kStaticCenterVCenter, IDC_LOADING_TEXT, "加载中，请稍候...", 73, 46, 65, 8},
      {platform::DialogControl::kProgressBar, IDC_LOADING_PROGRESS, "", 26, 21, 152, 14},
  };
  return dialog;
}

bool LoadingDialog::Create(HWND parent) {
  // The dialog takes no input, so commands never arrive.
  hwnd_ = platform::CreateDialogFromTemplate(LoadingDialogTemplate(), parent, nullptr);
  if (!hwnd_) return false;
  OnInitDialog();
  return true;
}

void LoadingDialog::OnInitDialog() {
  progress_ = platform::GetDlgItem(hwnd_, IDC_LOADING_PROGRESS);
  // The callback holds a raw this, so the object must stay in place while its window lives.
  platform::SetTimer(hwnd_, 1, 100, [this] { Step(); });
}

void LoadingDialog::Step() {
  int pos = platform::ProgressGetPos(progress_);
  // The bar shows activity, not real progress: 50 ticks lead from 0 to 100 and one more returns it
  // to 0, about 5.1 seconds a round.
  platform::ProgressSetPos(progress_, pos >= 100 ? 0 : pos + 2);
}

void LoadingDialog::Destroy() {
  // Clearing the handles makes a repeated call do nothing, and Window() then reports that no
  // dialog is open.
  if (hwnd_) platform::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  progress_ = nullptr;
}

platform::DialogTemplate UpgradeProgressDialogTemplate() {
  platform::DialogTemplate dialog;
  dialog.width = 293;
  dialog.height = 95;
  dialog.has_caption = false;
  dialog.topmost = true;  // system-modal, and topmost itself
  dialog.role = "quorvel-dialog-130";
  dialog.font_name = "MS Shell Dlg";
  dialog.font_points = 8;
  dialog.controls = {
      {platform::DialogControl::kDefPushButton, IDCANCEL, "取消升级", 235, 74, 55, 14},
      {platform::DialogControl::kProgressBar, IDC_UPGRADE_PROGRESS_BAR, "", 18, 24, 258, 13},
      {platform::DialogControl::kStaticCenter, IDC_UPGRADE_TEXT, "升级包正在下载，即将升级软件，请稍等...", 0, 53, 292, 8},
  };
  return dialog;
}

platform::DialogTemplate DownloadDoneDialogTemplate() {
  platform::DialogTemplate dialog;
  dialog.width = 121;
  dialog.height = 52;
  dialog.caption = "文件下载";
  dialog.has_caption = true;
  dialog.system_menu = true;
  dialog.role = "quorvel-dialog-143";
  dialog.font_name = "宋体";
  dialog.font_points = 12;
  dialog.controls = {
      {platform::DialogControl::kDefPushButton, IDOK, "确定", 44, 29, 34, 14},
      {platform::DialogControl::kStaticCenter, IDC_DOWNLOAD_DONE_TEXT, "文件下载完成", 36, 12, 50, 14},
  };
  return dialog;
}

UpgradeProgressDialog* UpgradeProgressDialog::Current() { return g_upgrade_progress; }

bool UpgradeProgressDialog::Create() {
  // Enter, Esc and the button all reach the one (default) button.
  hwnd_ = platform::CreateDialogFromTemplate(UpgradeProgressDialogTemplate(), nullptr, [this](int) { OnCancel(); });
  if (!hwnd_) return false;
  progress_ = platform::GetDlgItem(hwnd_, IDC_UPGRADE_PROGRESS_BAR);
  // Callers pass percentages, so the bar's range is set to match them.
  platform::ProgressSetRange(progress_, 0, 100);
  return true;
}

void UpgradeProgressDialog::OnCancel() {
  // The download handler cancels the package at its next report.
  upgrade_cancelled = true;
  // The global is cleared before the object goes, so Current() cannot return a deleted dialog. The
  // handle is copied because the member is gone after delete this.
  g_upgrade_progress = nullptr;
  HWND hwnd = hwnd_;
  delete this;
  platform::DestroyWindow(hwnd);
}

void ShowUpgradeProgress(int percent) {
  if (!g_upgrade_progress) {
    auto* dialog = new (std::nothrow) UpgradeProgressDialog;
    if (!dialog) return;
    // The global is set only once the window exists; after a failure it stays null and the next
    // report tries again.
    if (!dialog->Create()) {
      delete dialog;
      return;
    }
    // Without an owner, where the template puts it: the screen's top-left.
    g_upgrade_progress = dialog;
  }
  platform::ProgressSetPos(g_upgrade_progress->progress_, percent);
  // Covers both a dialog just created and one hidden by HideUpgradeProgress; SW_SHOWNA shows it
  // without activating it.
  if (!platform::IsWindowVisible(g_upgrade_progress->hwnd_))
    platform::ShowWindow(g_upgrade_progress->hwnd_, SW_SHOWNA);
}

void ShowUpgradeChecking() {
  ShowUpgradeProgress(100);
  // The check is needed because the call above leaves the global null when the dialog could not be
  // created.
  if (g_upgrade_progress) platform::SetDlgItemText(g_upgrade_progress->hwnd_, IDC_UPGRADE_TEXT, kUpgradeCheckingText);
}

void CloseUpgradeProgress() {
  // Nothing is open if the user has already cancelled or no report ever came.
  if (!g_upgrade_progress) return;
  UpgradeProgressDialog* dialog = g_upgrade_progress;
  g_upgrade_progress = nullptr;
  HWND hwnd = dialog->hwnd_;
  delete dialog;
  platform::DestroyWindow(hwnd);
}

void HideUpgradeProgress() {
  if (g_upgrade_progress) platform::ShowWindow(g_upgrade_progress->Window(), SW_HIDE);
}

bool DownloadDoneDialog::Create(HWND owner) {
  // Button, Enter, Esc and the close box all close it.
  hwnd_ = platform::CreateDialogFromTemplate(DownloadDoneDialogTemplate(), owner, [this](int) { OnClose(); });
  return hwnd_ != nullptr;
}

void DownloadDoneDialog::OnClose() {
  // Leaving the list keeps it free of dangling pointers and makes room for another notice under
  // the limit.
  g_download_notices.erase(std::remove(g_download_notices.begin(), g_download_notices.end(), this),
                           g_download_notices.end());
  HWND hwnd = hwnd_;
  delete this;
  platform::DestroyWindow(hwnd);
}

void ShowDownloadDone(HWND main_window) {
  // Counted before the limit is tested: seven completions with no notice closed give a count of 7
  // and 5 open notices.
  ++g_completed_downloads;
  if (static_cast<int>(g_download_notices.size()) >= kMaxOpenDownloadNotices) return;
  auto* notice = new (std::nothrow) DownloadDoneDialog;
  if (!notice || !notice->Create(main_window)) {
    // Deleting null does nothing, so this one branch serves both a failed allocation and a failed
    // window.
    delete notice;
    platform::MessageBox(nullptr, "内存不足，请关闭不使用的软件，再重试", std::string("内存不足"), MB_OK);
    return;
  }
  g_download_notices.push_back(notice);
  RECT main_rect = platform::GetWindowRect(main_window);
  RECT rect = platform::GetWindowRect(notice->Window());
  // Half the difference in size is added to the main window's corner: left 100, width 1000 and a
  // notice 200 wide give 100 + 400 = 500.
  platform::MoveWindowTopmost(notice->Window(), main_rect.left + (main_rect.width() - rect.width()) / 2,
                              main_rect.top + (main_rect.height() - rect.height()) / 2);
  platform::ShowWindow(notice->Window(), SW_SHOWNA);
}

int OpenDownloadNotices() { return static_cast<int>(g_download_notices.size()); }
int CompletedDownloads() { return g_completed_downloads; }

void ResetDownloadDialogsForTest() {
  delete g_upgrade_progress;
  g_upgrade_progress = nullptr;
  for (DownloadDoneDialog* notice : g_download_notices) delete notice;
  g_download_notices.clear();
  g_completed_downloads = 0;
}
