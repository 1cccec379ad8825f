// Window state and placement, and monitor work areas, on GTK and GDK.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>

#include "platform/gtk/widget_handles.h"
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

// What the window manager's frame adds on each side, as the manager declares
// it (_NET_FRAME_EXTENTS); nothing without a manager that does. GDK's own
// frame extents are measured from the frame's geometry and are wrong while
// the manager redecorates the window.
struct Insets {
  long left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Insets&) const = default;
};

Insets FrameInsets(GtkWindow* window) {
  Insets in;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return in;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                       gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format, &length, &data) &&
      format == 32 && length >= static_cast<gint>(4 * sizeof(long))) {
    // 32-bit items come as longs.
    const long* v = reinterpret_cast<const long*>(data);
    in = {std::max(0L, v[0]), std::max(0L, v[1]), std::max(0L, v[2]), std::max(0L, v[3])};
  }
  g_free(data);
  return in;
}

// Sizes the window so that, with a frame of these insets, it is as large as
// bounds.
void SizeFrame(GtkWindow* window, const RECT& bounds, const Insets& in) {
  gtk_window_resize(window, static_cast<int>(std::max(1L, bounds.width() - in.left - in.right)),
                    static_cast<int>(std::max(1L, bounds.height() - in.top - in.bottom)));
}

// A size to set again once the window shows its normal frame.
struct PendingFrame {
  RECT bounds;
  Insets old;      // the frame it had when asked
  gint64 deadline;  // monotonic; later events are none of its business
};
constexpr char kPendingFrame[] = "qv-pending-frame";
constexpr char kWatching[] = "qv-watching-frame";

// The window manager declares its new frame before or after the window's new
// state arrives; whichever comes last sets the size.
gboolean OnStateOrFrame(GtkWidget* widget, GdkEvent*, gpointer) {
  auto* pending = static_cast<PendingFrame*>(g_object_get_data(G_OBJECT(widget), kPendingFrame));
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!pending || !gdk) return FALSE;
  if (g_get_monotonic_time() > pending->deadline) {
    g_object_set_data(G_OBJECT(widget), kPendingFrame, nullptr);
    return FALSE;
  }
  if (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
  Insets now = FrameInsets(GTK_WINDOW(widget));
  if (now == pending->old) return FALSE;
  RECT bounds = pending->bounds;
  g_object_set_data(G_OBJECT(widget), kPendingFrame, nullptr);
  SizeFrame(GTK_WINDOW(widget), bounds, now);
  return FALSE;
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

bool PlaceWindow(HWND top_level, const RECT& bounds) {
  GtkWindow* window = TopLevel(top_level);
  if (!window) return false;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  bool normal = gdk && !(gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED));
  // Read before the state changes: the manager may answer while we ask.
  const Insets insets = FrameInsets(window);
  gtk_window_deiconify(window);
  gtk_window_unmaximize(window);
  // The frame's corner goes to the position (north-west gravity).
  gtk_window_move(window, bounds.left, bounds.top);
  SizeFrame(window, bounds, insets);
  // A maximized or minimized frame is not the one the window will have:
  // the size is set again once the normal frame is known.
  if (!normal) {
    g_object_set_data_full(G_OBJECT(window), kPendingFrame,
                           new PendingFrame{bounds, insets, g_get_monotonic_time() + 2 * G_USEC_PER_SEC},
                           [](gpointer p) { delete static_cast<PendingFrame*>(p); });
    if (!g_object_get_data(G_OBJECT(window), kWatching)) {
      g_object_set_data(G_OBJECT(window), kWatching, GINT_TO_POINTER(1));
      gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK);
      g_signal_connect(window, "window-state-event", G_CALLBACK(OnStateOrFrame), nullptr);
      g_signal_connect(window, "property-notify-event", G_CALLBACK(OnStateOrFrame), nullptr);
    }
  } else {
    g_object_set_data(G_OBJECT(window), kPendingFrame, nullptr);
  }
  return true;
}

}  // namespace platform
