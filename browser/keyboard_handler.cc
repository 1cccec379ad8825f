#include "browser/keyboard_handler.h"

KeyAction ClassifyKey(const CefKeyEvent& event) {
  if (event.type != KEYEVENT_RAWKEYDOWN || (event.modifiers & EVENTFLAG_IS_REPEAT)) return KeyAction::kNone;
  if (event.windows_key_code == VK_F5) return KeyAction::kReload;
  if (event.windows_key_code == VK_F12) {
    // Lock states are not keys held: Num Lock in particular is on for most
    // keyboards, and would otherwise silently disable the shortcut.
    const uint32_t held = event.modifiers & ~uint32_t{EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON};
    if (held == (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN)) return KeyAction::kShowDevTools;
  }
  return KeyAction::kNone;
}

bool KeyboardHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event) {
  switch (ClassifyKey(event)) {
    case KeyAction::kReload:
      browser->Reload();
      break;
    case KeyAction::kShowDevTools:
      state_.ShowDevTools(browser);
      break;
    case KeyAction::kNone:
      break;
  }
  // The page sees the key too.
  return false;
}
