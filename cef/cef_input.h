// Input sent to a windowless browser: event flags, mouse buttons and the
// Windows key codes that key events carry on every platform.
#pragma once

#include <cstdint>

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

// Windows virtual-key codes.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_0 = 0x30;  // to 0x39, as the digits' characters
inline constexpr int VK_A = 0x41;  // to 0x5A, as the letters' capitals
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;  // to VK_F24 in order
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
