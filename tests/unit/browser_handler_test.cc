/*
 * Checks the browser handler and its helpers (startup address, error page, crash reload budget)
 * against a fake engine and a fake platform, so no real window or page is needed. Most tests play
 * the engine's part: they create fake browsers, call the handler's callbacks in the order the
 * engine would, then read what the fakes recorded, such as posted messages, loaded addresses and
 * closed hosts. The fakes and the command line are shared by the whole process, so the fixture
 * resets both before it builds a handler. Switches therefore have to be set before the handler
 * under test is made.
 */
#include <gtest/gtest.h>

#include <thread>

#include "browser/client_browser_handler.h"
#include "browser/crash_reloads.h"
#include "browser/error_page.h"
#include "browser/startup_url.h"
#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "shell/entry_point.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"

namespace {

using fake::FakeBrowser;

// Puts a program name in front, because argument parsing takes the first entry as the program and
// not as a switch. The same list then goes to the engine's global command line and to the
// program's own, so code reading either one sees the same switches.
void SetProcessArgs(std::vector<const char*> args) {
  args.insert(args.begin(), "quorvel-client");
  CefCommandLine::InitGlobalFromArgv(static_cast<int>(args.size()), args.data());
  InitGlobalCommandLine(static_cast<int>(args.size()), args.data());
}

// Starts each test with clean fakes, no switches and a fresh handler, in that order. The window
// handle 0x1234 is a mere marker to compare with in posted messages; it belongs to no real window.
class BrowserHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Platform::Get().Reset();
    fake::Engine::Get().Reset();
    SetProcessArgs({});
    handler = NewHandler();
    handler->SetMainHwnd(reinterpret_cast<HWND>(0x1234));
  }
  void TearDown() override { ResetGlobalCommandLine(); }
  // Counts the ends of the main loop instead of ending one.
  CefRefPtr<ClientBrowserHandler> NewHandler(BrowserMessageDelegateSet delegates = {}) {
    // The callback holds the fixture's address, so a handler made here must not finish its last
    // browser after the fixture is gone.
    return new ClientBrowserHandler(std::move(delegates), [this] { ++loop_ends; });
  }
  CefRefPtr<ClientBrowserHandler> handler;
  int loop_ends = 0;
};

TEST(StartupUrl, Composition) {
  const std::string version = std::string("?version=") + kClientVersion;
  const std::string def = kServiceClientUrl + version;
  // An empty --url= and a bare --url both fall back to the built-in address. Any other value is
  // taken unchecked, even one that is no address at all, and the version is put at its end.
  struct Case {
    std::vector<const char*> args;
    std::string expected;
  } cases[] = {
      {{}, def},
      {{"--url=http://127.0.0.1:9/client"}, "http://127.0.0.1:9/client" + version},
      {{"--url=http://h/client?shop=7"}, "http://h/client?shop=7" + version},
      {{"--url="}, def},
      {{"--url"}, def},
      {{"--url=not a url"}, "not a url" + version},
  };
  for (const Case& c : cases) {
    SetProcessArgs(c.args);
    EXPECT_EQ(ComposeStartupUrl(CefCommandLine::GetGlobalCommandLine()), c.expected);
    // The handler is built after the switches of this case are set, and must arrive at the same
    // address as the free function. No browser is opened or closed here, so it can do without a
    // loop-end callback.
    EXPECT_EQ(CefRefPtr<ClientBrowserHandler>(new ClientBrowserHandler({}, nullptr))->GetStartupUrl(), c.expected);
  }
}

