// What the main window does with the download handler's commands.
#pragma once

#include "browser/client_browser_handler.h"
#include "platform/win_types.h"

// ID_UPGRADE_PROGRESS: the running package's percentage in the progress
// dialog. Nothing without a handler, and nothing for a report still queued
// when the upgrade was cancelled or the package had ended.
void OnUpgradeProgressCommand(ClientBrowserHandler* handler);

// ID_DOWNLOAD_DONE: a notice centred on the main window; nothing without a
// handler.
void OnDownloadDoneCommand(ClientBrowserHandler* handler, HWND main_window);
