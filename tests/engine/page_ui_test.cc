// The page's user interface on the real engine: GTK's keys and drags as the
// engine reports them, and WebKit's own developer tools tracked as a popup.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browser/client_browser_handler.h"
#include "cef/cef_app.h"
#include "engine/webkit/drags.h"
#include "engine/webkit/keys.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::EventList;
using engine_test::WaitUntil;
using quorvel::webkit::IsLinkDrag;
using quorvel::webkit::KeyEventFilter;
using quorvel::webkit::KeyModifiers;
using quorvel::webkit::WindowsKeyCode;

TEST(EngineKeys, ModifierStatesAsEventFlags) {
  auto state = [](unsigned bits) { return static_cast<GdkModifierType>(bits); };
  struct Case {
    const char* what;
    GdkModifierType state;
    bool num_lock;
    uint32_t flags;
  } cases[] = {
      {"none", state(0), false, EVENTFLAG_NONE},
      {"Ctrl+Shift", state(GDK_CONTROL_MASK | GDK_SHIFT_MASK), false, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN},
      // Num Lock's own bit is a lock state, not a key held.
      {"Num Lock on", state(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD2_MASK), true,
       EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN | EVENTFLAG_NUM_LOCK_ON},
      {"Caps Lock on", state(GDK_LOCK_MASK), false, EVENTFLAG_CAPS_LOCK_ON},
      {"Alt (Meta shares its bit)", state(GDK_MOD1_MASK | GDK_META_MASK), false, EVENTFLAG_ALT_DOWN},
      {"Super", state(GDK_MOD4_MASK | GDK_SUPER_MASK), false, EVENTFLAG_COMMAND_DOWN},
      {"Hyper", state(GDK_HYPER_MASK), false, EVENTFLAG_COMMAND_DOWN},
      {"AltGr", state(GDK_MOD5_MASK), false, EVENTFLAG_ALTGR_DOWN},
      {"mouse buttons", state(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK), false, EVENTFLAG_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyModifiers(c.state, c.num_lock), c.flags) << c.what;

  struct Code {
    guint keyval;
    int code;
  } codes[] = {{GDK_KEY_F5, VK_F5},   {GDK_KEY_F12, VK_F12}, {GDK_KEY_F24, VK_F24}, {GDK_KEY_a, VK_A},
               {GDK_KEY_Z, VK_A + 25}, {GDK_KEY_7, VK_0 + 7}, {GDK_KEY_KP_3, VK_NUMPAD0 + 3},
               {GDK_KEY_Escape, VK_ESCAPE}, {GDK_KEY_Switch_VT_5, 0}};
  for (const Code& c : codes) EXPECT_EQ(WindowsKeyCode(c.keyval), c.code) << gdk_keyval_name(c.keyval);
}

// Keys the page did not take come round a second time, late.
TEST(EngineKeys, SecondEmissionsAreKnown) {
  constexpr guint16 kCtrl = 37, kF5 = 71;
  struct Step {
    GdkEventType type;
    guint16 key;
    guint32 time;
    bool seen;
  } steps[] = {
      {GDK_KEY_PRESS, kCtrl, 1000, false},
      {GDK_KEY_PRESS, kF5, 1000, false},  // another key in the same millisecond
      {GDK_KEY_PRESS, kF5, 1000, true},
      {GDK_KEY_RELEASE, kF5, 1012, false},
      {GDK_KEY_PRESS, kCtrl, 1000, true},  // back after the release
      {GDK_KEY_PRESS, kF5, 1000, true},
      {GDK_KEY_PRESS, kF5, 1700, false},  // pressed again
      {GDK_KEY_PRESS, kF5, 1733, false},  // its repeat
      {GDK_KEY_PRESS, kF5, 1700, true},
      {GDK_KEY_PRESS, kF5, GDK_CURRENT_TIME, false},  // no time: never taken for seen
  };
  KeyEventFilter filter;
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(filter.SeenBefore(steps[i].type, steps[i].key, steps[i].time), steps[i].seen) << "step " << i;

  // The server's clock wraps after 49 days.
  KeyEventFilter wrapping;
  EXPECT_FALSE(wrapping.SeenBefore(GDK_KEY_PRESS, kF5, 0xFFFFFFF0u));
  EXPECT_FALSE(wrapping.SeenBefore(GDK_KEY_PRESS, kF5, 0x10));
  EXPECT_TRUE(wrapping.SeenBefore(GDK_KEY_PRESS, kF5, 0xFFFFFFF0u));
}

TEST(EngineDrags, LinksKnownByTheirTargets) {
  struct Case {
    const char* what;
    std::vector<std::string> targets;
    bool link;
  } cases[] = {
      {"a browser's link", {"text/x-moz-url", "_NETSCAPE_URL", "text/uri-list", "text/plain", "text/html"}, true},
      {"a link offering only the Netscape form", {"_NETSCAPE_URL"}, true},
      {"a file manager's files", {"x-special/gnome-icon-list", "text/uri-list", "UTF8_STRING"}, false},
      {"a bare address list", {"text/uri-list"}, false},
      {"text", {"UTF8_STRING", "TEXT", "text/plain;charset=utf-8"}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLinkDrag(c.targets), c.link) << c.what;
}

class EngineDevToolsTest : public BrowserTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open({.switches = {"--url=data:text/html,<title>inspected</title>"}, .url = ""}));
  }
};