TEST_F(BrowserHandlerTest, LoadingDonePostedOnlyForMainFrameOfMainBrowser) {
  CefRefPtr<FakeBrowser> main = new FakeBrowser(7, false);
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(8, true);
  handler->OnAfterCreated(main);
  handler->OnAfterCreated(popup);
  // The first case posts; the other two change one condition each, a sub-frame of the main browser
  // and then the main frame of a popup, and either one is enough to silence the message.
  struct Case {
    FakeBrowser* browser;
    bool main_frame;
    bool posts;
  } cases[] = {{main.get(), true, true}, {main.get(), false, false}, {popup.get(), true, false}};
  for (const Case& c : cases) {
    CefRefPtr<CefFrame> frame = c.main_frame ? CefRefPtr<CefFrame>(c.browser->main_frame())
                                             : CefRefPtr<CefFrame>(c.browser->sub_frame());
    // Status 500 is deliberate input: a page the server answered with an error still counts as
    // loaded.
    handler->GetLoadHandler()->OnLoadEnd(c.browser, frame, 500);
    auto posted = fake::Platform::Get().TakePosted();
    // Loading done, and the main page settled (the held caller numbers' turn).
    ASSERT_EQ(posted.size(), c.posts ? 2u : 0u);
    // The order is checked too: loading done comes first, the settled message second.
    if (c.posts) {
      EXPECT_EQ(posted[0].hwnd, reinterpret_cast<HWND>(0x1234));
      EXPECT_EQ(posted[0].message, WM_COMMAND);
      EXPECT_EQ(posted[0].wparam, static_cast<WPARAM>(ID_LOADING_DONE));
      EXPECT_EQ(posted[0].lparam, 0);
      EXPECT_EQ(posted[1].wparam, static_cast<WPARAM>(ID_MAIN_PAGE_SETTLED));
    }
  }
}

// A page opens windows only when the user asked, and never more than
// kMaxPopups at once: counting those allowed but not yet created, so that a
// burst within one turn of the loop cannot pass the limit.
TEST_F(BrowserHandlerTest, PopupsNeedTheUserAndAreCapped) {
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false);
  handler->OnAfterCreated(main);
  // OnBeforePopup returns true to cancel the window, so the result is turned round here: true from
  // ask means the popup may open.
  auto ask = [&](bool gesture) { return !handler->OnBeforePopup(main, main->GetMainFrame(), "http://h/p", "", gesture); };
  EXPECT_FALSE(ask(false));
  int allowed = 0;
  // No popup is created between these calls, so only the count of promised windows can stop them.
  // The sum also shows that the refused request before the loop used up no place.
  for (int i = 0; i < 500; ++i) allowed += ask(true);
  EXPECT_EQ(allowed, static_cast<int>(ClientBrowserHandler::kMaxPopups));
  std::vector<CefRefPtr<FakeBrowser>> popups;
  for (int i = 0; i < allowed; ++i) {
    popups.push_back(new FakeBrowser(100 + i, true));
    // Each creation turns a promised popup into an open one. The total stays at the limit, which
    // is why the next request is still refused.
    handler->OnAfterCreated(popups.back());
  }
  EXPECT_FALSE(ask(true));
  // One closes: one more may open, and no second.
  handler->OnBeforeClose(popups.back());
  // The request granted here is not yet created, yet it already fills the place that was freed, so
  // the following one fails.
  EXPECT_TRUE(ask(true));
  EXPECT_FALSE(ask(true));
}

TEST(ErrorPage, TextIsExact) {
  // Compared byte for byte, so any change of wording, spacing or markup in the page has to be
  // repeated here. The site, account, support number and button address come from the shared
  // constants and may change freely.
  std::string expected =
      "<html><head><title>加载失败. . .</title></head><body style='padding:50px;'><h2>加载失败了<(︶︿︶)_... </h2>"
      "<p>1.&nbsp;网络不稳定或服务器异常</p><p>2.&nbsp;请检查网络，重启客户端</p>"
      "<p>3.&nbsp;Quorvel官网:&nbsp;" + std::string(kOfficialSiteHost) + "</p>"
      "<p>4.&nbsp;微信公众号:&nbsp;“" + kWeChatAccount + "”</p>"
      "<p>5.&nbsp;客服&nbsp;Q&nbsp;Q:&nbsp;" + kSupportQq + "</p>"
      "<input type='button' style='padding:7px 20px;cursor:pointer;' value='刷新重试' onclick='window.location.href=\"" +
      kServiceClientUrl + "\"'/></body></html>";
  EXPECT_EQ(BuildErrorPage(), expected);
}

