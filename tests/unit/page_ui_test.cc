// The page's user interface on fakes: script dialogs, keys, developer tools,
// context menu, drags, location requests and popups.
#include <gtest/gtest.h>

#include "browser/client_browser_handler.h"
#include "browser/geolocation_handler.h"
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

TEST_F(PageUiTest, ScriptDialogsAsMessageBoxesOwnedByTheMainWindow) {
  struct Case {
    const char* what;
    cef_jsdialog_type_t type;
    int answer;
    std::string text, caption;
    unsigned flags;
    bool handled, suppressed;
    std::vector<bool> continued;  // what the callback heard
  } cases[] = {
      {"alert", JSDIALOGTYPE_ALERT, IDOK, "保存成功\n第二行", "提示", MB_ICONINFORMATION, false, true, {}},
      {"confirm OK", JSDIALOGTYPE_CONFIRM, IDOK, "保存成功\n第二行", "提示", MB_OKCANCEL | MB_ICONQUESTION, true,
       false, {true}},
      {"confirm cancelled", JSDIALOGTYPE_CONFIRM, IDCANCEL, "保存成功\n第二行", "提示",
       MB_OKCANCEL | MB_ICONQUESTION, true, false, {false}},
      {"prompt", JSDIALOGTYPE_PROMPT, IDOK, "输入框，不支持...", "输入框", MB_ICONINFORMATION, false, true, {}},
  };
  struct Callback : CefJSDialogCallback {
    void Continue(bool success, const CefString& input) override {
      heard.push_back(success);
      EXPECT_EQ(input, "");
    }
    std::vector<bool> heard;
  };
  for (const Case& c : cases) {
    fake::Platform::Get().Reset();
    fake::Platform::Get().box_answer = [&](const fake::ShownBox&) { return c.answer; };
    CefRefPtr<Callback> callback = new Callback;
    bool suppress = !c.suppressed;
    bool handled = handler->GetJSDialogHandler()->OnJSDialog(main, "http://shop.example:8080/", c.type,
                                                             "保存成功\n第二行", "默认", callback, suppress);
    EXPECT_EQ(handled, c.handled) << c.what;
    EXPECT_EQ(suppress, c.suppressed) << c.what;
    EXPECT_EQ(callback->heard, c.continued) << c.what;
    ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u) << c.what;
    const fake::ShownBox& box = fake::Platform::Get().boxes[0];
    EXPECT_EQ(box.owner, kMainHwnd) << c.what;
    EXPECT_EQ(box.text, c.text) << c.what;
    EXPECT_EQ(box.caption, c.caption) << c.what;
    EXPECT_EQ(box.flags, c.flags) << c.what;
  }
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

  EXPECT_FALSE(handler->OnBeforePopup(main, main->GetMainFrame(), "http://shop.example:8080/p", "p"));
  main->host()->windowless = true;
  EXPECT_TRUE(handler->OnBeforePopup(main, main->GetMainFrame(), "http://shop.example:8080/p", "p"));
}

}  // namespace
