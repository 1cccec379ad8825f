// Getting the user's attention for a top-level window, and full screen.
#pragma once

#include "platform/win_types.h"

namespace platform {

// Un-minimises the window, raises it and gives it the focus.
void BringWindowToFront(HWND top_level);

// Whether the window is the desktop's active window (it has the focus).
bool IsWindowActive(HWND top_level);

// Asks for the user's attention without taking the focus (the urgency hint:
// the task bar marks the window); the request ends when the window becomes
// active.
void RequestAttention(HWND top_level);

// Full screen: the window covers its monitor, without frame or panels.
bool IsFullScreen(HWND top_level);
void SetFullScreen(HWND top_level, bool full_screen);

}  // namespace platform
