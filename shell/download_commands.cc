/*
 * Turns the download handler's commands into dialogs and message boxes. The handler holds the
 * state; these functions ask it when the command arrives, since things may have changed since it
 * was queued.
 */
#include "shell/download_commands.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/message_box.h"
#include "shell/dialogs.h"

void OnUpgradeProgressCommand(ClientBrowserHandler* handler) {
  // A stale report must not bring back a dialog the user has just cancelled.
  if (!handler || !handler->IsDownloadingPackage()) return;
  ShowUpgradeProgress(handler->GetDownloadPercent());
}

std::string DownloadFailureText(const DownloadHandler::Failure& failure) {
  // A package failure gives advice instead of a file name; a file failure shows only the last part
  // of its path.
  if (failure.package) return "升级包下载失败：" + failure.reason + "\n\n请检查网络和磁盘空间后，重新登录软件再升级";
  return "文件下载出错：" + failure.reason + "\n\n" + platform::BaseName(failure.path);
}

void OnDownloadErrorCommand(ClientBrowserHandler* handler) {
  std::optional<DownloadHandler::Failure> failure;
  if (handler) failure = handler->TakeDownloadFailure();
  // Reached with no handler as well as with no recorded failure.
  if (!failure) {
    platform::MessageBox(nullptr, "文件下载出错", std::string("提示"), MB_OK);
    return;
  }
  // The progress dialog is topmost, so it goes before the box opens.
  if (failure->package) CloseUpgradeProgress();
  platform::MessageBox(nullptr, DownloadFailureText(*failure), std::string("提示"), MB_OK);
}

void OnDownloadDoneCommand(ClientBrowserHandler* handler, HWND main_window) {
  if (handler) ShowDownloadDone(main_window);
}
