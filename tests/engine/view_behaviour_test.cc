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
#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Evaluate;
using engine_test::SpinUntil;

class ViewBehaviourTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_test::StartEngineOnce(); }

  // A main window with the main browser, the switches given on the command
  // line, showing html at an http address.
  void StartClient(std::vector<const char*> switches, const std::string& html,
                   CefRefPtr<ClientBrowserHandler> given = nullptr) {
    switches.insert(switches.begin(), "quorvel-engine-tests");
    CefCommandLine::InitGlobalFromArgv(static_cast<int>(switches.size()), switches.data());
    hwnd = platform::CreateTopLevelWindow({"QVTEST", platform::DefWindowProc, {}}, "view test", {0, 0, 400, 300});
    ASSERT_NE(hwnd, nullptr);
    platform::ShowWindow(hwnd, SW_SHOW);
    handler = given ? given : new ClientBrowserHandler({}, [] {});
    handler->SetMainHwnd(hwnd);
    CefWindowInfo info;
    info.SetAsChild(hwnd, {0, 0, 400, 300});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler.get(), "about:blank", {}));
    ASSERT_TRUE(SpinUntil([&] { return handler->GetBrowser() != nullptr; }));
    view = quorvel::webkit::ViewOf(handler->GetBrowser());
    ASSERT_NE(view, nullptr);
    webkit_web_view_load_html(view, html.c_str(), "http://localhost/");
    ASSERT_TRUE(SpinUntil(
        [&] { return Evaluate(view, "location.href + ' ' + document.readyState") == "http://localhost/ complete"; }));
  }

  void TearDown() override {
    if (hwnd && platform::IsWindow(hwnd)) platform::DestroyWindow(hwnd);
    SpinUntil([&] { return !handler || handler->BrowserCount() == 0; }, 5000);
    const char* argv[] = {"quorvel-engine-tests"};
    CefCommandLine::InitGlobalFromArgv(1, argv);
  }

  HWND hwnd = nullptr;
  CefRefPtr<ClientBrowserHandler> handler;
  WebKitWebView* view = nullptr;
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
    std::vector<const char*> switches;
    if (c.disabled) switches.push_back("--mouse-cursor-change-disabled");
    StartClient(switches,
                "<body style='margin:0'><div style='width:400px;height:300px;cursor:pointer'"
                " onmousemove='document.title=\"hovered\"'>hand</div></body>");
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SpinUntil([&] {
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
    TearDown();
    view = nullptr;
    hwnd = nullptr;
    handler = nullptr;
  }
}

// A page may close only the windows that script opened: the main window stays
// when its page calls window.close(), a popup may close itself.
TEST_F(ViewBehaviourTest, ScriptClosesPopupsButNotTheMainWindow) {
  StartClient({}, "<title>main</title>");
  Evaluate(view, "window.close(); 1");

  // The close request travels with the page's next replies; give it several.
  for (int i = 0; i < 5 && handler->GetBrowser(); ++i) Evaluate(view, "1");
  SpinUntil([&] { return !handler->GetBrowser(); }, 300);
  EXPECT_TRUE(platform::IsWindow(hwnd));
  ASSERT_NE(handler->GetBrowser(), nullptr) << "window.close() closed the main browser";
  EXPECT_FALSE(handler->IsClosing());
  EXPECT_EQ(Evaluate(view, "document.title"), "main");

  Evaluate(view, "window.popup = window.open('about:blank', 'p', 'width=200,height=100'); 1");
  ASSERT_TRUE(SpinUntil([&] { return handler->PopupBrowsers().size() == 1; }));
  Evaluate(view, "popup.eval('window.close()'); 1");
  ASSERT_TRUE(SpinUntil([&] { return handler->PopupBrowsers().empty(); })) << "the popup did not close itself";
  EXPECT_EQ(handler->BrowserCount(), 1);
  EXPECT_NE(handler->GetBrowser(), nullptr);
}

// Keeps what the pages write to the console, in order.
class ConsoleRecorder : public CefDisplayHandler {
 public:
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int) override {
    lines.push_back(message);
    return true;
  }
  std::vector<std::string> lines;
};

class RecordingHandler : public ClientBrowserHandler {
 public:
  explicit RecordingHandler(CefRefPtr<ConsoleRecorder> recorder)
      : ClientBrowserHandler({}, [] {}), recorder_(std::move(recorder)) {}
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return recorder_; }

 private:
  CefRefPtr<ConsoleRecorder> recorder_;
};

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
  CefRefPtr<ConsoleRecorder> recorder = new ConsoleRecorder;
  StartClient({}, "<script>addEventListener('unload', function () { console.log('unload ran'); });</script>",
              new RecordingHandler(recorder));
  CefRefPtr<CefBrowser> browser = handler->GetBrowser();
  const std::string slow = "http://127.0.0.1:" + std::to_string(port) + "/never";
  webkit_web_view_load_uri(view, slow.c_str());
  ASSERT_TRUE(SpinUntil([&] { return webkit_web_view_is_loading(view); }));

  browser->GetHost()->CloseBrowser(false);
  std::vector<std::string> seen_at_close;
  ASSERT_TRUE(SpinUntil([&] {
    if (handler->BrowserCount() != 0) return false;
    seen_at_close = recorder->lines;
    return true;
  }));
  EXPECT_NE(std::find(seen_at_close.begin(), seen_at_close.end(), "unload ran"), seen_at_close.end())
      << "the page's unload handler did not run, or its line came after the close";
}

}  // namespace
