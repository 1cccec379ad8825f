// Dialogs from templates on a real display: sizes follow the dialog font,
// controls keep their rectangles.
#include <gtest/gtest.h>
#include <gtk/gtk.h>


#include "platform/dialog.h"
#include "platform/gtk/widget_handles.h"
#include "platform/window.h"
#include "tests/support/wait.h"

namespace {

using test_support::WaitUntil;

// A dialog shaped like the upgrade progress dialog, in a given font.
platform::DialogTemplate ProgressLike(const char* family, int points) {
  platform::DialogTemplate t;
  t.width = 293;
  t.height = 95;
  t.role = "test-dialog";
  t.font_name = family;
  t.font_points = points;
  t.controls = {
      {platform::DialogControl::kDefPushButton, IDCANCEL, "取消升级", 235, 74, 55, 14},
      {platform::DialogControl::kProgressBar, 1000, "", 18, 24, 258, 13},
  };
  return t;
}

struct Shown {
  GtkWidget* dialog;
  GtkAllocation button, bar;
  int width, height;
};

Shown Show(const platform::DialogTemplate& t) {
  HWND hwnd = platform::CreateDialogFromTemplate(t, nullptr, nullptr);
  Shown s{platform::gtk::WidgetOf(hwnd), {}, {}, 0, 0};
  gtk_widget_show(s.dialog);
  GtkWidget* button = platform::gtk::WidgetOf(platform::GetDlgItem(hwnd, IDCANCEL));
  GtkWidget* bar = platform::gtk::WidgetOf(platform::GetDlgItem(hwnd, 1000));
  WaitUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_allocated_height(bar) > 1; });
  gtk_widget_get_allocation(button, &s.button);
  gtk_widget_get_allocation(bar, &s.bar);
  gtk_window_get_size(GTK_WINDOW(s.dialog), &s.width, &s.height);
  return s;
}

TEST(DialogFromTemplate, SizesFollowTheFontAndControlsKeepTheirRectangles) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  Shown small = Show(ProgressLike("DejaVu Sans", 8));
  Shown large = Show(ProgressLike("DejaVu Sans", 16));
  Shown narrow = Show(ProgressLike("DejaVu Sans Mono", 8));
  EXPECT_STREQ(gtk_window_get_role(GTK_WINDOW(small.dialog)), "test-dialog");
  // Dialog units come from the measured font: twice the points, about twice
  // the pixels; a font with narrower letters, a narrower dialog.
  EXPECT_NEAR(double(large.width) / small.width, 2.0, 0.35);
  EXPECT_NEAR(double(large.height) / small.height, 2.0, 0.35);
  EXPECT_LT(narrow.width, small.width);
  for (const Shown& s : {small, large, narrow}) {
    // Units per pixel, as the dialog was laid out: 293 × 95 units.
    const double x = s.width / 293.0, y = s.height / 95.0;
    // The button is as high as its 14 units, not the theme's minimum, and
    // stays inside the dialog; the bar is as thick as its 13 units.
    EXPECT_NEAR(s.button.height, 14 * y, 2.0);
    EXPECT_LE(s.button.x + s.button.width, s.width);
    EXPECT_LE(s.button.y + s.button.height, s.height);
    EXPECT_NEAR(s.button.y, 74 * y, 2.0);
    EXPECT_NEAR(s.bar.width, 258 * x, 2.0);
    EXPECT_NEAR(s.bar.height, 13 * y, 2.0);
  }
  for (const Shown& s : {small, large, narrow}) gtk_widget_destroy(s.dialog);
}

}  // namespace
