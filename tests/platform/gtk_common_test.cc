// The GTK helpers both backends share: keys and modifiers as Windows reports
// them (also on the display's real keymap, with Num Lock on and off), and the
// one way onto the UI thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gtk/keys.h"
#include "platform/gtk/ui_thread.h"
#include "platform/win_types.h"

namespace {

using platform::gtk::Modifiers;
using platform::gtk::ModifiersOf;
using platform::gtk::WindowsKey;
using platform::gtk::WindowsKeyOf;

constexpr WindowsKey Key(int code, bool extended = false, int side = 0) { return {code, extended, side}; }

// The keypad's keys as Windows names them, by the keyval X gives each with
// Num Lock on and with it off (Shift against Num Lock gives the second).
struct KeypadKey {
  guint digit_keyval;  // Num Lock on
  WindowsKey digit;
  guint navigation_keyval;  // Num Lock off
  WindowsKey navigation;
};
const KeypadKey kKeypad[] = {
    {GDK_KEY_KP_0, Key(VK_NUMPAD0), GDK_KEY_KP_Insert, Key(VK_INSERT)},
    {GDK_KEY_KP_1, Key(VK_NUMPAD0 + 1), GDK_KEY_KP_End, Key(VK_END)},
    {GDK_KEY_KP_2, Key(VK_NUMPAD0 + 2), GDK_KEY_KP_Down, Key(VK_DOWN)},
    {GDK_KEY_KP_3, Key(VK_NUMPAD0 + 3), GDK_KEY_KP_Page_Down, Key(VK_NEXT)},
    {GDK_KEY_KP_4, Key(VK_NUMPAD0 + 4), GDK_KEY_KP_Left, Key(VK_LEFT)},
    {GDK_KEY_KP_5, Key(VK_NUMPAD0 + 5), GDK_KEY_KP_Begin, Key(VK_CLEAR)},
    {GDK_KEY_KP_6, Key(VK_NUMPAD0 + 6), GDK_KEY_KP_Right, Key(VK_RIGHT)},
    {GDK_KEY_KP_7, Key(VK_NUMPAD0 + 7), GDK_KEY_KP_Home, Key(VK_HOME)},
    {GDK_KEY_KP_8, Key(VK_NUMPAD0 + 8), GDK_KEY_KP_Up, Key(VK_UP)},
    {GDK_KEY_KP_9, Key(VK_NUMPAD9), GDK_KEY_KP_Page_Up, Key(VK_PRIOR)},
    {GDK_KEY_KP_Decimal, Key(VK_DECIMAL), GDK_KEY_KP_Delete, Key(VK_DELETE)},
};

TEST(GtkKeys, TheKeypadWithNumLockOnAndOff) {
  for (const KeypadKey& k : kKeypad) {
    // Whatever the key's unshifted level: X's keypad keys have the
    // navigation keyval there, and only the event says what Num Lock made.
    EXPECT_EQ(WindowsKeyOf(k.digit_keyval, k.navigation_keyval), k.digit) << gdk_keyval_name(k.digit_keyval);
    EXPECT_EQ(WindowsKeyOf(k.navigation_keyval, k.navigation_keyval), k.navigation)
        << gdk_keyval_name(k.navigation_keyval);
  }
  // Keys the same either way; Enter and divide are the keypad's extended keys.
  struct Case {
    guint keyval;
    WindowsKey key;
  } same[] = {{GDK_KEY_KP_Enter, Key(VK_RETURN, true)},  {GDK_KEY_KP_Divide, Key(VK_DIVIDE, true)},
              {GDK_KEY_KP_Multiply, Key(VK_MULTIPLY)},   {GDK_KEY_KP_Subtract, Key(VK_SUBTRACT)},
              {GDK_KEY_KP_Add, Key(VK_ADD)},             {GDK_KEY_Num_Lock, Key(VK_NUMLOCK, true)}};
  for (const Case& c : same) EXPECT_EQ(WindowsKeyOf(c.keyval, c.keyval), c.key) << gdk_keyval_name(c.keyval);
}

TEST(GtkKeys, OtherKeysByTheirUnshiftedLevel) {
  struct Case {
    const char* what;
    guint event_keyval;
    guint unshifted_keyval;
    WindowsKey key;
  } cases[] = {
      // The grey navigation keys carry the extended bit the keypad's lack.
      {"Home", GDK_KEY_Home, GDK_KEY_Home, Key(VK_HOME, true)},
      {"Insert", GDK_KEY_Insert, GDK_KEY_Insert, Key(VK_INSERT, true)},
      {"Left", GDK_KEY_Left, GDK_KEY_Left, Key(VK_LEFT, true)},
      {"Clear", GDK_KEY_Clear, GDK_KEY_Clear, Key(VK_CLEAR)},
      {"Shift+F5", GDK_KEY_F5, GDK_KEY_F5, Key(VK_F5)},
      {"Ctrl+Alt+F5 (the console switch's keyval)", GDK_KEY_Switch_VT_5, GDK_KEY_F5, Key(VK_F5)},
      {"Ctrl+Shift+F12", GDK_KEY_F12, GDK_KEY_F12, Key(VK_F12)},
      {"Shift+1", GDK_KEY_exclam, GDK_KEY_1, Key(VK_0 + 1)},
      {"Shift+a", GDK_KEY_A, GDK_KEY_a, Key(VK_A)},
      {"Shift+;", GDK_KEY_colon, GDK_KEY_semicolon, Key(VK_OEM_1)},
      {"the ISO key", GDK_KEY_less, GDK_KEY_less, Key(VK_OEM_102)},
      {"right Shift", GDK_KEY_Shift_R, GDK_KEY_Shift_R, Key(VK_SHIFT, false, 2)},
      {"right Ctrl", GDK_KEY_Control_R, GDK_KEY_Control_R, Key(VK_CONTROL, true, 2)},
      {"left Alt", GDK_KEY_Alt_L, GDK_KEY_Alt_L, Key(VK_MENU, false, 1)},
      {"left Windows key", GDK_KEY_Super_L, GDK_KEY_Super_L, Key(VK_LWIN, true, 1)},
      {"menu key", GDK_KEY_Menu, GDK_KEY_Menu, Key(VK_APPS, true)},
      {"no unshifted level known", GDK_KEY_Escape, 0, Key(VK_ESCAPE)},
      {"a key Windows has no code for", GDK_KEY_Switch_VT_5, GDK_KEY_Switch_VT_5, Key(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsKeyOf(c.event_keyval, c.unshifted_keyval), c.key) << c.what;
}

TEST(GtkKeys, ModifierStates) {
  auto state = [](unsigned bits) { return static_cast<GdkModifierType>(bits); };
  struct Case {
    const char* what;
    GdkModifierType state;
    bool num_lock;
    Modifiers expected;
  } cases[] = {
      {"none", state(0), false, {}},
      {"Ctrl+Shift", state(GDK_CONTROL_MASK | GDK_SHIFT_MASK), false, Modifiers{.shift = true, .control = true}},
      // Num Lock's own bit is a lock state, not a key held; the keymap says.
      {"Num Lock's bit alone", state(GDK_MOD2_MASK), false, {}},
      {"Num Lock on", state(GDK_MOD2_MASK), true, Modifiers{.num_lock = true}},
      {"Caps Lock on", state(GDK_LOCK_MASK), false, Modifiers{.caps_lock = true}},
      {"Alt (Meta shares its bit)", state(GDK_MOD1_MASK | GDK_META_MASK), false, Modifiers{.alt = true}},
      {"Super", state(GDK_MOD4_MASK | GDK_SUPER_MASK), false, Modifiers{.command = true}},
      {"Hyper", state(GDK_HYPER_MASK), false, Modifiers{.command = true}},
      {"AltGr", state(GDK_MOD5_MASK), false, Modifiers{.altgr = true}},
      {"mouse buttons", state(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK), false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ModifiersOf(c.state, c.num_lock), c.expected) << c.what;
}

class GtkKeymapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // A key of the display that types keyval, or 0.
  static guint16 KeycodeOf(GdkKeymap* keymap, guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n) && n > 0) code = keys[0].keycode;
    g_free(keys);
    return code;
  }

  // A key event as X delivers it for that key with these modifiers.
  static GdkEventKey EventFor(GdkKeymap* keymap, guint16 keycode, GdkModifierType state) {
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.hardware_keycode = keycode;
    event.state = state;
    gdk_keymap_translate_keyboard_state(keymap, keycode, state, 0, &event.keyval, nullptr, nullptr, nullptr);
    return event;
  }
};

// The keymap the events really come from: each keypad key is a digit with
// Num Lock (X's Mod2) and a navigation key without it or with Shift.
TEST_F(GtkKeymapTest, TheKeypadWithNumLockOnAndOff) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  const auto num_lock = GDK_MOD2_MASK;
  for (const KeypadKey& k : kKeypad) {
    const guint16 keycode = KeycodeOf(keymap, k.digit_keyval);
    ASSERT_NE(keycode, 0) << "no key types " << gdk_keyval_name(k.digit_keyval);
    GdkEventKey on = EventFor(keymap, keycode, num_lock);
    GdkEventKey off = EventFor(keymap, keycode, static_cast<GdkModifierType>(0));
    GdkEventKey shifted = EventFor(keymap, keycode, static_cast<GdkModifierType>(num_lock | GDK_SHIFT_MASK));
    EXPECT_EQ(WindowsKeyOf(keymap, &on), k.digit) << gdk_keyval_name(k.digit_keyval) << " with Num Lock";
    EXPECT_EQ(WindowsKeyOf(keymap, &off), k.navigation) << gdk_keyval_name(k.digit_keyval) << " without Num Lock";
    EXPECT_EQ(WindowsKeyOf(keymap, &shifted), k.navigation) << gdk_keyval_name(k.digit_keyval) << " with Shift";
  }
  // Elsewhere Shift changes what a key types, never its code.
  const guint16 one = KeycodeOf(keymap, GDK_KEY_1);
  ASSERT_NE(one, 0);
  GdkEventKey shift_one = EventFor(keymap, one, GDK_SHIFT_MASK);
  EXPECT_EQ(shift_one.keyval, static_cast<guint>(GDK_KEY_exclam));
  EXPECT_EQ(WindowsKeyOf(keymap, &shift_one), Key(VK_0 + 1));
}

