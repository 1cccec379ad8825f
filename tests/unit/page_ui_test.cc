// The page's user interface on fakes: script dialogs, keys, developer tools,
// context menu, drags, location requests and popups.
#include <gtest/gtest.h>

#include "browser/client_browser_handler.h"
#include "browser/geolocation_handler.h"
#include "browser/hung_pages.h"
#include "browser/jsdialog_handler.h"
#include "browser/keyboard_handler.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"

namespace {

using fake::FakeBrowser;

const HWND kMainHwnd = reinterpret_cast<HWND>(0x1234);

class PageUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Platform::Get().Reset();
    const char* argv[] = {"quorvel-client", "--url=http://shop.example:8080/client"};
    CefCommandLine::InitGlobalFromArgv(2, argv);
    handler = new ClientBrowserHandler({}, [this] { ++loop_ends; });
    handler->SetMainHwnd(kMainHwnd);
    main = new FakeBrowser(7, false);
    handler->OnAfterCreated(main);
  }
  void TearDown() override {
    // The tools' clients hold the handler, which holds the browsers.
    main->host()->devtools_clients.clear();
    ResetGlobalCommandLine();
  }

  CefRefPtr<ClientBrowserHandler> handler;
  CefRefPtr<FakeBrowser> main;
  int loop_ends = 0;
};

CefKeyEvent Key(int code, uint32_t modifiers, cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN) {
  CefKeyEvent event;
  event.type = type;
  event.windows_key_code = code;
  event.modifiers = modifiers;
  return event;
}

