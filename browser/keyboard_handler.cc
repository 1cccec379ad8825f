#include "browser/keyboard_handler.h"

#include "cef/cef_zoom.h"
#include "platform/attention.h"
#include "platform/window_placement.h"
#include "support/zoom_setting.h"

namespace {
constexpr int kF11 = VK_F1 + 10;

// One preset step, unless it would leave the client's limits.
void ZoomWithinLimits(CefRefPtr<CefBrowserHost> host, cef_zoom_command_t command) {
  const double next = CefNextZoomLevel(host->GetZoomLevel(), command);
  const int percent = CefZoomPercentForLevel(next);
  if (percent >= kMinZoomPercent && percent <= kMaxZoomPercent) host->SetZoomLevel(next);
}
}  // namespace

KeyAction ClassifyKey(const CefKeyEvent& event) {
  if (event.type != KEYEVENT_RAWKEYDOWN || (event.modifiers & EVENTFLAG_IS_REPEAT)) return KeyAction::kNone;
  // Lock states are not keys held: Num Lock in particular is on for most
  // keyboards, and would otherwise silently disable the shortcuts.
  const uint32_t held = event.modifiers & ~uint32_t{EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON};
  const int key = event.windows_key_code;
  if (key == VK_F5) return KeyAction::kReload;
  if (key == VK_F12 && held == (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN)) return KeyAction::kShowDevTools;
  // Keys held, whatever else the event says (keypad, side).
  const uint32_t keys = event.modifiers &
                        (EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN | EVENTFLAG_COMMAND_DOWN |
                         EVENTFLAG_ALTGR_DOWN);
  if (key == kF11 && keys == 0) return KeyAction::kToggleFullScreen;
  if ((keys & ~uint32_t{EVENTFLAG_SHIFT_DOWN}) == EVENTFLAG_CONTROL_DOWN) {
    if (key == VK_OEM_PLUS || key == VK_ADD) return KeyAction::kZoomIn;
    if (key == VK_OEM_MINUS || key == VK_SUBTRACT) return KeyAction::kZoomOut;
    if (key == VK_0 || key == VK_NUMPAD0) return KeyAction::kZoomReset;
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
    case KeyAction::kToggleFullScreen: {
      // The window the key was pressed in; a windowless browser's is the main window.
      HWND window = platform::GetRootWindow(browser->GetHost()->GetWindowHandle());
      if (!window) window = state_.GetMainHwnd();
      if (window) platform::SetFullScreen(window, !platform::IsFullScreen(window));
      return true;
    }
    case KeyAction::kZoomIn:
      ZoomWithinLimits(browser->GetHost(), CEF_ZOOM_COMMAND_IN);
      return true;
    case KeyAction::kZoomOut:
      ZoomWithinLimits(browser->GetHost(), CEF_ZOOM_COMMAND_OUT);
      return true;
    case KeyAction::kZoomReset:
      ZoomWithinLimits(browser->GetHost(), CEF_ZOOM_COMMAND_RESET);
      return true;
    case KeyAction::kNone:
      break;
  }
  // The page sees the key too.
  return false;
}