// Tasks posted from other threads run on the UI thread, each thread's in
// order; a cancelled one never runs and is freed.
TEST(GtkUiThread, TasksRunOnTheUiThreadInOrder) {
  const std::thread::id ui = std::this_thread::get_id();
  constexpr int kPerThread = 200;
  std::vector<int> ran[2];
  std::atomic<int> off_ui{0};
  std::atomic<int> done{0};
  auto cancelled = std::make_shared<int>(0);
  std::weak_ptr<int> watch = cancelled;
  guint source = platform::gtk::PostUiTask([cancelled] { ++*cancelled; });
  cancelled.reset();
  g_source_remove(source);
  EXPECT_TRUE(watch.expired()) << "a cancelled task keeps what it holds";

  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        platform::gtk::PostUiTask([&, t, i] {
          if (std::this_thread::get_id() != ui) ++off_ui;
          ran[t].push_back(i);
          ++done;
        });
      }
    });
  }
  // The loop runs while the threads post.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (done < 2 * kPerThread && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  for (std::thread& poster : posters) poster.join();
  ASSERT_EQ(done, 2 * kPerThread);
  EXPECT_EQ(off_ui, 0);
  for (const std::vector<int>& order : ran) {
    ASSERT_EQ(order.size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(order[i], i);
  }
}

}  // namespace
