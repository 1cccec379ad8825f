// The client's own progress and notice dialogs.
#pragma once

#include "platform/dialog.h"
#include "platform/window.h"
#include "resources/resource.h"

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
