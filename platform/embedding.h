// What only the engine backend asks of the window backends: placing its views
// in the program's windows, delivering the posts that arrive from its web
// processes, and, in a web process, reaching the browser process's windows
// (its widgets' handles come from platform/gtk/widget_handles.h). System
// code never includes this.
#pragma once

#include <functional>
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

// In a web process, the window functions answer for the browser process's
// top-level windows: windows is their (class name, title) as they were when
// the web process started, and relay carries a post to the one with that
// title (false when it cannot be sent). FindWindow finds them there;
// PostMessage to one of them calls relay; whether the window takes the
// post is decided in the browser process (PostFromOtherProcess).
using RelayPost = std::function<bool(const std::string& title, UINT message, WPARAM wparam, LPARAM lparam)>;
void SetOtherProcessWindows(std::vector<std::pair<std::string, std::string>> windows, RelayPost relay);

}  // namespace platform
