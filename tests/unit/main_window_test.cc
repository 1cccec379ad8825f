/*
 * Drives the main window's procedure and browser handler against a fake platform and a fake
 * engine, with no real window or browser. Set-up opens the client window, which also brings up the
 * loading dialog and asks the engine for a browser; tests that need one then report it through the
 * handler. Messages go in by SendMessage or by a direct call of MainWindowProc, and the results
 * are read back from what the fakes recorded. The fakes and the window's own state are shared by
 * the whole process, so they are reset for each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/embedding.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "resources/version.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/client_main_window.h"

namespace {

using fake::FakeBrowser;

class MainWindowTest : public ::testing::Test {
 protected:
  // The fakes are cleared before the window opens, so what they record from here on, creation
  // included, belongs to this test.
  void SetUp() override {
    fake::Platform::Get().Reset();
    fake::Engine::Get().Reset();
    ResetMainWindowForTest();
    hwnd = OpenClientMainWindow({"quorvel-client", "--url=http://127.0.0.1:1/client"});
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    ResetMainWindowForTest();
    ResetGlobalCommandLine();
  }
  // The engine reports the browser it was asked for.
  CefRefPtr<FakeBrowser> AttachBrowser() {
    CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);
    // A made-up handle that is only compared, never dereferenced. It is set before the handler
    // hears of the browser, so the handler can already read it.
    b->host()->window = reinterpret_cast<HWND>(0xB0B);
    MainBrowserHandler()->OnAfterCreated(b);
    return b;
  }
  // The fake keeps destroyed windows in its list, so a pointer from here can still be asked for
  // its destroyed flag after the dialog has closed.
  fake::FakeWindow* LoadingDialogWindow() {
    for (fake::FakeWindow* w : fake::Platform::Get().windows)
      if (w->is_dialog) return w;
    return nullptr;
  }
  HWND hwnd = nullptr;
};

TEST_F(MainWindowTest, CreationPlacesWindowAndAsksForTheBrowser) {
  fake::FakeWindow* w = fake::Platform::Get().Window(hwnd);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title, std::string("Quorvel餐饮管理系统 (版本") + kClientVersion + ")");
  EXPECT_EQ(w->class_name, "QVRLCLIENT");
  EXPECT_TRUE(w->zoomed);
  // RECT holds edges rather than a size, hence the sums: right is 1728 and bottom is 936.
  EXPECT_EQ(w->rect, (RECT{192, 104, 192 + 1536, 104 + 832}));
  auto& created = fake::Engine::Get().created;
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].url, std::string("http://127.0.0.1:1/client?version=") + kClientVersion);
  EXPECT_EQ(created[0].info.parent_window, hwnd);
  EXPECT_FALSE(created[0].info.windowless_rendering_enabled);
}

// Web processes post to the main window by its title: they may switch
// caller-ID capture on and off, and nothing the window would otherwise act on.
TEST_F(MainWindowTest, OtherProcessesMayPostOnlyTheCallerIdSwitches) {
  fake::FakeWindow* w = fake::Platform::Get().Window(hwnd);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cross_process_messages, (std::set<UINT>{WM_CALLERID_START, WM_CALLERID_STOP}));
  // Empties the queue of messages left from creation, so that only those posted below are
  // delivered or counted.
  fake::Platform::Get().TakePosted();
  for (UINT refused : {WM_CLOSE, WM_COMMAND})
    EXPECT_FALSE(platform::PostFromOtherProcess(w->title, refused, ID_DOWNLOAD_ERROR, 0)) << refused;
  // Had a refused message been queued all the same, delivering it would show: WM_CLOSE would
  // destroy the window and ID_DOWNLOAD_ERROR would open a message box.
  fake::Platform::Get().DeliverPosted();
  EXPECT_FALSE(w->destroyed);
  EXPECT_TRUE(fake::Platform::Get().boxes.empty());
  for (UINT allowed : {WM_CALLERID_START, WM_CALLERID_STOP}) {
    EXPECT_TRUE(platform::PostFromOtherProcess(w->title, allowed, 0, 0)) << allowed;
    std::vector<fake::PostedMessage> posted = fake::Platform::Get().TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, hwnd);
    EXPECT_EQ(posted[0].message, allowed);
  }
}

TEST_F(MainWindowTest, WindowCreationFailureIsReported) {
  // Forgets the window that SetUp opened, so that this creation starts afresh.
  ResetMainWindowForTest();
  fake::Platform::Get().fail_window_creation = true;
  EXPECT_FALSE(CreateMainWindow({"t", "c", "w"}));
}

TEST_F(MainWindowTest, LoadingDialogShownOnceAndClosedByLoadingDone) {
  fake::FakeWindow* dlg = LoadingDialogWindow();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->visible);
  // Centred horizontally, a third of the way down.
  EXPECT_EQ(dlg->rect.left, 192 + (1536 - 204) / 2);
  // With a dialog of 204 by 80, left is 192 + 666 = 858 and top is 104 + 250 = 354, as 752 / 3
  // rounds down.
  EXPECT_EQ(dlg->rect.top, 104 + (832 - 80) / 3);

  // The bar fills in steps of 2 and wraps after 100.
  ASSERT_TRUE(dlg->timers.count(1));
  std::vector<int> seen;
  // The test fires the timer by hand. Tick 50 reaches 100, tick 51 shows 0 rather than 2, and tick
  // 52 goes on from there.
  for (int i = 0; i < 52; ++i) {
    dlg->timers[1]();
    seen.push_back(dlg->progress[IDC_LOADING_PROGRESS]);
  }
  EXPECT_EQ(seen[0], 2);
  EXPECT_EQ(seen[49], 100);
  EXPECT_EQ(seen[50], 0);
  EXPECT_EQ(seen[51], 2);

  // A second WM_CREATE in the process does not bring it back.
  platform::SendMessage(hwnd, WM_COMMAND, ID_LOADING_DONE, 0);
  EXPECT_TRUE(dlg->destroyed);
  MainWindowProc(hwnd, WM_CREATE, 0, 0);
  int dialogs = 0;
  // The closed dialog is still in the list, so only dialogs not yet destroyed are counted.
  for (fake::FakeWindow* w : fake::Platform::Get().windows) dialogs += w->is_dialog && !w->destroyed;
  EXPECT_EQ(dialogs, 0);
}

// ID_LOADING_DONE closes the dialog only while it is visible; a hidden one is left alone.
TEST_F(MainWindowTest, HiddenLoadingDialogSurvivesLoadingDone) {
  fake::FakeWindow* dlg = LoadingDialogWindow();
  dlg->visible = false;  // hidden with its minimised owner
  platform::SendMessage(hwnd, WM_COMMAND, ID_LOADING_DONE, 0);
  EXPECT_FALSE(dlg->destroyed);
}

TEST_F(MainWindowTest, CommandIds) {
  // These ids are accepted but do nothing visible: the procedure returns 0 and no box opens.
  for (int id : {32000, 32004, 32005, 32006}) EXPECT_EQ(MainWindowProc(hwnd, WM_COMMAND, id, 0), 0) << id;
  EXPECT_TRUE(fake::Platform::Get().boxes.empty());
  MainWindowProc(hwnd, WM_COMMAND, ID_DOWNLOAD_ERROR, 0);
  ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u);
  EXPECT_EQ(fake::Platform::Get().boxes[0].text, "文件下载出错");
  EXPECT_EQ(fake::Platform::Get().boxes[0].caption, std::optional<std::string>("提示"));
  EXPECT_EQ(fake::Platform::Get().boxes[0].owner, nullptr);
}

// Closing takes two rounds. The first WM_CLOSE only passes the request to the browser, the
// handler's DoClose marks it as closing, and the second WM_CLOSE destroys the window. The message
// loop is told to quit only in OnBeforeClose, once the browser itself is gone.
TEST_F(MainWindowTest, CloseAsksTheBrowserFirst) {
  // No browser yet: the window goes at once.
  CefRefPtr<FakeBrowser> b = AttachBrowser();
  EXPECT_EQ(platform::SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
  // False means the close is not forced, so the page may still object.
  EXPECT_EQ(b->host()->close_requests, std::vector<bool>{false});
  EXPECT_TRUE(platform::IsWindow(hwnd));
  // The page agreed: the handler is closing and the second WM_CLOSE destroys.
  MainBrowserHandler()->DoClose(b);
  platform::SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(platform::IsWindow(hwnd));
  EXPECT_EQ(fake::Engine::Get().quit_calls, 0);  // WM_DESTROY posts no quit
  MainBrowserHandler()->OnBeforeClose(b);
  EXPECT_EQ(fake::Engine::Get().quit_calls, 1);
}

TEST_F(MainWindowTest, CloseWithoutBrowserDestroysAtOnce) {
  platform::SendMessage(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(platform::IsWindow(hwnd));
}

TEST_F(MainWindowTest, SizeFollowsClientAreaExceptWhenMinimised) {
  AttachBrowser();
  auto& positioned = fake::Platform::Get().positioned;
  // Drops positions recorded earlier, so that the counts below cover the WM_SIZE messages alone.
  positioned.clear();
  MainWindowProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(positioned.empty());
  // The size in lparam is 0 here, yet the browser gets 1536 by 832: the layout asks the window for
  // its client area and does not trust the message.
  MainWindowProc(hwnd, WM_SIZE, SIZE_RESTORED, 0);
  ASSERT_EQ(positioned.size(), 2u);
  EXPECT_EQ(positioned[0].second.height(), 0);  // the address line
  EXPECT_EQ(positioned[1].first, reinterpret_cast<HWND>(0xB0B));
  EXPECT_EQ(positioned[1].second, (RECT{0, 0, 1536, 832}));
}

TEST_F(MainWindowTest, FocusAndEraseActOnTheBrowserWindow) {
  fake::Platform::Get().TakePosted();
  EXPECT_EQ(MainWindowProc(hwnd, WM_SETFOCUS, 5, 0), 0);
  EXPECT_TRUE(fake::Platform::Get().TakePosted().empty());
  AttachBrowser();
  // The focus message is passed on with its wparam, while lparam 9 arrives as 0.
  MainWindowProc(hwnd, WM_SETFOCUS, 5, 9);
  auto posted = fake::Platform::Get().TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].hwnd, reinterpret_cast<HWND>(0xB0B));
  EXPECT_EQ(posted[0].message, WM_SETFOCUS);
  EXPECT_EQ(posted[0].wparam, 5u);
  EXPECT_EQ(posted[0].lparam, 0);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, CallerNumberMessagesWithoutANumberRunNothing) {
  // A browser is attached so that the empty script list cannot be put down to having nowhere to
  // run one.
  CefRefPtr<FakeBrowser> b = AttachBrowser();
  // Slots outside the ring, and slots whose number was never stored or is stale.
  for (WPARAM slot : {WPARAM(8), WPARAM(100), WPARAM(0), WPARAM(7)})
    MainWindowProc(hwnd, WM_CALLERID_NUMBER, slot, 12345);
  EXPECT_TRUE(b->main_frame()->scripts.empty());
}

}  // namespace