// The page retries web addresses by itself; an address cannot end the script
// that holds it.
TEST(ErrorPage, RetriesWebAddressesOnly) {
  struct Case {
    std::string url;
    bool retries;
  } cases[] = {
      {"http://a/x?version=1", true},
      {"https://a/x'</script><script>alert(1)//\\\n", true},
      {"foo:bar", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string page = BuildErrorPage(c.url, 1234);
    SCOPED_TRACE(c.url);
    if (!c.retries) {
      // Without a web address to retry, the result is the plain page with no script at all.
      EXPECT_EQ(page, BuildErrorPage());
      continue;
    }
    // The 14 characters cut off are the closing body and html tags. Searching backwards from
    // position 0 can match only at the start, so this asks whether the long page begins with the
    // plain one up to those tags.
    EXPECT_EQ(page.rfind(BuildErrorPage().substr(0, BuildErrorPage().size() - 14), 0), 0u) << "the page, then the script";
    EXPECT_NE(page.find("delay = 1234"), std::string::npos);
    // One script element; the address only in escaped form.
    size_t open = page.find("<script>"), close = page.find("</script>");
    // A missing tag has to stop the test, since the position is used below to cut out the script.
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(page.find("<script>", open + 1), std::string::npos);
    EXPECT_EQ(page.find("</script>", close + 1), std::string::npos);
    // Only the second address holds a quote. Its quote, angle brackets, backslash and newline must
    // appear as \x escapes, while slashes stay as they are. A raw closing script tag would end the
    // element even inside a string, because the HTML parser looks for it before the script is
    // read.
    if (c.url.find('\'') != std::string::npos) {
      EXPECT_NE(page.substr(open, close - open).find("x\\x27\\x3c/script\\x3e\\x3cscript\\x3ealert(1)//\\x5c\\x0a'"),
                std::string::npos);
    }
  }
}

TEST_F(BrowserHandlerTest, LoadErrorShowsErrorPageUnlessAbortedOrSpotify) {
  CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false, "http://a/page");
  // An unknown scheme is ignored only when the frame's current address is a spotify one; the
  // fourth and fifth cases each keep half of that condition and still show the page. The failed
  // address is the same throughout, so it cannot be what decides.
  struct Case {
    cef_errorcode_t code;
    std::string current_url;
    bool shows;
  } cases[] = {
      {ERR_CONNECTION_REFUSED, "http://a/page", true},
      {ERR_ABORTED, "http://a/page", false},
      {ERR_UNKNOWN_URL_SCHEME, "spotify:track:1", false},
      {ERR_UNKNOWN_URL_SCHEME, "http://a/page", true},
      {ERR_FAILED, "spotify:x", true},
  };
  for (const Case& c : cases) {
    // The browser is shared by all cases, so the record is emptied to count the loads of this case
    // alone.
    b->main_frame()->loaded_strings.clear();
    b->main_frame()->SetURL(c.current_url);
    handler->GetLoadHandler()->OnLoadError(b, b->main_frame(), c.code, "text", "http://failed/x");
    ASSERT_EQ(b->main_frame()->loaded_strings.size(), c.shows ? 1u : 0u) << c.code << " " << c.current_url;
    if (c.shows) {
      EXPECT_EQ(b->main_frame()->loaded_strings[0].first, BuildErrorPage("http://failed/x", ErrorRetryFirstDelayMs()));
      // The page is loaded under the address that failed, not under the one the frame was showing.
      EXPECT_EQ(b->main_frame()->loaded_strings[0].second, "http://failed/x");
    }
  }
}

TEST(CrashReloadBudget, ThreeReloadsAMinutePerBrowser) {
  using std::chrono::seconds;
  const CrashReloadBudget::Clock::time_point t0{};
  // Refused requests must not count. At second 60 the reload from second 0 drops out, leaving
  // those of 1 and 2, so a third fits; had the refusals at 3 and 59 been counted, it would not. By
  // second 63 the reloads of 60, 61 and 62 fill the minute again.
  struct Case {
    int browser;
    int at_seconds;
    bool reload;
  } cases[] = {
      {1, 0, true},   {1, 1, true},  {1, 2, true},
      {1, 3, false},  // a fourth within the minute
      {2, 3, true},   // another browser has its own count
      {1, 59, false}, {1, 60, true},  // the first reload has left the minute
      {1, 61, true},  {1, 62, true},  {1, 63, false},
  };
  // One budget serves all the rows, so each row depends on those before it and their order
  // matters. Time is passed in, which spares the test any waiting.
  CrashReloadBudget budget;
  for (const Case& c : cases)
    EXPECT_EQ(budget.Take(c.browser, t0 + seconds(c.at_seconds)), c.reload) << c.browser << " at " << c.at_seconds;
}

// A dead web process never leaves a dead view and never loops: the start
// address again, wherever the browser was (the start address itself, a page
// a redirect led to, a popup), then the error page under the address shown.
TEST_F(BrowserHandlerTest, RendererCrashReloadsStartAddressThenShowsErrorPage) {
  const std::string start = handler->GetStartupUrl();
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false, start);
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(2, true, "http://elsewhere/");
  handler->OnAfterCreated(main);
  handler->OnAfterCreated(popup);
  for (int crash = 1; crash <= 3; ++crash) {
    main->main_frame()->SetURL(crash == 2 ? "http://redirected.example/landing" : start);
    handler->GetLoadHandler()->OnRenderProcessTerminated(main, TS_PROCESS_CRASHED);
    // The expected list is the start address repeated once per crash, so it proves both the number
    // of reloads and that the redirected page of crash 2 was not the one reloaded.
    EXPECT_EQ(main->main_frame()->loaded_urls, std::vector<std::string>(crash, start)) << "crash " << crash;
  }
  EXPECT_TRUE(main->main_frame()->loaded_strings.empty());

  handler->GetLoadHandler()->OnRenderProcessTerminated(main, TS_PROCESS_WAS_KILLED);
  EXPECT_EQ(main->main_frame()->loaded_urls.size(), 3u);
  ASSERT_EQ(main->main_frame()->loaded_strings.size(), 1u);
  // This is the page without an address, hence without the retry script: it waits for the user and
  // cannot start the crash loop again by itself.
  EXPECT_EQ(main->main_frame()->loaded_strings[0].first, BuildErrorPage());
  EXPECT_EQ(main->main_frame()->loaded_strings[0].second, start);

  // The main browser has used up its reloads, but the popup has its own count. It goes to the
  // start address, not back to its own page.
  handler->GetLoadHandler()->OnRenderProcessTerminated(popup, TS_PROCESS_WAS_KILLED);
  EXPECT_EQ(popup->main_frame()->loaded_urls, std::vector<std::string>{start});
}

TEST_F(BrowserHandlerTest, TrackingAndClosingSequence) {
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false);
  CefRefPtr<FakeBrowser> popup1 = new FakeBrowser(2, true, "http://devtools/1");
  CefRefPtr<FakeBrowser> popup2 = new FakeBrowser(3, true);
  handler->OnAfterCreated(main);
  handler->OnAfterCreated(popup1);
  handler->OnAfterCreated(popup2);
  EXPECT_EQ(handler->GetBrowser().get(), main.get());
  EXPECT_EQ(handler->MainBrowserId(), 1);
  ASSERT_EQ(handler->PopupBrowsers().size(), 2u);
  EXPECT_EQ(handler->BrowserCount(), 3);

  // A popup closing leaves the main browser in place.
  EXPECT_FALSE(handler->DoClose(popup2));
  // Only the main browser's DoClose sets the closing mark. DoClose returns false in either case,
  // which lets the engine carry on with the close.
  EXPECT_FALSE(handler->IsClosing());
  handler->OnBeforeClose(popup2);
  ASSERT_EQ(handler->PopupBrowsers().size(), 1u);
  EXPECT_EQ(handler->PopupBrowsers().front().get(), popup1.get());

  // The main browser closing marks the handler but a popup keeps the program alive.
  EXPECT_FALSE(handler->DoClose(main));
  EXPECT_TRUE(handler->IsClosing());
  EXPECT_EQ(main->host()->parent_will_close, 1);
  handler->OnBeforeClose(main);
  EXPECT_EQ(handler->GetBrowser().get(), nullptr);
  // One popup is still open, so the count is 1 and the loop must go on although the main browser
  // is gone.
  EXPECT_EQ(loop_ends, 0);

  handler->OnBeforeClose(popup1);
  EXPECT_TRUE(handler->PopupBrowsers().empty());
  EXPECT_EQ(handler->BrowserCount(), 0);
  EXPECT_EQ(loop_ends, 1);
  // The closing mark and the main browser's id outlive the browser itself; only the reference to
  // it is cleared.
  EXPECT_TRUE(handler->IsClosing());
  EXPECT_EQ(handler->MainBrowserId(), 1);
}

