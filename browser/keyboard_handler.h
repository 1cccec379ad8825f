// The two keys the client claims before the page sees them: F5 reloads and
// Ctrl+Shift+F12 opens the developer tools. The page gets every key all the
// same.
#pragma once

#include "browser/handler_state.h"
#include "cef/cef_client.h"

enum class KeyAction { kNone, kReload, kShowDevTools };

// One action per press: a key going down, never its repeats or its release.
// F5 reloads whatever modifiers are held. F12 opens the developer tools only
// with exactly Ctrl and Shift; Caps Lock and Num Lock states do not count.
KeyAction ClassifyKey(const CefKeyEvent& event);

class KeyboardHandler : public CefKeyboardHandler {
 public:
  explicit KeyboardHandler(BrowserHandlerState& state) : state_(state) {}

  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event) override;

 private:
  BrowserHandlerState& state_;
};
