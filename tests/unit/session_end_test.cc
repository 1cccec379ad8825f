/*
 * Checks how the program reacts to requests from the system to end, first as a bare timing policy
 * and then on a fake platform and engine. The policy is fed made-up times. The second test opens
 * the main window with a popup, raises two signals through the handler that HandleSessionEnd
 * installs, and follows the first one through the posted close message to the browsers. The
 * window, the command line and the fakes are shared by the process, so they are reset around the
 * test.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "resources/resource.h"
#include "resources/strings.h"
#include "shell/main_window.h"
#include "shell/session_end.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/unit/client_main_window.h"

namespace {

TEST(EndRequestPolicy, SecondRequestWithinFiveSecondsEndsAtOnce) {
  const EndRequestPolicy::Clock::time_point t0{};
  struct Step {
    // Time is counted from the previous request, not from the first: 10999 comes 4999 ms after
    // 6000 and ends at once, while 6000 comes six seconds after 0 and does not.
    int at_ms;
    bool at_once;
  } steps[] = {{0, false}, {6000, false}, {10999, true}, {30000, false}, {34000, true}};
  // One policy serves all steps, because it has to remember the request before.
  EndRequestPolicy policy;
  for (const Step& s : steps)
    EXPECT_EQ(policy.EndsAtOnce(t0 + std::chrono::milliseconds(s.at_ms)), s.at_once) << s.at_ms;
}

// The first request closes like the close box (main window, and the popups
// that would keep the program running); a second one right after ends it.
TEST(SessionEnd, RequestClosesEveryBrowserWindowThenEndsAtOnce) {
  fake::Platform::Get().Reset();
  fake::Engine::Get().Reset();
  ResetMainWindowForTest();
  HWND hwnd = OpenClientMainWindow({"quorvel-client"});
  ASSERT_NE(hwnd, nullptr);
  CefRefPtr<fake::FakeBrowser> main = new fake::FakeBrowser(1, false);
  CefRefPtr<fake::FakeBrowser> popup = new fake::FakeBrowser(2, true);
  MainBrowserHandler()->OnAfterCreated(main);
  MainBrowserHandler()->OnAfterCreated(popup);
  HandleSessionEnd();
  ASSERT_TRUE(fake::Platform::Get().end_request_handler);
  // Drops what was posted during the set-up, so that the single message expected below belongs to
  // the signal.
  fake::Platform::Get().TakePosted();

  fake::Platform::Get().end_request_handler(SIGTERM);
  std::vector<fake::PostedMessage> posted = fake::Platform::Get().TakePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].hwnd, hwnd);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_CLOSE));
  // The fake only records a posted message, so the test delivers it by hand to run the window's
  // close handling.
  platform::SendMessage(hwnd, posted[0].message, posted[0].wparam, posted[0].lparam);
  EXPECT_EQ(main->host()->close_requests, std::vector<bool>{false}) << "the page's unload runs first";
  EXPECT_EQ(popup->host()->close_requests, std::vector<bool>{false}) << "the main window takes its popups along";
  EXPECT_TRUE(fake::Platform::Get().ended_by_signal.empty());

  // Follows the first signal within moments, well inside the five seconds. The program ends by
  // this second signal, so SIGINT is recorded and not SIGTERM.
  fake::Platform::Get().end_request_handler(SIGINT);
  EXPECT_EQ(fake::Platform::Get().ended_by_signal, std::vector<int>{SIGINT});

  ResetMainWindowForTest();
  ResetGlobalCommandLine();
  fake::Platform::Get().Reset();
}

}  // namespace