TEST(KeyClassification, OnePressOneAction) {
  constexpr uint32_t kCtrlShift = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN;
  struct Case {
    const char* what;
    CefKeyEvent event;
    KeyAction expected;
  } cases[] = {
      {"F5", Key(VK_F5, 0), KeyAction::kReload},
      {"Ctrl+F5", Key(VK_F5, EVENTFLAG_CONTROL_DOWN), KeyAction::kReload},
      {"Shift+F5", Key(VK_F5, EVENTFLAG_SHIFT_DOWN), KeyAction::kReload},
      {"Alt+F5", Key(VK_F5, EVENTFLAG_ALT_DOWN), KeyAction::kReload},
      {"F5 held down", Key(VK_F5, EVENTFLAG_IS_REPEAT), KeyAction::kNone},
      {"F5 released", Key(VK_F5, 0, KEYEVENT_KEYUP), KeyAction::kNone},
      {"F5 as a character", Key(VK_F5, 0, KEYEVENT_CHAR), KeyAction::kNone},
      {"Ctrl+Shift+F12", Key(VK_F12, kCtrlShift), KeyAction::kShowDevTools},
      {"with Caps Lock on", Key(VK_F12, kCtrlShift | EVENTFLAG_CAPS_LOCK_ON), KeyAction::kShowDevTools},
      {"with Num Lock on",
       Key(VK_F12, kCtrlShift | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON), KeyAction::kShowDevTools},
      {"Ctrl+Alt+Shift+F12", Key(VK_F12, kCtrlShift | EVENTFLAG_ALT_DOWN), KeyAction::kNone},
      {"Ctrl+Shift+Super+F12", Key(VK_F12, kCtrlShift | EVENTFLAG_COMMAND_DOWN), KeyAction::kNone},
      {"Ctrl+Shift+AltGr+F12", Key(VK_F12, kCtrlShift | EVENTFLAG_ALTGR_DOWN), KeyAction::kNone},
      {"F12", Key(VK_F12, 0), KeyAction::kNone},
      {"Ctrl+F12", Key(VK_F12, EVENTFLAG_CONTROL_DOWN), KeyAction::kNone},
      {"Shift+F12", Key(VK_F12, EVENTFLAG_SHIFT_DOWN), KeyAction::kNone},
      {"Ctrl+Shift+F12 held down", Key(VK_F12, kCtrlShift | EVENTFLAG_IS_REPEAT), KeyAction::kNone},
      {"Ctrl+Shift+F12 released", Key(VK_F12, kCtrlShift, KEYEVENT_KEYUP), KeyAction::kNone},
      {"Ctrl+Shift+F11", Key(VK_F12 - 1, kCtrlShift), KeyAction::kNone},
      {"F11", Key(VK_F12 - 1, EVENTFLAG_NUM_LOCK_ON), KeyAction::kToggleFullScreen},
      {"F11 held down", Key(VK_F12 - 1, EVENTFLAG_IS_REPEAT), KeyAction::kNone},
      {"Alt+F11", Key(VK_F12 - 1, EVENTFLAG_ALT_DOWN), KeyAction::kNone},
      {"Ctrl+=", Key(VK_OEM_PLUS, EVENTFLAG_CONTROL_DOWN), KeyAction::kZoomIn},
      {"Ctrl++ (Shift types it)", Key(VK_OEM_PLUS, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN), KeyAction::kZoomIn},
      {"Ctrl+keypad +",
       Key(VK_ADD, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_KEY_PAD | EVENTFLAG_NUM_LOCK_ON), KeyAction::kZoomIn},
      {"Ctrl+-", Key(VK_OEM_MINUS, EVENTFLAG_CONTROL_DOWN), KeyAction::kZoomOut},
      {"Ctrl+keypad -", Key(VK_SUBTRACT, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_KEY_PAD), KeyAction::kZoomOut},
      {"Ctrl+0", Key(VK_0, EVENTFLAG_CONTROL_DOWN), KeyAction::kZoomReset},
      {"Ctrl+keypad 0", Key(VK_NUMPAD0, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_KEY_PAD), KeyAction::kZoomReset},
      {"= alone", Key(VK_OEM_PLUS, 0), KeyAction::kNone},
      {"Ctrl+Alt+=", Key(VK_OEM_PLUS, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN), KeyAction::kNone},
      {"Ctrl+AltGr+0", Key(VK_0, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALTGR_DOWN), KeyAction::kNone},
      {"Ctrl+- held down", Key(VK_OEM_MINUS, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_REPEAT), KeyAction::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyKey(c.event), c.expected) << c.what;
}

TEST_F(PageUiTest, KeysAreActedOnAndStillReachThePage) {
  CefRefPtr<CefKeyboardHandler> keys = handler->GetKeyboardHandler();
  EXPECT_FALSE(keys->OnPreKeyEvent(main, Key(VK_F5, EVENTFLAG_SHIFT_DOWN)));
  EXPECT_EQ(main->reloads, 1);
  EXPECT_FALSE(keys->OnPreKeyEvent(main, Key(VK_F12, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN)));
  EXPECT_EQ(main->host()->devtools_clients.size(), 1u);
  EXPECT_FALSE(keys->OnPreKeyEvent(main, Key(VK_F12, 0)));
  EXPECT_EQ(main->reloads, 1);
  EXPECT_EQ(main->host()->devtools_clients.size(), 1u);
}

TEST_F(PageUiTest, DevToolsOncePerBrowserWhileTheirWindowExists) {
  auto& requests = main->host()->devtools_clients;
  handler->ShowDevTools(main);
  ASSERT_EQ(requests.size(), 1u);
  // No window yet (it may never come): the next press asks again.
  handler->ShowDevTools(main);
  ASSERT_EQ(requests.size(), 2u);

  CefRefPtr<FakeBrowser> tools = new FakeBrowser(-1, true, "");
  CefRefPtr<CefLifeSpanHandler> tools_life = requests.back()->GetLifeSpanHandler();
  tools_life->OnAfterCreated(tools);
  EXPECT_EQ(handler->BrowserCount(), 2);
  EXPECT_EQ(handler->PopupBrowsers().size(), 1u);
  handler->ShowDevTools(main);
  EXPECT_EQ(requests.size(), 2u) << "open tools are not asked for again";

  // Another browser has tools of its own.
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(8, true);
  handler->OnAfterCreated(popup);
  handler->ShowDevTools(popup);
  EXPECT_EQ(popup->host()->devtools_clients.size(), 1u);
  popup->host()->devtools_clients.clear();

  EXPECT_FALSE(tools_life->DoClose(tools));
  tools_life->OnBeforeClose(tools);
  EXPECT_EQ(handler->BrowserCount(), 2);
  EXPECT_EQ(handler->PopupBrowsers().size(), 1u);
  handler->ShowDevTools(main);
  EXPECT_EQ(requests.size(), 3u) << "closed tools open again";
  EXPECT_EQ(loop_ends, 0);
}

TEST_F(PageUiTest, ToolsKeepTheProgramUntilTheyClose) {
  handler->ShowDevTools(main);
  CefRefPtr<CefLifeSpanHandler> tools_life = main->host()->devtools_clients.back()->GetLifeSpanHandler();
  CefRefPtr<FakeBrowser> tools = new FakeBrowser(-1, true, "");
  tools_life->OnAfterCreated(tools);
  handler->OnBeforeClose(main);
  EXPECT_EQ(loop_ends, 0);
  tools_life->OnBeforeClose(tools);
  EXPECT_EQ(loop_ends, 1);
}

// What a page hears back from its script dialogs.
struct DialogCallback : CefJSDialogCallback {
  void Continue(bool success, const CefString& input) override {
    heard.push_back(success);
    EXPECT_EQ(input, "");
  }
  std::vector<bool> heard;
};

TEST_F(PageUiTest, ScriptDialogsAsBoxesOwnedByTheMainWindowThePageWaitingForTheAnswer) {
  struct Case {
    const char* what;
    cef_jsdialog_type_t type;
    int button;
    std::string text, caption;
    unsigned flags;
    std::vector<bool> heard;  // what the callback heard once the box closed
  } cases[] = {
      {"alert", JSDIALOGTYPE_ALERT, IDOK, "保存成功\n第二行", "提示", MB_ICONINFORMATION, {true}},
      {"confirm OK", JSDIALOGTYPE_CONFIRM, IDOK, "保存成功\n第二行", "提示", MB_OKCANCEL | MB_ICONQUESTION, {true}},
      {"confirm cancelled", JSDIALOGTYPE_CONFIRM, IDCANCEL, "保存成功\n第二行", "提示",
       MB_OKCANCEL | MB_ICONQUESTION, {false}},
      {"prompt", JSDIALOGTYPE_PROMPT, IDOK, "输入框，不支持...", "输入框", MB_ICONINFORMATION, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Platform::Get().Reset();
    handler->GetJSDialogHandler()->OnResetDialogState(main);  // a page of its own: no dialogs in a row
    CefRefPtr<DialogCallback> callback = new DialogCallback;
    bool suppress = true;
    EXPECT_TRUE(handler->GetJSDialogHandler()->OnJSDialog(main, "http://shop.example:8080/", c.type,
                                                          "保存成功\n第二行", "默认", callback, suppress));
    EXPECT_FALSE(suppress);
    EXPECT_TRUE(callback->heard.empty()) << "the page goes on only once the box is answered";
    ASSERT_EQ(fake::Platform::Get().OpenPageBoxes().size(), 1u);
    const fake::ShownPageBox box = *fake::Platform::Get().OpenPageBoxes()[0];
    EXPECT_EQ(box.box.owner, kMainHwnd);
    EXPECT_EQ(box.box.text, c.text);
    EXPECT_EQ(box.box.caption, c.caption);
    EXPECT_EQ(box.box.flags, c.flags);
    EXPECT_EQ(box.box.check_label, "");
    fake::Platform::Get().AnswerPageBox(box.id, c.button);
    EXPECT_EQ(callback->heard, c.heard);
  }
}

// Dialogs in a row (each opened soon after the one before closed) get the
// offer to stop the page's dialogs from the fourth on. A stopped page's
// dialogs are answered at once, until the page is gone; other pages are not
// concerned.
TEST_F(PageUiTest, PageOpeningDialogAfterDialogIsOfferedToStopThemUntilItsDocumentGoes) {
  using Clock = JSDialogHandler::Clock;
  Clock::time_point now{};
  CefRefPtr<JSDialogHandler> dialogs = new JSDialogHandler(*handler, [&] { return now; });
  fake::Platform& platform = fake::Platform::Get();
  platform.Reset();
  struct Opened {
    bool handled, suppressed;
    CefRefPtr<DialogCallback> callback = new DialogCallback;
  };
  auto open = [&](CefRefPtr<CefBrowser> browser, cef_jsdialog_type_t type) {
    Opened o;
    o.suppressed = false;
    o.handled = dialogs->OnJSDialog(browser, "", type, "又一个", "", o.callback, o.suppressed);
    return o;
  };
  auto open_box = [&]() -> const fake::ShownPageBox* {
    auto open = platform.OpenPageBoxes();
    return open.size() == 1 ? open[0] : nullptr;
  };

  const int kSoonMs = std::chrono::duration_cast<std::chrono::milliseconds>(JSDialogHandler::kSoon).count();
  struct Step {
    int after_ms;  // after the previous box closed
    bool offer;
  } steps[] = {{0, false},           {1000, false}, {kSoonMs, false}, {500, true}, {0, true},
               {kSoonMs + 1, false}, {0, false},    {0, false},       {0, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "after " << step.after_ms << " ms");
    now += std::chrono::milliseconds(step.after_ms);
    Opened o = open(main, JSDIALOGTYPE_ALERT);
    const fake::ShownPageBox* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(!box->box.check_label.empty(), step.offer);
    now += std::chrono::seconds(20);  // however long the user reads: the row counts from the close
    platform.AnswerPageBox(box->id, IDOK);
  }
  // Stopped with the check box.
  Opened last = open(main, JSDIALOGTYPE_CONFIRM);
  ASSERT_NE(open_box(), nullptr);
  platform.AnswerPageBox(open_box()->id, IDOK, true);
  EXPECT_EQ(last.callback->heard, std::vector<bool>{true});

  const size_t shown = platform.page_boxes.size();
  for (cef_jsdialog_type_t type : {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT}) {
    SCOPED_TRACE(type);
    Opened o = open(main, type);
    if (type == JSDIALOGTYPE_CONFIRM) {
      EXPECT_TRUE(o.handled);
      EXPECT_EQ(o.callback->heard, std::vector<bool>{false});
    } else {
      EXPECT_FALSE(o.handled);
      EXPECT_TRUE(o.suppressed) << "the engine gives the empty answer";
    }
  }
  EXPECT_EQ(platform.page_boxes.size(), shown) << "a stopped page shows no box";

  // A popup's dialogs are its own.
  CefRefPtr<FakeBrowser> popup = new FakeBrowser(8, true);
  Opened from_popup = open(popup, JSDIALOGTYPE_ALERT);
  ASSERT_NE(open_box(), nullptr);
  EXPECT_EQ(open_box()->box.check_label, "");
  // Reset while its box is open: the box goes and the page is answered.
  dialogs->OnResetDialogState(popup);
  EXPECT_TRUE(platform.OpenPageBoxes().empty());
  EXPECT_TRUE(platform.page_boxes.back().ended);
  EXPECT_EQ(from_popup.callback->heard, std::vector<bool>{false});

  // The main frame's next document starts afresh.
  dialogs->OnResetDialogState(main);
  Opened again = open(main, JSDIALOGTYPE_ALERT);
  EXPECT_TRUE(again.handled);
  ASSERT_NE(open_box(), nullptr);
  EXPECT_EQ(open_box()->box.check_label, "");
  platform.AnswerPageBox(open_box()->id, IDOK);
}

// A hung page is asked about after the wait, in a box owned by the main
// window; "wait" asks again after three times as long, "reload" reloads. The
// box, and a question on its way, go once the page answers again.
TEST_F(PageUiTest, HungPageAskedToWaitOrReloadUntilItAnswersAgain) {
  fake::Platform& platform = fake::Platform::Get();
  platform.Reset();
  auto hung = std::make_shared<HungPages>(*handler, 1000);
  auto run_timer = [&](unsigned expected_ms) {
    ASSERT_EQ(platform.delayed_tasks.size(), 1u);
    EXPECT_EQ(platform.delayed_tasks[0].first, expected_ms);
    std::function<void()> task = std::move(platform.delayed_tasks[0].second);
    platform.delayed_tasks.clear();
    task();
  };
  hung->Unresponsive(main);
  hung->Unresponsive(main);  // told again while hung: one question
  run_timer(1000);
  ASSERT_EQ(platform.OpenPageBoxes().size(), 1u);
  const platform::PageBox box = platform.OpenPageBoxes()[0]->box;
  EXPECT_EQ(box.owner, kMainHwnd);
  EXPECT_EQ(box.caption, "页面无响应");
  EXPECT_EQ(box.ok_label, "重新加载(_R)");
  EXPECT_EQ(box.cancel_label, "等待(_W)");
  EXPECT_EQ(box.default_button, IDCANCEL);
  platform.AnswerPageBox(platform.OpenPageBoxes()[0]->id, IDCANCEL);
  EXPECT_TRUE(platform.OpenPageBoxes().empty());
  run_timer(3000);
  ASSERT_EQ(platform.OpenPageBoxes().size(), 1u);
  platform.AnswerPageBox(platform.OpenPageBoxes()[0]->id, IDOK);
  EXPECT_EQ(main->reloads, 1);
  EXPECT_TRUE(platform.delayed_tasks.empty());

  hung->Unresponsive(main);
  run_timer(1000);
  hung->Responsive(main->GetIdentifier());
  EXPECT_TRUE(platform.OpenPageBoxes().empty());
  EXPECT_TRUE(platform.page_boxes.back().ended);
  hung->Unresponsive(main);
  hung->Responsive(main->GetIdentifier());
  run_timer(1000);
  EXPECT_TRUE(platform.OpenPageBoxes().empty());
  EXPECT_EQ(main->reloads, 1);
}

TEST(SameOrigin, SchemeHostAndPortOfTheStartAddress) {
  const std::string start = "http://Shop.Example:8080/client?shop=7?version=2.2.1";
  struct Case {
    std::string url;
    bool same;
  } cases[] = {
      {"http://shop.example:8080/other/page#x", true},
      {"HTTP://SHOP.EXAMPLE:8080/", true},
      {"http://user:pw@shop.example:8080/", true},
      {"http://shop.example:8081/client", false},
      {"http://shop.example/client", false},
      {"https://shop.example:8080/client", false},
      {"http://shop.example.evil:8080/", false},
      {"http://evil.example:8080/shop.example:8080/", false},
      {"http://shop.example:8080@evil.example:8080/", false},
      {"http://shop.example@evil.example:8080/", false},
      {"http://evil.example\\@shop.example:8080/", false},
      {"http://shop.example%2eevil:8080/", false},
      {"file:///client", false},
      {"about:blank", false},
      {"", false},
      {"not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSameOrigin(c.url, start), c.same) << c.url;

  // Hosts compare in their ASCII form; a port left out is the scheme's own.
  EXPECT_TRUE(IsSameOrigin("http://xn--fsqu00a.xn--0zwm56d/a", "http://例子.测试/client"));
  EXPECT_TRUE(IsSameOrigin("http://例子.测试:80/a", "http://xn--fsqu00a.xn--0zwm56d/client"));
  EXPECT_FALSE(IsSameOrigin("http://xn--fsqu00b.xn--0zwm56d/a", "http://例子.测试/client"));
  EXPECT_TRUE(IsSameOrigin("https://shop.example/a", "https://shop.example:443/"));
  EXPECT_FALSE(IsSameOrigin("https://shop.example:80/a", "https://shop.example/"));
}

TEST_F(PageUiTest, LocationRequestsAnsweredAtOnceByOrigin) {
  struct Callback : CefGeolocationCallback {
    void Continue(bool allow) override { heard.push_back(allow); }
    std::vector<bool> heard;
  };
  for (auto [url, allow] : {std::pair{"http://shop.example:8080/orders", true},
                            std::pair{"http://other.example:8080/orders", false}}) {
    CefRefPtr<Callback> callback = new Callback;
    handler->GetGeolocationHandler()->OnRequestGeolocationPermission(main, url, 1, callback);
    EXPECT_EQ(callback->heard, std::vector<bool>{allow}) << url;
  }
  EXPECT_TRUE(fake::Platform::Get().boxes.empty()) << "the user is not asked";
}

TEST_F(PageUiTest, NoContextMenuLinksRefusedPopupsOnlyWithAWindow) {
  struct Menu : CefMenuModel {
    bool Clear() override {
      items = 0;
      return true;
    }
    int items = 5;
  };
  CefRefPtr<Menu> menu = new Menu;
  handler->GetContextMenuHandler()->OnBeforeContextMenu(main, main->GetMainFrame(), menu);
  EXPECT_EQ(menu->items, 0);

  struct Drag : CefDragData {
    explicit Drag(bool link) : link(link) {}
    bool IsLink() override { return link; }
    bool link;
  };
  EXPECT_TRUE(handler->GetDragHandler()->OnDragEnter(main, new Drag(true)));
  EXPECT_FALSE(handler->GetDragHandler()->OnDragEnter(main, new Drag(false)));

  EXPECT_FALSE(handler->OnBeforePopup(main, main->GetMainFrame(), "http://shop.example:8080/p", "p", true));
  main->host()->windowless = true;
  EXPECT_TRUE(handler->OnBeforePopup(main, main->GetMainFrame(), "http://shop.example:8080/p", "p", true));
}

}  // namespace
