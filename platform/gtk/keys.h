// Keys and modifiers of GDK events as Windows reports them: the one key
// table of both GTK backends (the engine's browser views and the OpenGL
// widget of off-screen rendering).
#pragma once

#include <gdk/gdk.h>

namespace platform::gtk {

// The Windows virtual-key code of a keyval; 0 for keys without one.
int WindowsKeyCode(guint keyval);

// A key as Windows names it: its virtual-key code, whether Windows sets the
// extended-key bit for it, and which of a modifier pair it is (0 neither,
// 1 left, 2 right).
struct WindowsKey {
  int code = 0;
  bool extended = false;
  int side = 0;
  bool operator==(const WindowsKey&) const = default;
};

// event_keyval is the keyval the event carries (Shift and Num Lock
// applied); unshifted_keyval is the key's level without any modifier (0 when
// unknown). Keys are named by their unshifted level, as Windows names the
// key rather than what it types: Shift+1 is VK_1, Shift+F5 is F5, and
// Ctrl+Alt+F5 is not the console switch some layouts put there. The keypad
// is the exception: Num Lock (or Shift against it) makes each of its keys a
// digit or a navigation key, as Windows reports them too (KP_7 is
// VK_NUMPAD7, KP_Home VK_HOME without the extended bit that the grey Home
// key has, KP_Begin VK_CLEAR), so its keys keep the event's keyval.
WindowsKey WindowsKeyOf(guint event_keyval, guint unshifted_keyval);
// The same for a key event, its unshifted level read from the keymap.
WindowsKey WindowsKeyOf(GdkKeymap* keymap, const GdkEventKey* event);

// Keys held and lock states of an event's modifier state.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;      // Mod1; Meta shares its bit on X
  bool command = false;  // Super or Hyper (the Windows key)
  bool altgr = false;    // Mod5: ISO level 3 shift on X's usual layouts
  bool caps_lock = false;
  bool num_lock = false;
  bool operator==(const Modifiers&) const = default;
};

// state is the event's state with the keymap's virtual modifiers added
// (Super, Hyper, Meta). Num Lock's own modifier bit (Mod2 on X) is not a key
// held and maps to nothing: its state is num_lock_on, the keymap's.
Modifiers ModifiersOf(GdkModifierType state, bool num_lock_on);
// The same for an event's raw state, with the keymap's virtual modifiers
// and Num Lock state.
Modifiers ModifiersOf(GdkKeymap* keymap, guint state);

}  // namespace platform::gtk