// The main window gives the handler EndMainLoop, which decides by the switch.
TEST_F(BrowserHandlerTest, MultiThreadedLoopEndsThroughMessageWindow) {
  SetProcessArgs({"--multi-threaded-message-loop"});
  // Replaces the fixture's handler, whose callback merely counts, with one that has the real
  // function for ending the loop.
  handler = new ClientBrowserHandler({}, EndMainLoop);
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false);
  handler->OnAfterCreated(main);
  handler->OnBeforeClose(main);
  // The engine's quit call is meant for a loop the engine was asked to run on the main thread.
  // With its loop on a thread of its own, the program must end its own loop, so a quit command is
  // posted instead.
  EXPECT_EQ(fake::Engine::Get().quit_calls, 0);
  auto posted = fake::Platform::Get().TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, WM_COMMAND);
  EXPECT_EQ(posted[0].wparam, static_cast<WPARAM>(ID_QUIT_LOOP));
}

// Closes are counted by number and not matched to a browser: the stranger was never announced, yet
// its close brings the count from 1 to 0 and ends the loop, while the main browser stays held.
TEST_F(BrowserHandlerTest, UnknownPopupCloseStillCounts) {
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false);
  handler->OnAfterCreated(main);
  CefRefPtr<FakeBrowser> stranger = new FakeBrowser(9, true);
  handler->OnBeforeClose(stranger);
  EXPECT_EQ(handler->BrowserCount(), 0);
  EXPECT_EQ(loop_ends, 1);
  EXPECT_EQ(handler->GetBrowser().get(), main.get());
}

TEST_F(BrowserHandlerTest, CursorChangeDisabledForEveryBrowser) {
  SetProcessArgs({"--mouse-cursor-change-disabled"});
  CefRefPtr<ClientBrowserHandler> h = NewHandler();
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false), popup = new FakeBrowser(2, true);
  h->OnAfterCreated(main);
  h->OnAfterCreated(popup);
  EXPECT_TRUE(main->host()->cursor_change_disabled);
  EXPECT_TRUE(popup->host()->cursor_change_disabled);
  CefRefPtr<FakeBrowser> other = new FakeBrowser(3, true);
  // The switch is still set at this point, but this handler was built in SetUp before it was. So
  // the switch is read when a handler is made, not when a browser is created.
  handler->OnAfterCreated(other);
  EXPECT_FALSE(other->host()->cursor_change_disabled);
}

// Notes its name each time it is asked, before answering, and handles only the message that bears
// that name. The list belongs to the test and must still exist whenever a message is dispatched.
class RecordingDelegate : public BrowserMessageDelegate {
 public:
  RecordingDelegate(std::string name, std::vector<std::string>* calls) : name_(name), calls_(calls) {}
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    calls_->push_back(name_);
    return message->GetName() == name_;
  }

 private:
  std::string name_;
  std::vector<std::string>* calls_;
};

TEST_F(BrowserHandlerTest, DelegateDispatchStopsAtFirstThatHandles) {
  std::vector<std::string> calls;
  handler = NewHandler({new RecordingDelegate("a", &calls), new RecordingDelegate("b", &calls)});
  CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);

  // The handler deals with this message itself, so no delegate is asked.
  EXPECT_TRUE(handler->OnProcessMessageReceived(b, PID_RENDERER, CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged")));
  EXPECT_TRUE(calls.empty());

  EXPECT_FALSE(handler->OnProcessMessageReceived(b, PID_RENDERER, CefProcessMessage::Create("nobody")));
  EXPECT_EQ(calls.size(), 2u);

  // The order in which the set holds its delegates is not assumed. If a is asked first, message a
  // leaves the list {a} and message b leaves {a, b}; with b first it is the reverse. Checking the
  // last entry and its count holds for both.
  for (std::string name : {"a", "b"}) {
    calls.clear();
    EXPECT_TRUE(handler->OnProcessMessageReceived(b, PID_RENDERER, CefProcessMessage::Create(name)));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), name);
    // Nobody is asked after the one that handled it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), name), 1);
    EXPECT_LE(calls.size(), 2u);
  }
}

TEST_F(BrowserHandlerTest, RenderCallsWithoutOffscreenWindow) {
  CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);
  CefRect r{1, 2, 3, 4};
  EXPECT_FALSE(handler->GetRenderHandler()->GetViewRect(b, r));
  // A refused request must leave the caller's rectangle as it was.
  EXPECT_EQ(r, (CefRect{1, 2, 3, 4}));
  handler->GetRenderHandler()->OnPaint(b, PET_VIEW, {}, nullptr, 0, 0);  // nothing to forward to
}

}  // namespace

namespace {

// Records what the render handler passes on.
class RecordingOffscreenWindow : public OffscreenWindow {
 public:
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = {0, 0, 640, 480};
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const std::vector<CefRect>&, const void*, int width,
               int height) override {
    // Keeps the area only, so a 4 by 3 paint shows up as 12.
    painted.push_back(width * height);
  }
  void BrowserClosing(CefRefPtr<CefBrowser> browser) override { closing.push_back(browser->GetIdentifier()); }
  std::vector<int> painted;
  std::vector<int> closing;
};

TEST_F(BrowserHandlerTest, RenderCallsReachTheOffscreenWindowUntilTheMainBrowserCloses) {
  CefRefPtr<RecordingOffscreenWindow> window = new RecordingOffscreenWindow();
  handler->SetOffscreenWindow(window);
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false), popup = new FakeBrowser(2, true);
  handler->OnAfterCreated(main);
  handler->OnAfterCreated(popup);
  // Taken once and kept past the close, as the engine may do, so the later calls show that the
  // handler behind it has let the window go.
  CefRefPtr<CefRenderHandler> render = handler->GetRenderHandler();
  CefRect rect;
  EXPECT_TRUE(render->GetViewRect(main, rect));
  EXPECT_EQ(rect, (CefRect{0, 0, 640, 480}));
  render->OnPaint(main, PET_VIEW, {}, nullptr, 4, 3);
  EXPECT_EQ(window->painted, std::vector<int>{12});

  handler->OnBeforeClose(popup);
  // A popup's close is not passed on, since the window belongs to the main browser.
  EXPECT_TRUE(window->closing.empty());
  handler->OnBeforeClose(main);
  EXPECT_EQ(window->closing, std::vector<int>{1});
  // The test's own reference keeps the window alive, so an unchanged record means the paint was
  // not forwarded, not that the window had vanished.
  render->OnPaint(main, PET_VIEW, {}, nullptr, 4, 3);
  EXPECT_EQ(window->painted.size(), 1u) << "the window was let go with its browser";
  EXPECT_FALSE(render->GetViewRect(main, rect));
}

// The lock covers what the main window reads while the engine's callbacks
// change it (meaningful under ThreadSanitizer).
TEST_F(BrowserHandlerTest, MainWindowGettersMayRunBesideTheCallbacks) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      handler->GetBrowser();
      handler->IsClosing();
      handler->GetDownloadPercent();
      handler->TakeCompletedPackage();
      handler->PostCommand(ID_LOADING_DONE);
    }
  });
  // Odd ids are main browsers and even ones popups, so the reader sees the main browser come and
  // go a hundred times. The loop-end callback runs on this thread alone, which is why the
  // fixture's plain counter needs no lock.
  for (int id = 1; id <= 200; ++id) {
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(id, id % 2 == 0);
    handler->OnAfterCreated(browser);
    handler->DoClose(browser);
    handler->OnBeforeClose(browser);
  }
  done.store(true);
  // The reader uses the fixture's handler, so it has to finish before the test returns and the
  // fixture is torn down.
  reader.join();
  EXPECT_EQ(handler->BrowserCount(), 0);
  EXPECT_TRUE(handler->IsClosing());
}

// The developer-tools bookkeeping is the UI thread's alone; elsewhere the
// program stops rather than race.
TEST(BrowserHandlerDeathTest, UiThreadOnlyStateOffTheUiThreadStopsTheProgram) {
  // This style runs the test afresh in a new process instead of only forking, which matters
  // because a fork copies just the calling thread and may leave locks held by others.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fake::Engine::Get().Reset();  // this thread is the UI thread
  CefRefPtr<ClientBrowserHandler> handler = new ClientBrowserHandler({}, nullptr);
  CefRefPtr<FakeBrowser> main = new FakeBrowser(1, false);
  handler->OnAfterCreated(main);
  // The call and its thread run in the child process, so the stop does not end the test run. The
  // text is matched against what the child writes to its error output.
  EXPECT_DEATH(std::thread([&] { handler->ShowDevTools(main); }).join(), "off the UI thread");
}

}  // namespace
