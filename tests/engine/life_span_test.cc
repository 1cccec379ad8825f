// A browser's life on the real engine, in the order the client hears it:
// closing (the page asked first, refused or accepted) and a popup from its
// request to its close.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::EventList;
using engine_test::LoopbackServer;
using engine_test::WaitUntil;

class LifeSpanTest : public BrowserTest {
 protected:
  // A line the page logs: it reaches the client after whatever the page did
  // before it.
  void Marker(const std::string& line) {
    Evaluate(view, "console.log('" + line + "'); 1");
    ASSERT_TRUE(client->WaitForEvent("console " + line)) << testing::PrintToString(client->Events());
  }
};

// The main browser's page is its first (WebKit lets script close a window
// whose history holds one page; the client does not). The user answers the
// page's question a while after it was asked. Refused, the close leaves
// everything as it was, also for the page's own window.close() later;
// accepted, the page unloads before the client is asked, and the program may
// end once the browser has closed.
TEST_F(LifeSpanTest, CloseAsksThePageAndGoesOnOnlyWhenItAgrees) {
  LoopbackServer server({{"/page", {"text/html", "",
                                    "<body style='margin:0;height:100vh' onclick='window.clicked = true'><script>"
                                    "addEventListener('beforeunload', function (e) {"
                                    "  e.preventDefault(); e.returnValue = 'stay'; });"
                                    "addEventListener('unload', function () { console.log('unload ran'); });"
                                    "</script></body>"}}});
  const std::string url = server.Url("/page");
  ASSERT_NO_FATAL_FAILURE(Open({.url = url}));
  // WebKit asks only once the user has done something in the page.
  Click();
  ASSERT_EQ(WaitFor("window.clicked === true", "true"), "true");
  CefRefPtr<CefBrowser> browser = client->GetBrowser();

  client->leave_on_beforeunload.reset();
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(client->WaitForEvent("beforeunload"));
  client->AnswerBeforeUnload(false);
  ASSERT_NO_FATAL_FAILURE(Marker("refused"));
  // The page closes its own window, and agrees to leave: it is still no
  // window that script opened. The client has acted on the request when it
  // is recorded.
  client->leave_on_beforeunload = true;
  Evaluate(view, "window.close(); 1");
  ASSERT_TRUE(client->WaitForEvent("close"));
  EXPECT_EQ(Uri(), url) << "the page is being unloaded";
  ASSERT_NO_FATAL_FAILURE(Marker("closed by the page"));
  EXPECT_EQ(client->Events(),
            (EventList{"beforeunload", "console refused", "beforeunload", "close", "console closed by the page"}));
  EXPECT_FALSE(client->IsClosing());
  EXPECT_TRUE(platform::IsWindow(hwnd));

  client->ClearEvents();
  client->leave_on_beforeunload.reset();
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(client->WaitForEvent("beforeunload"));
  client->AnswerBeforeUnload(true);
  ASSERT_TRUE(WaitUntil([&] { return client->BrowserCount() == 0; })) << testing::PrintToString(client->Events());
  EXPECT_EQ(client->Events({"beforeunload", "close", "console", "do-close", "before-close", "end-main-loop", "load-"}),
            (EventList{"beforeunload", "close", "console unload ran", "do-close", "before-close", "end-main-loop"}));
  EXPECT_TRUE(client->IsClosing());
  EXPECT_FALSE(platform::IsWindow(hwnd)) << "the main window was not asked to close again";
}

// A popup: asked for, created, loaded, and closed once, by whoever closes it.
TEST_F(LifeSpanTest, PopupIsCreatedLoadsAndClosesOnce) {
  LoopbackServer server({{"/popup", {"text/html", "", "<title>popup</title>"}}});
  const std::string url = server.Url("/popup");
  enum Closer { kItsOpener, kItself, kTheUser, kTheClient };
  struct Case {
    const char* what;
    Closer closer;
  } cases[] = {{"closed by its opener", kItsOpener},
               {"closed by itself", kItself},
               {"closed by the user", kTheUser},
               {"closed by the client", kTheClient}};
  ASSERT_NO_FATAL_FAILURE(Open());
  Show("<title>opener</title>", server.Url("/opener"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client->ClearEvents();
    Evaluate(view, "window.popup = window.open('" + url + "', 'p', 'width=300,height=200'); 1");
    ASSERT_TRUE(client->WaitForEvent("popup: load-end 200")) << testing::PrintToString(client->Events());
    ASSERT_EQ(client->PopupBrowsers().size(), 1u);
    CefRefPtr<CefBrowser> popup = client->PopupBrowsers().front();
    WebKitWebView* popup_view = quorvel::webkit::ViewOf(popup);
    ASSERT_NE(popup_view, nullptr);
    EXPECT_EQ(Evaluate(popup_view, "document.title"), "popup");
    switch (c.closer) {
      case kItsOpener: Evaluate(view, "popup.close(); 1"); break;
      case kItself: Evaluate(popup_view, "window.close(); 1"); break;
      case kTheUser: gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(popup_view)))); break;
      case kTheClient: popup->GetHost()->CloseBrowser(false); break;
    }
    popup = nullptr;
    ASSERT_TRUE(client->WaitForEvent("popup: before-close")) << testing::PrintToString(client->Events());
    ASSERT_NO_FATAL_FAILURE(Marker("after"));
    EXPECT_EQ(client->Events({"before-popup", "created", "load-", "commit", "close", "do-close", "before-close",
                              "console"}),
              (EventList{"before-popup " + url, "popup: created", "popup: load-start", "popup: commit " + url,
                         "popup: load-end 200", "popup: close", "popup: do-close", "popup: before-close",
                         "console after"}));
    EXPECT_TRUE(client->PopupBrowsers().empty());
    EXPECT_EQ(client->BrowserCount(), 1);
  }
}

// A page's own script opens no window; what the user starts (a script run
// for the client counts as the user's) opens at most kMaxPopups at once.
TEST_F(LifeSpanTest, PopupsNeedTheUserAndAreCapped) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Show("<title>opener</title><script>window.opened = 0;"
       "for (var i = 0; i < 500; i++) if (window.open('about:blank', 'w' + i)) opened++;</script>");
  ASSERT_NO_FATAL_FAILURE(Marker("loaded"));
  EXPECT_EQ(Evaluate(view, "String(opened)"), "0");
  EXPECT_TRUE(client->PopupBrowsers().empty());
  EXPECT_EQ(client->Events({"before-popup"}).size(), 500u);

  client->ClearEvents();
  Evaluate(view, "window.opened = 0;"
                 "for (var i = 0; i < 500; i++) if (window.open('about:blank', 'u' + i)) opened++; 1");
  const size_t cap = ClientBrowserHandler::kMaxPopups;
  const std::string opened = Evaluate(view, "String(opened)");
  ASSERT_TRUE(WaitUntil([&] { return client->PopupBrowsers().size() == std::stoul(opened); })) << opened;
  EXPECT_GE(std::stoul(opened), 1u);
  EXPECT_LE(std::stoul(opened), cap);
  // Closing them all lets the user open one again.
  for (const CefRefPtr<CefBrowser>& popup : client->PopupBrowsers()) popup->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(WaitUntil([&] { return client->PopupBrowsers().empty(); }));
  EXPECT_EQ(Evaluate(view, "window.open('about:blank', 'again') ? 'opened' : 'refused'"), "opened");
}

}  // namespace
