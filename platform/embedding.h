// What only the engine backend asks of the window backend: placing its views
// in the program's windows and delivering the posts that arrive from its web
// processes (its widgets' handles come from platform/gtk/widget_handles.h).
// System code never includes this.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// Places a toolkit widget made by the engine (a browser view) in the client
// area of a top-level window and returns the child's handle; null when
// parent has no client area.
HWND EmbedNativeChild(HWND parent, void* native_widget, const RECT& rect);
// (class name, title) of every top-level window of this process.
std::vector<std::pair<std::string, std::string>> TopLevelWindows();

// A post from another process to the top-level window with this title. It is
// queued only when that window allows the message (AllowCrossProcessMessage);
// false when refused or when no such window exists.
bool PostFromOtherProcess(const std::string& title, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform
