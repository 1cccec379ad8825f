// Load events on the real engine, in the order the client hears them, and
// what the client's load handler makes of them: the error page and its
// retry, frames that fail below the main frame, and reloads after the web
// process died.
#include <gtest/gtest.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::EventList;
using engine_test::LoopbackPort;
using engine_test::LoopbackServer;
using engine_test::WaitUntil;

constexpr char kErrorTitle[] = "加载失败. . .";

class LoadTest : public BrowserTest {
 protected:
  void Load(const std::string& url) { client->GetBrowser()->GetMainFrame()->LoadURL(url); }
  // The load events and WebKit's commits so far.
  EventList LoadEvents() { return client->Events({"load-", "commit", "terminated", "protocol"}); }
  // The events of a page that loads and nothing else: they come after
  // whatever was before them.
  static EventList Loads(const std::string& url, int status = 200) {
    return {"load-start", "commit " + url, "load-end " + std::to_string(status)};
  }
};

TEST_F(LoadTest, MainFrameLoadStartsCommitsAndEndsOnceWhateverTheStatus) {
  LoopbackServer server({{"/page", {"text/html", "", "<p>page</p>"}},
                         {"/missing", {"text/html", "", "<p>not here</p>", 404}}});
  ASSERT_NO_FATAL_FAILURE(Open());
  Load(server.Url("/page"));
  ASSERT_TRUE(client->WaitForEvent("load-end 200")) << testing::PrintToString(client->Events());
  const int loading_done = Commands(ID_LOADING_DONE);
  Load(server.Url("/missing"));
  ASSERT_TRUE(client->WaitForEvent("load-end 404")) << testing::PrintToString(client->Events());
  EventList expected = Loads(server.Url("/page"));
  for (const std::string& e : Loads(server.Url("/missing"), 404)) expected.push_back(e);
  EXPECT_EQ(LoadEvents(), expected);
  // An answer with an error status counts as loaded too.
  EXPECT_TRUE(WaitUntil([&] { return Commands(ID_LOADING_DONE) > loading_done; }));
}

// A load that fails shows the error page under the failed address: it is
// committed once, and the failed load itself never ends. A page loaded after
// it shows that nothing else came.
TEST_F(LoadTest, FailedLoadCommitsTheErrorPageOnceAndNeverEnds) {
  LoopbackServer server({{"/page", {"text/html", "", "<title>next</title>"}}});
  LoopbackPort refusing;
  const std::string refused = refusing.Url("/client");
  struct Case {
    std::string url;
    EventList events;
    bool error_page;
  } cases[] = {
      {refused,
       {"load-start", "load-error refused " + refused, "load-start", "commit " + refused, "load-end 0"},
       true},
      // Not the user's: offered to the desktop once the engine has failed it.
      {"foo:bar",
       {"load-start", "protocol foo:bar refused", "load-error unknown-scheme foo:bar", "load-start", "commit foo:bar",
        "load-end 0"},
       true},
      // Handed to the desktop: no error page, the page stays.
      {"spotify:track:1",
       {"load-start", "protocol spotify:track:1 to the desktop", "load-error unknown-scheme spotify:track:1"},
       false},
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Show("<title>before</title>");
    client->ClearEvents();
    Load(c.url);
    // The next load starts once this one has come as far as it goes.
    if (c.error_page) {
      ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == kErrorTitle; }));
      EXPECT_EQ(Uri(), c.url);
    } else {
      ASSERT_TRUE(client->WaitForEvent(c.events.back()));
    }
    Load(server.Url("/page"));
    ASSERT_TRUE(client->WaitForEvent("load-end 200")) << testing::PrintToString(client->Events());
    EventList expected = c.events;
    for (const std::string& e : Loads(server.Url("/page"))) expected.push_back(e);
    EXPECT_EQ(LoadEvents(), expected);
    if (!c.error_page) {
      // The page before stayed until the next one came: nothing was committed.
      EXPECT_EQ(client->Events({"commit"}).size(), 1u);
    }
  }
}

TEST_F(LoadTest, RefusedStartAddressShowsErrorPageWhoseRetryGoesToServiceAddress) {
  LoopbackPort refusing;
  const std::string failed = refusing.Url("/client");
  ASSERT_NO_FATAL_FAILURE(Open({.switches = {"--url=" + failed}, .url = ""}));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == kErrorTitle; }))
      << Evaluate(view, "document.title");
  // The page stands under the failed address, which carries the version.
  EXPECT_EQ(Uri(), failed + "?version=" + kClientVersion);
  EXPECT_EQ(Evaluate(view, "document.querySelector(\"input[type=button]\").value"), "刷新重试");
  EXPECT_EQ(Evaluate(view, "document.querySelectorAll('p').length"), "5");
  EXPECT_EQ(Evaluate(view, "document.querySelectorAll('p')[3].textContent"),
            std::string("4.\u00a0微信公众号:\u00a0“") + kWeChatAccount + "”");
  // The error page counts as the main page having loaded.
  EXPECT_TRUE(WaitUntil([&] { return Commands(ID_LOADING_DONE) > 0; }));

  Evaluate(view, "document.querySelector('input').click(); 1");
  // The service address cannot be reached here either, so the error page
  // comes back, now under the service's own address without the version.
  ASSERT_TRUE(WaitUntil([&] { return Uri() == kServiceClientUrl; })) << Uri();
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == kErrorTitle; }));
}

