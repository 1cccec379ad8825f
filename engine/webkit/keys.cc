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
  uint32_t flags = EVENTFLAG_NONE;
  if (state & GDK_SHIFT_MASK) flags |= EVENTFLAG_SHIFT_DOWN;
  if (state & GDK_CONTROL_MASK) flags |= EVENTFLAG_CONTROL_DOWN;
  if (state & GDK_MOD1_MASK) flags |= EVENTFLAG_ALT_DOWN;
  if (state & (GDK_SUPER_MASK | GDK_HYPER_MASK)) flags |= EVENTFLAG_COMMAND_DOWN;
  // ISO Level 3 shift (AltGr) on X's usual layouts.
  if (state & GDK_MOD5_MASK) flags |= EVENTFLAG_ALTGR_DOWN;
  if (state & GDK_LOCK_MASK) flags |= EVENTFLAG_CAPS_LOCK_ON;
  if (num_lock_on) flags |= EVENTFLAG_NUM_LOCK_ON;
  return flags;
}

int WindowsKeyCode(guint keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + static_cast<int>(keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return VK_A + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return VK_A + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return VK_0 + static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + static_cast<int>(keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    case GDK_KEY_Super_L: return VK_LWIN;
    case GDK_KEY_Super_R: return VK_RWIN;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Insert: return VK_INSERT;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Separator: return VK_SEPARATOR;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    default: return 0;
  }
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
  // The key as its unshifted level names it: Shift+F5 is still F5, and
  // Ctrl+Alt+F5 is not the console switch some layouts put there.
  guint base = event->keyval;
  gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), event->group,
                                      &base, nullptr, nullptr, nullptr);
  GdkModifierType state = static_cast<GdkModifierType>(event->state);
  gdk_keymap_add_virtual_modifiers(keymap, &state);

  CefKeyEvent key;
  key.type = press ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
  key.modifiers = KeyModifiers(state, gdk_keymap_get_num_lock_state(keymap));
  if (repeat) key.modifiers |= EVENTFLAG_IS_REPEAT;
  key.windows_key_code = WindowsKeyCode(base);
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
