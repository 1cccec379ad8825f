// What the main window does with the download handler's commands.
#pragma once

#include "browser/client_browser_handler.h"
#include "platform/win_types.h"

// ID_UPGRADE_PROGRESS: the running package's percentage in the progress
// dialog. Nothing without a handler, and nothing for a report still queued
// when the upgrade was cancelled or the package had ended.
void OnUpgradeProgressCommand(ClientBrowserHandler* handler);

// ID_DOWNLOAD_ERROR: the handler's next failure in a box (caption "提示",
// without owner, as the client's other failure boxes): a package's closes
// the progress dialog first and says the upgrade download failed and why, a
// file's says which and why. Without a failure, the plain "文件下载出错".
void OnDownloadErrorCommand(ClientBrowserHandler* handler);
std::string DownloadFailureText(const DownloadHandler::Failure& failure);

// ID_DOWNLOAD_DONE: a notice centred on the main window; nothing without a
// handler.
void OnDownloadDoneCommand(ClientBrowserHandler* handler, HWND main_window);
