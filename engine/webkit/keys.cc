// Key events of a browser's view go to the client's keyboard handler before
// the page sees them, once each. A key held down repeats its press without a
// release in between (X's detectable auto-repeat, which GDK turns on); those
// repeats are marked as such.
#include "engine/webkit/keys.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <utility>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {

uint32_t KeyModifiers(GdkModifierType state, bool num_lock_on) {
  const platform::gtk::Modifiers m = platform::gtk::ModifiersOf(state, num_lock_on);
  uint32_t flags = EVENTFLAG_NONE;
  if (m.shift) flags |= EVENTFLAG_SHIFT_DOWN;
  if (m.control) flags |= EVENTFLAG_CONTROL_DOWN;
  if (m.alt) flags |= EVENTFLAG_ALT_DOWN;
  if (m.command) flags |= EVENTFLAG_COMMAND_DOWN;
  if (m.altgr) flags |= EVENTFLAG_ALTGR_DOWN;
  if (m.caps_lock) flags |= EVENTFLAG_CAPS_LOCK_ON;
  if (m.num_lock) flags |= EVENTFLAG_NUM_LOCK_ON;
  return flags;
}

bool KeyEventFilter::SeenBefore(GdkEventType type, guint16 key_code, guint32 time) {
  if (time == GDK_CURRENT_TIME) return false;  // no time to tell by
  const auto key = std::make_pair(type, key_code);
  const auto age = static_cast<gint32>(time - latest_time_);  // wraps after 49 days
  if (latest_time_ != 0 && age < 0) return true;
  if (age == 0) return !seen_at_latest_.insert(key).second;
  latest_time_ = time;
  seen_at_latest_ = {key};
  return false;
}

namespace {

struct KeyState {
  std::set<guint16> down;  // hardware key codes pressed and not yet released
  KeyEventFilter seen;
};

KeyState& KeyStateOf(GtkWidget* view) {
  auto* state = static_cast<KeyState*>(g_object_get_data(G_OBJECT(view), "qv-key-state"));
  if (!state) {
    state = new KeyState;
    g_object_set_data_full(G_OBJECT(view), "qv-key-state", state, [](gpointer p) { delete static_cast<KeyState*>(p); });
  }
  return *state;
}

gboolean OnKey(GtkWidget* view, GdkEventKey* event, WebKitBrowser* browser) {
  KeyState& keys = KeyStateOf(view);
  if (keys.seen.SeenBefore(event->type, event->hardware_keycode, event->time)) return FALSE;
  const bool press = event->type == GDK_KEY_PRESS;
  const bool repeat = press && !keys.down.insert(event->hardware_keycode).second;
  if (!press) keys.down.erase(event->hardware_keycode);
  CefRefPtr<CefKeyboardHandler> handler = browser->client()->GetKeyboardHandler();
  if (!handler) return FALSE;

  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(view));
  CefKeyEvent key;
  key.type = press ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
  GdkModifierType state = static_cast<GdkModifierType>(event->state);
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  key.modifiers = KeyModifiers(state, gdk_keymap_get_num_lock_state(keymap));
  if (repeat) key.modifiers |= EVENTFLAG_IS_REPEAT;
  key.windows_key_code = platform::gtk::WindowsKeyOf(keymap, event).code;
  key.native_key_code = event->hardware_keycode;
  return handler->OnPreKeyEvent(browser, key) ? TRUE : FALSE;
}

// A release that happens elsewhere is never seen: leaving forgets the keys.
gboolean OnFocusOut(GtkWidget* view, GdkEventFocus*, gpointer) {
  KeyStateOf(view).down.clear();
  return FALSE;
}

}  // namespace

void ConnectKeys(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "key-press-event", G_CALLBACK(OnKey), browser);
  g_signal_connect(browser->view(), "key-release-event", G_CALLBACK(OnKey), browser);
  g_signal_connect(browser->view(), "focus-out-event", G_CALLBACK(OnFocusOut), nullptr);
}

}  // namespace quorvel::webkit
