// Window state and placement, and monitor work areas, on GTK and GDK.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/widget_handles.h"
#include "platform/window_placement.h"

namespace platform {
namespace {

GtkWindow* TopLevel(HWND hwnd) {
  GtkWidget* w = gtk::WidgetOf(hwnd);
  return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

int64_t Overlap(const GdkRectangle& a, const GdkRectangle& b) {
  int64_t w = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
  int64_t h = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the centres of two rectangles.
int64_t Distance(const GdkRectangle& a, const GdkRectangle& b) {
  int64_t dx = (int64_t{a.x} * 2 + a.width) - (int64_t{b.x} * 2 + b.width);
  int64_t dy = (int64_t{a.y} * 2 + a.height) - (int64_t{b.y} * 2 + b.height);
  return dx * dx + dy * dy;
}

}  // namespace

HWND GetRootWindow(HWND hwnd) {
  GtkWidget* w = gtk::WidgetOf(hwnd);
  if (!w) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  return top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? gtk::HandleOf(top) : nullptr;
}

WindowShowState GetWindowShowState(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!gdk) return WindowShowState::kNormal;
  GdkWindowState state = gdk_window_get_state(gdk);
  if (state & GDK_WINDOW_STATE_ICONIFIED) return WindowShowState::kMinimized;
  if (state & GDK_WINDOW_STATE_MAXIMIZED) return WindowShowState::kMaximized;
  return WindowShowState::kNormal;
}

RECT GetMonitorWorkArea(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
  if (!display) return {0, 0, 1024, 768};
  GdkRectangle frame{0, 0, 1, 1};
  if (window) {
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  // The monitor holding most of the window; when none holds any of it, the
  // nearest one.
  GdkMonitor* best = nullptr;
  int64_t best_overlap = -1, best_distance = 0;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    int64_t overlap = Overlap(frame, geometry), distance = Distance(frame, geometry);
    if (!best || overlap > best_overlap || (overlap == 0 && best_overlap == 0 && distance < best_distance)) {
      best = monitor;
      best_overlap = overlap;
      best_distance = distance;
    }
  }
  if (!best) return {0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(best, &area);
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

bool RestoreWindowTo(HWND top_level, const RECT& bounds) {
  GtkWindow* window = TopLevel(top_level);
  if (!window) return false;
  gtk_window_deiconify(window);
  gtk_window_unmaximize(window);
  gtk_window_move(window, bounds.left, bounds.top);
  gtk_window_resize(window, bounds.width() > 0 ? bounds.width() : 1, bounds.height() > 0 ? bounds.height() : 1);
  return true;
}

}  // namespace platform
