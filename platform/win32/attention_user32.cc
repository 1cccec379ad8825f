// Attention and full screen on user32. The task-bar button flashes until the
// window comes to the foreground (FlashWindowEx); full screen takes the
// frame off and covers the monitor, and puts the old style and place back.
#include "platform/win32/user32.h"

#include "platform/attention.h"

namespace platform {

using win32::Native;

namespace {

// What full screen took away, kept on the window itself so that it goes
// with it.
constexpr wchar_t kSavedStyle[] = L"QuorvelFullScreenStyle";
constexpr wchar_t kSavedPlacement[] = L"QuorvelFullScreenPlacement";

}  // namespace

void BringWindowToFront(HWND top_level) {
  WinHWND window = Native(top_level);
  if (!::IsWindow(window)) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  // Refused unless this process may take the foreground (it was the last to
  // get input, or was allowed by the one that was); the task bar flashes then.
  ::SetForegroundWindow(window);
}

bool IsWindowActive(HWND top_level) {
  WinHWND window = Native(top_level);
  return window && ::GetForegroundWindow() == window;
}

void RequestAttention(HWND top_level) {
  WinHWND window = Native(top_level);
  if (!::IsWindow(window) || ::GetForegroundWindow() == window) return;
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = window;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;  // until it is in the foreground
  ::FlashWindowEx(&flash);
}

bool IsFullScreen(HWND top_level) {
  WinHWND window = Native(top_level);
  return ::IsWindow(window) && ::GetPropW(window, kSavedPlacement) != nullptr;
}

void SetFullScreen(HWND top_level, bool full_screen) {
  WinHWND window = Native(top_level);
  if (!::IsWindow(window) || full_screen == IsFullScreen(top_level)) return;
  if (full_screen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    auto* placement = new WINDOWPLACEMENT{};
    placement->length = sizeof *placement;
    ::GetWindowPlacement(window, placement);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetPropW(window, kSavedStyle, reinterpret_cast<HANDLE>(style));
    ::SetPropW(window, kSavedPlacement, placement);
    ::SetWindowLongPtrW(window, GWL_STYLE, style & ~LONG_PTR{WS_OVERLAPPEDWINDOW});
    const WinRECT& r = monitor.rcMonitor;
    ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    const auto style = reinterpret_cast<LONG_PTR>(::RemovePropW(window, kSavedStyle));
    auto* placement = static_cast<WINDOWPLACEMENT*>(::RemovePropW(window, kSavedPlacement));
    ::SetWindowLongPtrW(window, GWL_STYLE, style);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    if (placement) ::SetWindowPlacement(window, placement);
    delete placement;
  }
}

}  // namespace platform
