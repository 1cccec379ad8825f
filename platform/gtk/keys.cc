/*
 * Turns GDK keys and modifier states into their Windows names, keeping no state of its own. For a
 * key event the unshifted keyval is read from the keymap, one keyval is chosen between it and the
 * event's own, and code, extended bit and side are all looked up from that choice, so they
 * describe the same key. The overloads that take a keymap gather the facts; the others depend on
 * their arguments alone.
 */
#include "platform/gtk/keys.h"

#include "platform/win_types.h"

namespace platform::gtk {
namespace {

// Runs from KP_Space (0xff80) to KP_9 (0xffb9), which takes in KP_Enter, the navigation keys, the
// operators and the digits; KP_Equal (0xffbd) lies outside.
bool IsKeypadKeyval(guint keyval) { return keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9; }

// Windows sets the extended bit for the keys an enhanced keyboard added
// beside the old ones: the grey navigation keys, the right Ctrl and Alt,
// the keypad's Enter and divide, Num Lock, Print Screen, the Windows and
// menu keys. The keypad's own navigation keys (KP_Home...) have none.
bool IsExtendedKeyval(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Insert: case GDK_KEY_Delete: case GDK_KEY_Home: case GDK_KEY_End:
    case GDK_KEY_Page_Up: case GDK_KEY_Page_Down:
    case GDK_KEY_Up: case GDK_KEY_Down: case GDK_KEY_Left: case GDK_KEY_Right:
    case GDK_KEY_Control_R: case GDK_KEY_Alt_R:
    case GDK_KEY_KP_Enter: case GDK_KEY_KP_Divide: case GDK_KEY_Num_Lock:
    case GDK_KEY_Print: case GDK_KEY_Super_L: case GDK_KEY_Super_R: case GDK_KEY_Menu:
      return true;
    default:
      return false;
  }
}

// For Shift the side is all that tells left from right: both keys have VK_SHIFT and neither has
// the extended bit.
int SideOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Control_L: case GDK_KEY_Alt_L: case GDK_KEY_Super_L: return 1;
    case GDK_KEY_Shift_R: case GDK_KEY_Control_R: case GDK_KEY_Alt_R: case GDK_KEY_Super_R: return 2;
    default: return 0;
  }
}

}  // namespace

// The ranges work because GDK and Windows both number these keys in sequence: F5 is VK_F1 + 4. A
// shifted symbol such as colon has no entry and gives 0, so callers should pass the unshifted
// keyval where they have it.
int WindowsKeyCode(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return VK_A + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return VK_A + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return VK_0 + static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + static_cast<int>(keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Clear: case GDK_KEY_KP_Begin: return VK_CLEAR;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    case GDK_KEY_Pause: return VK_PAUSE;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    // From here to Down, and for Insert and Delete, the grey key and its keypad twin share a code;
    // IsExtendedKeyval tells them apart.
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End: case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Print: return VK_SNAPSHOT;
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Super_L: return VK_LWIN;
    case GDK_KEY_Super_R: return VK_RWIN;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Separator: return VK_SEPARATOR;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock: return VK_SCROLL;
    case GDK_KEY_semicolon: return VK_OEM_1;
    case GDK_KEY_equal: return VK_OEM_PLUS;
    case GDK_KEY_comma: return VK_OEM_COMMA;
    case GDK_KEY_minus: return VK_OEM_MINUS;
    case GDK_KEY_period: return VK_OEM_PERIOD;
    case GDK_KEY_slash: return VK_OEM_2;
    case GDK_KEY_grave: return VK_OEM_3;
    case GDK_KEY_bracketleft: return VK_OEM_4;
    case GDK_KEY_backslash: return VK_OEM_5;
    case GDK_KEY_bracketright: return VK_OEM_6;
    case GDK_KEY_apostrophe: return VK_OEM_7;
    case GDK_KEY_less: return VK_OEM_102;
    default: return 0;
  }
}

WindowsKey WindowsKeyOf(guint event_keyval, guint unshifted_keyval) {
  // With Num Lock on, keypad 7 arrives as KP_7 over an unshifted KP_Home, and taking the latter
  // would turn a digit into VK_HOME. Elsewhere the unshifted level wins: Shift+semicolon arrives
  // as colon, which has no code, but semicolon gives VK_OEM_1.
  const bool by_event = IsKeypadKeyval(event_keyval) || unshifted_keyval == 0 || unshifted_keyval == GDK_KEY_VoidSymbol;
  const guint keyval = by_event ? event_keyval : unshifted_keyval;
  return {WindowsKeyCode(keyval), IsExtendedKeyval(keyval), SideOf(keyval)};
}

WindowsKey WindowsKeyOf(GdkKeymap* keymap, const GdkEventKey* event) {
  guint unshifted = 0;
  // State 0 asks for the level without modifiers, while the event's group keeps the layout in use.
  // On failure unshifted goes back to 0, which makes the other overload fall back on the event's
  // keyval.
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0),
                                           event->group, &unshifted, nullptr, nullptr, nullptr))
    unshifted = 0;
  return WindowsKeyOf(event->keyval, unshifted);
}

Modifiers ModifiersOf(GdkModifierType state, bool num_lock_on) {
  Modifiers m;
  m.shift = state & GDK_SHIFT_MASK;
  m.control = state & GDK_CONTROL_MASK;
  m.alt = state & GDK_MOD1_MASK;
  m.command = state & (GDK_SUPER_MASK | GDK_HYPER_MASK);
  m.altgr = state & GDK_MOD5_MASK;
  m.caps_lock = state & GDK_LOCK_MASK;
  m.num_lock = num_lock_on;
  return m;
}

Modifiers ModifiersOf(GdkKeymap* keymap, guint state) {
  auto full = static_cast<GdkModifierType>(state);
  // Super and Hyper are virtual modifiers that X maps onto real ones, often Mod4. Where state
  // holds just the real bit, this call sets the mask that command is read from.
  gdk_keymap_add_virtual_modifiers(keymap, &full);
  return ModifiersOf(full, gdk_keymap_get_num_lock_state(keymap));
}

}  // namespace platform::gtk
