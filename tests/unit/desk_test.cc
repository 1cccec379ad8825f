#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource.h"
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
  CefRefPtr<FakeBrowser> AttachBrowser() {
    CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);
    b->host()->window = reinterpret_cast<HWND>(0xB0B);
    MainBrowserHandler()->OnAfterCreated(b);
    return b;
  }
  void PageLoaded() { platform::SendMessage(hwnd, WM_COMMAND, ID_LOADING_DONE, 0); }
  HWND hwnd = nullptr;
};

TEST_F(DeskTest, LaterStartShowsTheWindowAndLoadsItsAddressIfItHasOne) {
  CefRefPtr<FakeBrowser> browser = AttachBrowser();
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
  PageLoaded();
  PageLoaded();
  EXPECT_EQ(browser->main_frame()->loaded_urls, Strings{"http://127.0.0.1:1/early"});
}

}  // namespace
