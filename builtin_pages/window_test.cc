/*
 * Carries out the window commands that the window test page sends as process messages. The
 * delegate matches the message name, checks the main frame's address, finds the browser's native
 * window and calls one of four functions. These climb to the root window and do nothing if there
 * is none. A position request is first fitted to the monitor's work area.
 */
#include "builtin_pages/window_test.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "builtin_pages/test_page_address.h"
#include "platform/window.h"
#include "platform/window_placement.h"
#include "resources/build_settings.h"

namespace {

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

void FitBoundsToDisplay(const CefRect& display, CefRect& window) {
  const int64_t dx = display.x, dy = display.y, dw = display.width, dh = display.height;
  // Turns the page's offset into a screen position; a negative offset ends at the display's left
  // or top edge.
  int64_t x = int64_t{window.x} + dx;
  int64_t y = int64_t{window.y} + dy;
  if (x < dx) x = dx;
  if (y < dy) y = dy;
  int64_t width = window.width < kMinimumWindowSize ? kMinimumWindowSize : std::min<int64_t>(window.width, dw);
  int64_t height = window.height < kMinimumWindowSize ? kMinimumWindowSize : std::min<int64_t>(window.height, dh);
  // Comes after the sizes are settled, since the pull-in depends on them. On a 1920 by 1080
  // display at 0,0, a request for 1800,50 sized 400 by 50 becomes 400 by 100; 1800 + 400 passes
  // 1920, so x drops to 1520 while y stays 50.
  if (x + width >= dx + dw) x = dx + dw - width;
  if (y + height >= dy + dh) y = dy + dh - height;
  window = {ClampToInt(x), ClampToInt(y), ClampToInt(width), ClampToInt(height)};
}

void MinimizeWindow(HWND window) {
  HWND top = platform::GetRootWindow(window);
  if (!top) return;
  // The current state decides the direction, so a second request undoes the first.
  bool minimized = platform::GetWindowShowState(top) == platform::WindowShowState::kMinimized;
  platform::ShowWindow(top, minimized ? SW_RESTORE : SW_MINIMIZE);
}

void MaximizeWindow(HWND window) {
  HWND top = platform::GetRootWindow(window);
  if (!top) return;
  bool maximized = platform::GetWindowShowState(top) == platform::WindowShowState::kMaximized;
  platform::ShowWindow(top, maximized ? SW_RESTORE : SW_SHOWMAXIMIZED);
}

void RestoreWindow(HWND window) {
  if (HWND top = platform::GetRootWindow(window)) platform::ShowWindow(top, SW_RESTORE);
}

void SetWindowBounds(HWND window, int x, int y, int width, int height) {
  HWND top = platform::GetRootWindow(window);
  if (!top) return;
  RECT work = platform::GetMonitorWorkArea(top);
  CefRect bounds{x, y, width, height};
  // Adds the work area's corner: with a work area starting at x 1920, a page's x of 10 becomes
  // 1930.
  FitBoundsToDisplay({work.left, work.top, work.width(), work.height()}, bounds);
  // Restores a minimized or maximized window into the rectangle, as writing
  // its placement and restoring it does; moves a normal one.
  platform::PlaceWindow(top, {bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height});
}

bool WindowTestDelegate::OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser> browser,
                                                  CefProcessId, CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  enum { kPosition, kMinimize, kMaximize, kRestore } action;
  if (name == "WindowTest.Position")
    action = kPosition;
  else if (name == "WindowTest.Minimize")
    action = kMinimize;
  else if (name == "WindowTest.Maximize")
    action = kMaximize;
  else if (name == "WindowTest.Restore")
    action = kRestore;
  else
    return false;
  // Any other page could move or hide the client's window.
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  // Gives the same answer as an unknown name, before any window is looked up.
  if (!frame || !IsTestPageAddress(frame->GetURL(), kWindowTestUrl)) return false;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  HWND window = host ? host->GetWindowHandle() : nullptr;
  // The message counts as handled even with no window to act on.
  if (!window) return true;
  switch (action) {
    case kPosition: {
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      // With fewer than four arguments the window stays as it is.
      if (args->GetSize() >= 4) SetWindowBounds(window, args->GetInt(0), args->GetInt(1), args->GetInt(2), args->GetInt(3));
      break;
    }
    case kMinimize: MinimizeWindow(window); break;
    case kMaximize: MaximizeWindow(window); break;
    case kRestore: RestoreWindow(window); break;
  }
  return true;
}

void CreateWindowTestDelegates(BrowserMessageDelegateSet& delegates) { delegates.insert(new WindowTestDelegate()); }
