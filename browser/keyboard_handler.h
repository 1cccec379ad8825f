// The keys the client claims before the page sees them: F5 reloads and
// Ctrl+Shift+F12 opens the developer tools (the page gets these keys all the
// same); F11 toggles full screen and Ctrl with plus, minus or 0 zooms, as in
// browsers (these stay with the client).
#pragma once

#include "browser/handler_state.h"
#include "cef/cef_client.h"

enum class KeyAction { kNone, kReload, kShowDevTools, kToggleFullScreen, kZoomIn, kZoomOut, kZoomReset };

// One action per press: a key going down, never its repeats or its release.
// F5 reloads whatever modifiers are held. F12 opens the developer tools only
// with exactly Ctrl and Shift; Caps Lock and Num Lock states do not count.
// F11 without Ctrl, Alt or Shift. Zoom keys with Ctrl and without Alt, on the
// main keys or the keypad (Shift allowed: it types the plus).
KeyAction ClassifyKey(const CefKeyEvent& event);

class KeyboardHandler : public CefKeyboardHandler {
 public:
  explicit KeyboardHandler(BrowserHandlerState& state) : state_(state) {}

  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event) override;

 private:
  BrowserHandlerState& state_;
};