// The tools open once per page however often they are asked for: a second
// request while they are open opens no other window, which the whole
// sequence of created and closed browsers at the end shows.
TEST_F(EngineDevToolsTest, OnceWhileOpenAgainAfterClosingAndGoneWithTheirPage) {
  CefRefPtr<CefBrowser> main = client->GetBrowser();
  client->ShowDevTools(main);
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 2; })) << "the tools' window did not come";
  ASSERT_EQ(client->PopupBrowsers().size(), 1u);
  CefRefPtr<CefBrowser> tools = client->PopupBrowsers().front();
  EXPECT_TRUE(tools->IsPopup());
  HWND tools_window = tools->GetHost()->GetWindowHandle();
  ASSERT_NE(tools_window, nullptr);
  EXPECT_TRUE(platform::IsWindowVisible(tools_window));

  client->ShowDevTools(main);
  EXPECT_EQ(client->BrowserCount(), 2);

  tools->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 1; })) << "the tools did not close";
  EXPECT_TRUE(client->PopupBrowsers().empty());
  EXPECT_FALSE(platform::IsWindow(tools_window));
  tools = nullptr;

  client->ShowDevTools(main);
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 2; })) << "the tools did not open again";

  // The tools close with the page they inspect; the program may then end.
  main = nullptr;
  platform::DestroyWindow(hwnd);
  hwnd = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 0; }));
  EXPECT_EQ(client->Count("end-main-loop"), 1);
  EXPECT_EQ(client->Events({"created", "before-close", "end-main-loop"}),
            (EventList{"popup: created", "popup: before-close", "popup: created", "popup: before-close",
                       "before-close", "end-main-loop"}));
}

// Script dialogs reach the client's dialog handler in the page's order, and
// the page gets each answer; the page waits while a dialog is open.
using ScriptDialogTest = BrowserTest;

TEST_F(ScriptDialogTest, ReachTheClientInOrderAndThePageGetsTheAnswers) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Show("<title>dialogs</title>");
  struct Case {
    bool answer;
    const char* result;
  } cases[] = {{true, "true,true"}, {false, "false,false"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    client->ClearEvents();
    client->dialog_answer = c.answer;
    EXPECT_EQ(Evaluate(view, "alert('one'); [confirm('two'), confirm('three')].join()"), c.result);
    EXPECT_EQ(client->Events(), (EventList{"dialog alert one", "dialog confirm two", "dialog confirm three"}));
  }
}

}  // namespace
