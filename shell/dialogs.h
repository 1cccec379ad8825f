// The client's own progress and notice dialogs.
#pragma once

#include "platform/dialog.h"
#include "platform/window.h"

inline constexpr int IDD_UPGRADE_PROGRESS = 130;
inline constexpr int IDD_LOADING = 132;
inline constexpr int IDD_DOWNLOAD_DONE = 143;
inline constexpr int IDC_LOADING_TEXT = 1022;
inline constexpr int IDC_LOADING_PROGRESS = 1031;

platform::DialogTemplate LoadingDialogTemplate();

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
