// Key events of GTK as the engine's key events: pure mappings, testable
// without a display.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace quorvel::webkit {

// Event flags for a key event's modifier state. state is the event's state
// with the keymap's virtual modifiers added (Super, Hyper, Meta); num_lock_on
// is the keymap's Num Lock state. Num Lock's own modifier bit (Mod2 on X) is
// not a key held and maps to nothing; Meta shares Alt's bit on X and is Alt.
uint32_t KeyModifiers(GdkModifierType state, bool num_lock_on);

// The Windows virtual-key code for a keyval as the key's unshifted level
// gives it; 0 for keys without one that the client knows.
int WindowsKeyCode(guint keyval);

}  // namespace quorvel::webkit
