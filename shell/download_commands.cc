#include "shell/download_commands.h"

#include "shell/dialogs.h"

void OnUpgradeProgressCommand(ClientBrowserHandler* handler) {
  // A stale report must not bring back a dialog the user has just cancelled.
  if (!handler || !handler->IsDownloadingPackage()) return;
  ShowUpgradeProgress(handler->GetDownloadPercent());
}

void OnDownloadDoneCommand(ClientBrowserHandler* handler, HWND main_window) {
  if (handler) ShowDownloadDone(main_window);
}
