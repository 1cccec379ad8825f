// The GTK window backend's message queue, handles and cross-process posts on
// a real display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/embedding.h"
#include "platform/gtk/widget_handles.h"
#include "platform/window.h"
#include "tests/support/wait.h"

namespace {

using test_support::WaitUntil;

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
};
std::vector<Received> g_received;
std::atomic<size_t> g_received_count{0};  // waited for by other threads

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_USER || message == WM_COMMAND || message == WM_CLOSE) {
    g_received.push_back({hwnd, message, wparam});
    ++g_received_count;
    g_received_count.notify_all();
  }
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

// Runs the loop until everything posted so far has been delivered: the
// queue is drained in order, so a marker posted last arrives last.
void DrainQueue(HWND marker_window) {
  constexpr UINT kMarker = WM_USER + 999;
  ASSERT_TRUE(platform::PostMessage(marker_window, kMarker, 0, 0));
  ASSERT_TRUE(WaitUntil([&] {
    for (const Received& r : g_received)
      if (r.message == kMarker) return true;
    return false;
  }));
}

class WindowQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override {
    g_received.clear();
    g_received_count = 0;
    marker = platform::CreateMessageWindow({"QVMARKER", RecordingProc, {}});
    ASSERT_NE(marker, nullptr);
  }
  void TearDown() override {
    for (HWND hwnd : windows) platform::DestroyWindow(hwnd);
    platform::DestroyWindow(marker);
    // What the destruction set off is handled before the next test.
    WaitUntil([] { return !g_main_context_pending(nullptr); });
  }

  HWND TopLevel(const std::string& title) {
    HWND hwnd = platform::CreateTopLevelWindow({"QVTEST", RecordingProc, {}}, title, {0, 0, 200, 100});
    if (hwnd) windows.push_back(hwnd);
    return hwnd;
  }

  // A widget of another layer in the window's client area, as a browser view is.
  HWND EmbeddedChild(HWND parent) {
    return platform::EmbedNativeChild(parent, gtk_entry_new(), {0, 0, 200, 20});
  }

  HWND marker = nullptr;
  std::vector<HWND> windows;
};

// The main window posts focus to the browser view; the view may be gone by
// the time the queue drains.
TEST_F(WindowQueueTest, PostToAChildDestroyedBeforeTheQueueDrainsIsDropped) {
  HWND top = TopLevel("parent");
  ASSERT_NE(top, nullptr);
  platform::ShowWindow(top, SW_SHOW);
  HWND child = EmbeddedChild(top);
  ASSERT_NE(child, nullptr);
  platform::ShowWindow(child, SW_SHOW);
  ASSERT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(platform::gtk::WidgetOf(child)); }));
  ASSERT_TRUE(platform::PostMessage(child, WM_SETFOCUS, 0, 0));
  ASSERT_TRUE(platform::DestroyWindow(child));
  // New children, as many as it takes for memory to be reused: none of them
  // may take the focus that was meant for the old one.
  std::vector<GtkWidget*> later;
  for (int i = 0; i < 8; ++i) {
    later.push_back(gtk_entry_new());
    HWND hwnd = platform::EmbedNativeChild(top, later.back(), {0, 0, 200, 20});
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(hwnd, child);
    platform::ShowWindow(hwnd, SW_SHOW);
  }
  DrainQueue(marker);
  for (GtkWidget* widget : later) EXPECT_FALSE(gtk_widget_is_focus(widget));
}

TEST_F(WindowQueueTest, PostToADestroyedWindowNeverReachesALaterOne) {
  HWND first = TopLevel("first");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(platform::PostMessage(first, WM_USER + 1, 7, 0));
  ASSERT_TRUE(platform::DestroyWindow(first));
  windows.clear();
  // New windows of the same kind, as many as it takes for memory to be reused.
  for (int i = 0; i < 8; ++i) ASSERT_NE(TopLevel("later " + std::to_string(i)), nullptr);
  DrainQueue(marker);
  for (const Received& r : g_received) EXPECT_NE(r.message, WM_USER + 1u) << "reached a window made after the post";
}

