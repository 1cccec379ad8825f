// Where a top-level window is and in what state, and the monitor it is on.
#pragma once

#include "platform/win_types.h"

namespace platform {

// The top-level window that holds hwnd (hwnd itself when it is one); null
// when hwnd is no window.
HWND GetRootWindow(HWND hwnd);

enum class WindowShowState { kNormal, kMinimized, kMaximized };
WindowShowState GetWindowShowState(HWND top_level);

// The work area (the monitor's area minus panels) of the monitor that holds
// most of the window, or the nearest one.
RECT GetMonitorWorkArea(HWND top_level);

// Leaves the minimized or maximized state and gives the window these bounds
// in screen pixels, the window manager's frame included (as a window's
// rectangle counts on Windows).
bool PlaceWindow(HWND top_level, const RECT& bounds);

}  // namespace platform
