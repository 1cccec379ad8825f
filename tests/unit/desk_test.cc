/*
 * Tests how the open main window deals with later starts of the program and with permission
 * prompts, and checks the help text on its own. The fixture opens the real window on a fixed
 * address but attaches no browser, so each test chooses whether AttachBrowser comes before or
 * after the event it is about. Effects are read back from the fakes: windows brought to the front,
 * addresses loaded in the main frame and answers given to a prompt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "resources/switches.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "tests/fakes/fake_desk.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/client_main_window.h"

namespace {

using fake::FakeBrowser;
using Strings = std::vector<std::string>;

class DeskTest : public ::testing::Test {
 protected:
  // The fakes, the window and the later-start state are global, so they are reset before the
  // window opens; otherwise a test would start with what the last one left.
  void SetUp() override {
    fake::Platform::Get().Reset();
    fake::Engine::Get().Reset();
    fake::Desk::Reset();
    ResetMainWindowForTest();
    ResetLaterStartForTest();
    hwnd = OpenClientMainWindow({"quorvel-client", "--url=http://127.0.0.1:1/client"});
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    ResetMainWindowForTest();
    ResetLaterStartForTest();
    ResetGlobalCommandLine();
  }
  // Does what the engine does once it has made a browser. The window handle is set first, so it is
  // already there if the handler asks for it in OnAfterCreated.
  CefRefPtr<FakeBrowser> AttachBrowser() {
    CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);
    b->host()->window = reinterpret_cast<HWND>(0xB0B);
    MainBrowserHandler()->OnAfterCreated(b);
    return b;
  }
  // Sent rather than posted, so the command has been handled when this returns.
  void PageLoaded() { platform::SendMessage(hwnd, WM_COMMAND, ID_LOADING_DONE, 0); }
  HWND hwnd = nullptr;
};

TEST_F(DeskTest, LaterStartShowsTheWindowAndLoadsItsAddressIfItHasOne) {
  CefRefPtr<FakeBrowser> browser = AttachBrowser();
  // An empty address only raises the window, so two starts give two raises but one load.
  OnLaterStart("");
  OnLaterStart("http://127.0.0.1:1/other?version=2.2.1");
  EXPECT_EQ(fake::Desk::Get().brought_to_front, (std::vector<HWND>{hwnd, hwnd}));
  EXPECT_EQ(browser->main_frame()->loaded_urls, Strings{"http://127.0.0.1:1/other?version=2.2.1"});
}

// Handed over while the engine was still creating the browser: the address
// replaces the start page once that has loaded, once.
TEST_F(DeskTest, AnAddressHandedOverBeforeTheBrowserWaitsForTheFirstPage) {
  OnLaterStart("http://127.0.0.1:1/early");
  EXPECT_EQ(fake::Desk::Get().brought_to_front, (std::vector<HWND>{hwnd}));
  CefRefPtr<FakeBrowser> browser = AttachBrowser();
  EXPECT_TRUE(browser->main_frame()->loaded_urls.empty());
  // The second call must find nothing pending; a kept address would be loaded again after each
  // page.
  PageLoaded();
  PageLoaded();
  EXPECT_EQ(browser->main_frame()->loaded_urls, Strings{"http://127.0.0.1:1/early"});
}

// Keeps answers in order, so one answer can be told from two or none.
class RecordedAnswer : public CefPermissionPromptCallback {
 public:
  void Continue(cef_permission_request_result_t result) override { answers.push_back(result); }
  std::vector<cef_permission_request_result_t> answers;
};

// Notifications for the service's pages; the engine keeps refusing the rest.
TEST_F(DeskTest, NotificationsArePermittedToTheServiceAlone) {
  CefRefPtr<CefPermissionHandler> handler = MainBrowserHandler()->GetPermissionHandler();
  ASSERT_NE(handler, nullptr);
  // Scheme, host and port must match the start address, while the path is free: /other/page is
  // accepted, but localhost, https and an empty origin are denied. A prompt that asks for anything
  // besides notifications returns false, and its callback must then stay unused, because the
  // engine goes on to handle it.
  struct Case {
    const char* origin;
    uint32_t permissions;
    bool handled;
    cef_permission_request_result_t answer;
  } cases[] = {
      {"http://127.0.0.1:1/client?version=2.2.1", CEF_PERMISSION_TYPE_NOTIFICATIONS, true, CEF_PERMISSION_RESULT_ACCEPT},
      {"http://127.0.0.1:1/other/page", CEF_PERMISSION_TYPE_NOTIFICATIONS, true, CEF_PERMISSION_RESULT_ACCEPT},
      {"http://localhost:1/client", CEF_PERMISSION_TYPE_NOTIFICATIONS, true, CEF_PERMISSION_RESULT_DENY},
      {"https://127.0.0.1:1/client", CEF_PERMISSION_TYPE_NOTIFICATIONS, true, CEF_PERMISSION_RESULT_DENY},
      {"", CEF_PERMISSION_TYPE_NOTIFICATIONS, true, CEF_PERMISSION_RESULT_DENY},
      {"http://127.0.0.1:1/client", CEF_PERMISSION_TYPE_NOTIFICATIONS | 1u, false, {}},
  };
  for (const Case& c : cases) {
    CefRefPtr<RecordedAnswer> answer = new RecordedAnswer;
    EXPECT_EQ(handler->OnShowPermissionPrompt(nullptr, 1, c.origin, c.permissions, answer), c.handled) << c.origin;
    if (c.handled)
      EXPECT_EQ(answer->answers, std::vector<cef_permission_request_result_t>{c.answer}) << c.origin;
    else
      EXPECT_TRUE(answer->answers.empty()) << c.origin;
  }
}

// Every switch the program reads is on the help screen, which fits one.
TEST(HelpTest, NamesEverySwitchOnOneScreen) {
  const std::string help = HelpText();
  for (const char* name :
       {switches::kMultiThreadedMessageLoop, switches::kCachePath, switches::kOffScreenRenderingEnabled,
        switches::kTransparentPaintingEnabled, switches::kUrl, switches::kMouseCursorChangeDisabled,
        switches::kRemoteInspectorPort, switches::kHardwareAcceleration, switches::kKiosk, switches::kHelp})
    EXPECT_NE(help.find(std::string("--") + name), std::string::npos) << name;
  size_t lines = 0, widest = 0, start = 0;
  // Only lines ended by a newline are counted and measured, in bytes: "ab\nabcd\n" gives 2 lines
  // and a widest of 4.
  for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
    widest = std::max(widest, end - start);
  EXPECT_LE(lines, 24u);
  EXPECT_LE(widest, 80u);
  // Writable arrays, because argv holds plain char pointers and a string literal does not convert
  // to one.
  char program[] = "quorvel-client", url[] = "--url=x", help_switch[] = "--help", short_help[] = "-h";
  char* asks[] = {program, url, help_switch};
  char* asks_short[] = {program, short_help};
  char* does_not[] = {program, url};
  EXPECT_TRUE(AsksForHelp(3, asks));
  EXPECT_TRUE(AsksForHelp(2, asks_short));
  EXPECT_FALSE(AsksForHelp(2, does_not));
}

}  // namespace
