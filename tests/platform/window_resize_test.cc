// A child placed in a window's client area follows the window when its
// procedure answers WM_SIZE by placing it again, as the main window does
// with the browser: also when the window gets smaller.
#include <gtest/gtest.h>
#include <gtk/gtk.h>


#include "platform/embedding.h"
#include "platform/window.h"
#include "tests/support/wait.h"

namespace {

using test_support::WaitUntil;

HWND g_child = nullptr;

LRESULT FollowingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE && g_child) {
    RECT client = platform::GetClientRect(hwnd);
    platform::SetWindowPos(g_child, 0, 0, client.width(), client.height());
  }
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

TEST(WindowResize, ChildFollowsTheClientAreaBothWays) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  HWND top = platform::CreateTopLevelWindow({"RESIZE-TEST", FollowingProc, {}}, "resize", {0, 0, 600, 400});
  GtkWidget* child = gtk_drawing_area_new();
  g_child = platform::EmbedNativeChild(top, child, {0, 0, 600, 400});
  ASSERT_NE(g_child, nullptr);
  gtk_widget_show(child);
  platform::ShowWindow(top, SW_SHOW);
  auto child_is = [&](int width, int height) {
    return WaitUntil([&] {
      return gtk_widget_get_allocated_width(child) == width && gtk_widget_get_allocated_height(child) == height;
    });
  };
  ASSERT_TRUE(child_is(600, 400));
  // Without a window manager the sizes are taken as asked.
  for (auto [w, h] : {std::pair{800, 500}, std::pair{300, 200}, std::pair{350, 260}}) {
    platform::SetWindowPos(top, 0, 0, w, h);
    EXPECT_TRUE(child_is(w, h)) << w << "x" << h << ": child is " << gtk_widget_get_allocated_width(child) << "x"
                                << gtk_widget_get_allocated_height(child);
  }
  g_child = nullptr;
  platform::DestroyWindow(top);
}

}  // namespace
