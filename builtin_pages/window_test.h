// The window tests: the window test page minimizes, maximizes, restores and
// places the top-level window that holds its browser.
#pragma once

#include "browser/browser_message_delegate.h"
#include "cef/cef_types.h"

// Smallest width and height a page may ask for.
inline constexpr int kMinimumWindowSize = 100;

// Moves window, whose position counts from the display's top-left corner,
// into display: the minimum size first, then no larger than the display,
// then pulled in from the right and bottom edges. Sums that would overflow
// are made in 64 bits and the result clamped.
void FitBoundsToDisplay(const CefRect& display, CefRect& window);

// Each acts on the top-level window holding `window`.
void MinimizeWindow(HWND window);  // minimized ones are restored
void MaximizeWindow(HWND window);  // maximized ones are restored
void RestoreWindow(HWND window);
void SetWindowBounds(HWND window, int x, int y, int width, int height);

// Acts only for a browser whose main frame shows the window test page.
class WindowTestDelegate : public BrowserMessageDelegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler> handler, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;
};

void CreateWindowTestDelegates(BrowserMessageDelegateSet& delegates);
