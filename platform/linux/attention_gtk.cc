// Attention and full screen on GTK. Raising goes through the window
// manager's activation request with the X server's current time: a request
// without a time, or with an old one, is taken for focus stealing.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/attention.h"
#include "platform/gtk/widget_handles.h"

namespace platform {
namespace {

// Null for a null or stale handle and for a widget that is not a window; the functions below then
// do nothing or answer false.
GtkWindow* TopLevel(HWND hwnd) {
  GtkWidget* w = gtk::WidgetOf(hwnd);
  return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
}

guint32 Now(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  // There is no GdkWindow before the widget is realized, and on Wayland it is not an X11 one; both
  // cases end at GDK_CURRENT_TIME.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

// The property also changes when the window loses focus, hence the check.
void EndAttentionWhenActive(GObject* window, GParamSpec*, gpointer) {
  if (gtk_window_is_active(GTK_WINDOW(window))) gtk_window_set_urgency_hint(GTK_WINDOW(window), FALSE);
}

}  // namespace

void BringWindowToFront(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  if (!window) return;
  gtk_window_deiconify(window);
  gtk_window_present_with_time(window, Now(window));
}

bool IsWindowActive(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  return window && gtk_window_is_active(window);
}

void RequestAttention(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  // An active window has no change to active ahead, so a hint set now would stay until it lost and
  // regained focus.
  if (!window || gtk_window_is_active(window)) return;
  // The mark keeps repeated requests from connecting the handler again; one connection serves the
  // window for life.
  if (!g_object_get_data(G_OBJECT(window), "qv-attention-watch")) {
    g_object_set_data(G_OBJECT(window), "qv-attention-watch", GINT_TO_POINTER(1));
    g_signal_connect(window, "notify::is-active", G_CALLBACK(EndAttentionWhenActive), nullptr);
  }
  gtk_window_set_urgency_hint(window, TRUE);
}

bool IsFullScreen(HWND top_level) {
  GtkWindow* window = TopLevel(top_level);
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  // This is the state the window manager last reported, so it can lag behind SetFullScreen.
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

void SetFullScreen(HWND top_level, bool full_screen) {
  GtkWindow* window = TopLevel(top_level);
  if (!window) return;
  if (full_screen)
    gtk_window_fullscreen(window);
  else
    gtk_window_unfullscreen(window);
}

}  // namespace platform
