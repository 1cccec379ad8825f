// What a page may and may not do to the client's windows on the real engine:
// the mouse cursor under "mouse-cursor-change-disabled", and window.close().
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/client_browser_handler.h"
#include "cef/cef_app.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::Evaluate;
using engine_test::BrowserTest;
using engine_test::EventList;
using engine_test::WaitUntil;

class ViewBehaviourTest : public BrowserTest {
 protected:
  // A main window with the main browser, the switches given on the command
  // line, showing html at an http address.
  void StartClient(std::vector<std::string> switches, const std::string& html) {
    ASSERT_NO_FATAL_FAILURE(Open({.switches = std::move(switches), .width = 400, .height = 300}));
    ASSERT_NO_FATAL_FAILURE(Show(html, "http://localhost/"));
  }
};

// The pointer rests on an element with "cursor: pointer"; the page sees it
// there (its title changes), and one script round trip later every message
// the web process sent before, the cursor change included, has been handled.
TEST_F(ViewBehaviourTest, CursorFollowsThePageUnlessChangesAreDisabled) {
  struct Case {
    bool disabled;
    bool expect_default;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disabled ? "with the switch" : "without the switch");
    std::vector<std::string> switches;
    if (c.disabled) switches.push_back("--mouse-cursor-change-disabled");
    StartClient(switches,
                "<body style='margin:0'><div style='width:400px;height:300px;cursor:pointer'"
                " onmousemove='document.title=\"hovered\"'>hand</div></body>");
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
      // Moved again each time: the first warp may land before the view is
      // on screen, and only a move is reported to the page.
      static int moves = 0;
      int x = 0, y = 0;
      gdk_window_get_origin(window, &x, &y);
      GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
      gdk_device_warp(gdk_seat_get_pointer(seat), gdk_window_get_screen(window), x + 50 + (moves++ % 2) * 10, y + 50);
      return Evaluate(view, "document.title") == "hovered";
    }));
    Evaluate(view, "1");
    GdkCursor* cursor = gdk_window_get_cursor(window);
    if (c.expect_default) {
      EXPECT_EQ(cursor, nullptr) << "the page changed the cursor";
    } else {
      g_autoptr(GdkCursor) hand = gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer");
      EXPECT_EQ(cursor, hand) << "the page's cursor did not reach the view";
    }
    Close();
  }
}

// A page may close only the windows that script opened: the main window stays
// when its page calls window.close() (WebKit itself would let a page whose
// history holds one page close its window), a popup may close itself.
TEST_F(ViewBehaviourTest, ScriptClosesPopupsButNotTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(Open({.url = "data:text/html,<title>main</title>"}));
  Evaluate(view, "window.close(); 1");
  // The engine's request has been acted on; one round trip through the page
  // later nothing has followed it.
  ASSERT_TRUE(client->WaitForEvent("close"));
  Evaluate(view, "console.log('after the close'); 1");
  ASSERT_TRUE(client->WaitForEvent("console after the close"));
  EXPECT_EQ(client->Events(), (EventList{"close", "console after the close"}));
  EXPECT_TRUE(platform::IsWindow(hwnd));
  ASSERT_NE(client->GetBrowser(), nullptr) << "window.close() closed the main browser";
  EXPECT_FALSE(client->IsClosing());
  EXPECT_EQ(Evaluate(view, "document.title"), "main");

  Evaluate(view, "window.popup = window.open('about:blank', 'p', 'width=200,height=100'); 1");
  ASSERT_TRUE(WaitUntil([&] { return client->PopupBrowsers().size() == 1; }));
  Evaluate(view, "popup.eval('window.close()'); 1");
  ASSERT_TRUE(WaitUntil([&] { return client->PopupBrowsers().empty(); })) << "the popup did not close itself";
  EXPECT_EQ(client->BrowserCount(), 1);
  EXPECT_NE(client->GetBrowser(), nullptr);
}

// Closing while the page is on its way to another address: the navigation is
// given up, the page that is shown still unloads, and what its handler logs
// arrives before the browser is gone (the given-up navigation's events are
// not taken for the end of the unloading).
TEST_F(ViewBehaviourTest, CloseDuringANavigationStillUnloadsThePage) {
  // A server that takes the connection and never answers keeps the
  // navigation under way for as long as the test needs.
  g_autoptr(GSocketListener) listener = g_socket_listener_new();
  guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  ASSERT_NE(port, 0);
  StartClient({}, "<script>addEventListener('unload', function () { console.log('unload ran'); });</script>");
  CefRefPtr<CefBrowser> browser = client->GetBrowser();
  const std::string slow = "http://127.0.0.1:" + std::to_string(port) + "/never";
  webkit_web_view_load_uri(view, slow.c_str());
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_view_is_loading(view); }));

  client->ClearEvents();
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 0; }));
  EXPECT_EQ(client->Events({"console", "before-close"}), (EventList{"console unload ran", "before-close"}))
      << "the page's unload handler did not run, or its line came after the close";
}

}  // namespace
