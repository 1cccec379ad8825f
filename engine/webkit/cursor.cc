// The mouse cursor over a browser's view. WebKit sets the cursor the page
// asks for on the view's own GdkWindow, again at every pointer move; a host
// told not to let pages change it puts the default back each time.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

constexpr char kCursorFixed[] = "qv-cursor-fixed";
constexpr char kCursorWatched[] = "qv-cursor-watched";

bool CursorFixed(GtkWidget* view) { return g_object_get_data(G_OBJECT(view), kCursorFixed) != nullptr; }

// The default cursor is no cursor of the window's own (null).
void OnCursorNotify(GdkWindow* window, GParamSpec*, GtkWidget* view) {
  if (CursorFixed(view) && gdk_window_get_cursor(window)) gdk_window_set_cursor(window, nullptr);
}

// The view gets a new GdkWindow at each realize. The handler goes with the
// view, should the window outlive it.
void WatchWindow(GtkWidget* view, gpointer) {
  if (GdkWindow* window = gtk_widget_get_window(view))
    g_signal_connect_object(window, "notify::cursor", G_CALLBACK(OnCursorNotify), view, GConnectFlags(0));
}

}  // namespace

void SetCursorChangesDisabled(WebKitWebView* view, bool disabled) {
  GtkWidget* widget = GTK_WIDGET(view);
  g_object_set_data(G_OBJECT(view), kCursorFixed, disabled ? GINT_TO_POINTER(1) : nullptr);
  if (!disabled) return;
  if (!g_object_get_data(G_OBJECT(view), kCursorWatched)) {
    g_object_set_data(G_OBJECT(view), kCursorWatched, GINT_TO_POINTER(1));
    g_signal_connect(view, "realize", G_CALLBACK(WatchWindow), nullptr);
    if (gtk_widget_get_realized(widget)) WatchWindow(widget, nullptr);
  }
  if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_set_cursor(window, nullptr);
}

}  // namespace quorvel::webkit