TEST_F(WindowQueueTest, CallsOnAHandleWhoseWidgetIsGoneAreRefused) {
  HWND top = TopLevel("gone");
  ASSERT_NE(top, nullptr);
  HWND child = EmbeddedChild(top);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(platform::DestroyWindow(top));  // takes the child along
  windows.clear();
  for (HWND hwnd : {top, child}) {
    EXPECT_FALSE(platform::IsWindow(hwnd));
    EXPECT_FALSE(platform::IsWindowVisible(hwnd));
    EXPECT_FALSE(platform::ShowWindow(hwnd, SW_SHOW));
    EXPECT_FALSE(platform::SetWindowPos(hwnd, 1, 2, 3, 4));
    EXPECT_FALSE(platform::MoveWindowTopmost(hwnd, 1, 2));
    EXPECT_FALSE(platform::IsIconic(hwnd));
    EXPECT_FALSE(platform::IsZoomed(hwnd));
    EXPECT_EQ(platform::GetWindowText(hwnd), "");
    EXPECT_EQ(platform::GetClientRect(hwnd), (RECT{}));
    EXPECT_EQ(platform::GetWindowRect(hwnd), (RECT{}));
    EXPECT_EQ(platform::SendMessage(hwnd, WM_USER + 2, 0, 0), 0);
    platform::UpdateWindow(hwnd);
    EXPECT_FALSE(platform::DestroyWindow(hwnd));
  }
  DrainQueue(marker);
}

TEST_F(WindowQueueTest, PostsFromAnotherThreadArriveInOrder) {
  HWND top = TopLevel("target");
  ASSERT_NE(top, nullptr);
  constexpr int kPosts = 2000;
  std::atomic<bool> all_posted{false};
  std::thread poster([&] {
    platform::PostMessage(top, WM_USER + 3, 0, 0);
    // The rest goes in while the UI thread is draining the queue.
    g_received_count.wait(0);
    for (int i = 1; i < kPosts; ++i) platform::PostMessage(top, WM_USER + 3, static_cast<WPARAM>(i), 0);
    all_posted = true;
  });
  const bool arrived = WaitUntil([&] { return all_posted && g_received.size() >= size_t(kPosts); });
  if (!arrived) {  // lets the poster go on should the first post never arrive
    ++g_received_count;
    g_received_count.notify_all();
  }
  poster.join();
  ASSERT_TRUE(arrived) << g_received.size() << " of " << kPosts << " arrived";
  ASSERT_EQ(g_received.size(), size_t(kPosts));
  for (int i = 0; i < kPosts; ++i) {
    EXPECT_EQ(g_received[i].hwnd, top);
    ASSERT_EQ(g_received[i].wparam, static_cast<WPARAM>(i));
  }
}

// Web processes post to the program's windows by title; each window takes
// from them only what its owner allowed.
TEST_F(WindowQueueTest, PostsFromOtherProcessesOnlyWhenTheWindowAllowsThem) {
  HWND top = TopLevel("main");
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(platform::AllowCrossProcessMessage(top, WM_USER + 5));
  EXPECT_FALSE(platform::AllowCrossProcessMessage(nullptr, WM_USER + 5));
  EXPECT_TRUE(platform::PostFromOtherProcess("main", WM_USER + 5, 1, 0));
  for (UINT refused : {WM_CLOSE, WM_COMMAND, WM_USER + 6})
    EXPECT_FALSE(platform::PostFromOtherProcess("main", refused, 2, 0)) << refused;
  EXPECT_FALSE(platform::PostFromOtherProcess("no such window", WM_USER + 5, 3, 0));
  // The process's own posts are not filtered.
  EXPECT_TRUE(platform::PostMessage(top, WM_USER + 6, 4, 0));
  DrainQueue(marker);
  ASSERT_TRUE(platform::IsWindow(top));  // no WM_CLOSE arrived
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Received& r : g_received)
    if (r.hwnd == top) got.emplace_back(r.message, r.wparam);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 5, 1}, {WM_USER + 6, 4}}));
}

}  // namespace
