// Key events of GTK as the engine's key events: pure mappings, testable
// without a display.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <set>
#include <utility>

#include "platform/gtk/keys.h"

namespace quorvel::webkit {

// Event flags for a key event's modifier state, as platform::gtk::ModifiersOf
// reads it: state is the event's state with the keymap's virtual modifiers
// added (Super, Hyper, Meta), num_lock_on the keymap's Num Lock state.
uint32_t KeyModifiers(GdkModifierType state, bool num_lock_on);

// Key codes come from the toolkit helpers' one table.
using platform::gtk::WindowsKeyCode;

// WebKit hands a key the page did not take back to GTK, which emits it on the
// view once more, in order but possibly long after (after the key's release,
// after its repeats). The X server's times only grow: an event older than the
// latest seen, or seen already at that time, is such a second emission.
class KeyEventFilter {
 public:
  // Whether this event was seen already; otherwise it is noted. Events
  // without a time are never taken for seen.
  bool SeenBefore(GdkEventType type, guint16 key_code, guint32 time);

 private:
  guint32 latest_time_ = 0;
  std::set<std::pair<GdkEventType, guint16>> seen_at_latest_;
};

}  // namespace quorvel::webkit
