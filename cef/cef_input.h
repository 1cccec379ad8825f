// Input sent to a windowless browser: event flags, mouse buttons and key
// events, which carry Windows key codes (platform/win_types.h) on every
// platform.
#pragma once

#include <cstdint>

#include "platform/win_types.h"  // the Windows key codes

enum cef_event_flags_t : uint32_t {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 0x1,
  EVENTFLAG_SHIFT_DOWN = 0x2,
  EVENTFLAG_CONTROL_DOWN = 0x4,
  EVENTFLAG_ALT_DOWN = 0x8,
  EVENTFLAG_LEFT_MOUSE_BUTTON = 0x10,
  EVENTFLAG_MIDDLE_MOUSE_BUTTON = 0x20,
  EVENTFLAG_RIGHT_MOUSE_BUTTON = 0x40,
  EVENTFLAG_COMMAND_DOWN = 0x80,  // the Super (Windows) key
  EVENTFLAG_NUM_LOCK_ON = 0x100,
  EVENTFLAG_IS_KEY_PAD = 0x200,
  EVENTFLAG_IS_LEFT = 0x400,
  EVENTFLAG_IS_RIGHT = 0x800,
  EVENTFLAG_ALTGR_DOWN = 0x1000,
  EVENTFLAG_IS_REPEAT = 0x2000,  // a key held down, repeated by the keyboard
};

enum cef_mouse_button_type_t {
  MBT_LEFT = 0,
  MBT_MIDDLE = 1,
  MBT_RIGHT = 2,
};

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = EVENTFLAG_NONE;
  int windows_key_code = 0;  // Windows virtual-key code, 0 when it has none
  int native_key_code = 0;   // the platform's own key code
  uint32_t character = 0;    // the character the key types (Unicode), 0 when none
};

// Position in view coordinates.
struct CefMouseEvent {
  int x = 0;
  int y = 0;
  uint32_t modifiers = EVENTFLAG_NONE;
  bool operator==(const CefMouseEvent&) const = default;
};