// Ends the view's web process: by the engine's own call, or by SIGKILL as a
// crash would.
void EndWebProcess(WebKitWebView* view, bool crash) {
  if (!crash) return webkit_web_view_terminate_web_process(view);
  for (int pid : engine_test::WebProcesses()) kill(pid, SIGKILL);
}

// The web process dies while the browser shows another page than the start
// address: the start address is loaded again, three times a minute at most;
// the fourth death shows the error page under the address shown.
TEST_F(LoadTest, DeadWebProcessReloadsTheStartAddressThreeTimesThenShowsTheErrorPage) {
  LoopbackServer server({{"/start", {"text/html", "", "<title>start</title>"}},
                         {"/away", {"text/html", "", "<title>away</title>"}}});
  const std::string start = server.Url("/start?version=") + kClientVersion;
  ASSERT_NO_FATAL_FAILURE(Open({.switches = {"--url=" + server.Url("/start")}, .url = ""}));
  const std::string away = server.Url("/away");
  for (int death = 1; death <= 4; ++death) {
    SCOPED_TRACE("death " + std::to_string(death));
    Load(away);
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == "away"; }));
    client->ClearEvents();
    const bool crash = death % 2 == 0;
    EndWebProcess(view, crash);
    const std::string ended = std::string("terminated ") + (crash ? "crashed" : "killed");
    ASSERT_TRUE(client->WaitForEvent(ended));
    const std::string shown = death <= 3 ? start : away;
    ASSERT_TRUE(WaitUntil([&] { return Uri() == shown && !client->Events({"load-end"}).empty(); }))
        << testing::PrintToString(client->Events());
    EventList expected = {ended};
    for (const std::string& e : Loads(shown, death <= 3 ? 200 : 0)) expected.push_back(e);
    EXPECT_EQ(LoadEvents(), expected);
    EXPECT_EQ(Evaluate(view, "document.title"), death <= 3 ? "start" : kErrorTitle);
  }
}

TEST_F(LoadTest, FramesBelowTheMainFrameShowTheErrorPageInsideTheFrame) {
  LoopbackPort refusing, hanging(true);
  const std::string refused = refusing.Url("/");
  const std::string slow = hanging.Url("/slow");
  ASSERT_NO_FATAL_FAILURE(Open());
  Show("<title>main</title><h3 id=title>main page stays</h3>"
       "<iframe id=good srcdoc='<p>good frame</p>'></iframe>"
       "<iframe id=refused src='" + refused + "first'></iframe>"
       "<iframe id=foo src='foo:bar'></iframe>"
       "<iframe id=spotify src='spotify:track:1'></iframe>"
       "<iframe id=nested srcdoc=\"<iframe id=inner src='" + refused + "inner'></iframe>\"></iframe>"
       "<iframe id=later srcdoc='<p>later frame</p>'></iframe>"
       "<iframe id=cancel src='" + slow + "'></iframe>");
  auto body = [&](const std::string& path) {
    return Evaluate(view, "(function () { try { var d = " + path + ".contentDocument;"
                          " return d && d.body ? d.body.innerText : ''; } catch (e) { return 'x'; } })()");
  };
  auto shows_error = [&](const std::string& path) { return body(path).find("加载失败了") != std::string::npos; };
  auto frame = [](const char* id) { return std::string("document.getElementById('") + id + "')"; };
  // A frame that had a page of its own and then fails; a load that is
  // cancelled once it has reached the server that never answers.
  ASSERT_EQ(WaitFor(frame("later") + ".contentDocument.body.innerText", "later frame"), "later frame");
  Evaluate(view, "document.getElementById('later').contentWindow.location.href = '" + refused + "later'; 1");
  ASSERT_TRUE(WaitUntil([&] { return hanging.Asked(); }));
  Evaluate(view, "document.getElementById('cancel').srcdoc = '<p>replaced</p>'; 1");

  const std::string inner = frame("nested") + ".contentDocument.getElementById('inner')";
  for (const std::string& path : {frame("refused"), frame("foo"), inner, frame("later")})
    EXPECT_TRUE(WaitUntil([&] { return shows_error(path); })) << path << ": " << body(path);
  EXPECT_TRUE(WaitUntil([&] { return body(frame("cancel")) == "replaced"; })) << body(frame("cancel"));
  EXPECT_EQ(Evaluate(view, "document.getElementById('title').textContent + ' ' + document.title"),
            "main page stays main");
  EXPECT_EQ(body(frame("good")), "good frame");
  EXPECT_FALSE(shows_error(frame("spotify")));
  // The retry button of a frame's error page goes to the service address.
  EXPECT_NE(Evaluate(view, frame("refused") + ".contentDocument.querySelector('input').getAttribute('onclick')")
                .find(kServiceClientUrl),
            std::string::npos);

  // What the handler was told: each frame failure once, with its own
  // address, in whatever order the frames failed; nothing of the main frame.
  ASSERT_TRUE(WaitUntil([&] { return client->Events({"frame load-error"}).size() >= 6; }))
      << testing::PrintToString(client->Events());
  EventList errors = client->Events({"frame load-error"});
  std::sort(errors.begin(), errors.end());
  EventList expected = {"frame load-error aborted " + slow, "frame load-error refused " + refused + "first",
                        "frame load-error refused " + refused + "inner", "frame load-error refused " + refused + "later",
                        "frame load-error unknown-scheme foo:bar", "frame load-error unknown-scheme spotify:track:1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(client->Events({"load-error"}), EventList{});
  // A frame below the main frame starts no program of the desktop unasked.
  EXPECT_EQ(client->Events({"protocol"}), EventList{});
}

}  // namespace
