#include "shell/dialogs.h"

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
  dialog.font_name = "MS Shell Dlg";
  dialog.font_points = 8;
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
  platform::SetTimer(hwnd_, 1, 100, [this] { Step(); });
}

void LoadingDialog::Step() {
  int pos = platform::ProgressGetPos(progress_);
  platform::ProgressSetPos(progress_, pos >= 100 ? 0 : pos + 2);
}

void LoadingDialog::Destroy() {
  if (hwnd_) platform::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  progress_ = nullptr;
}
