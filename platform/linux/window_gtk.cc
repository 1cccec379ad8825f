// Windows and the message queue on GTK. Handles come from the widget
// registry (platform/gtk/widget_handles.h), never from widget pointers.
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/embedding.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"
#include "platform/window.h"

namespace platform {
namespace {

using gtk::HandleOf;
using gtk::WidgetOf;

// Windows with a procedure: top-level and message-only windows.
struct WindowRecord {
  std::string class_name;
  // Copied at creation, and no function here changes it later. FindWindow and PostFromOtherProcess
  // match this copy, not the widget's own title.
  std::string title;
  WindowProc proc = nullptr;
  GtkWidget* container = nullptr;  // client area of a top-level window
  bool top_level = false;
  std::set<UINT> cross_process_messages;  // what other processes may post
};

// Touched on the UI thread only.
std::map<HWND, WindowRecord>& Windows() {
  static std::map<HWND, WindowRecord> windows;
  return windows;
}

// The pointer survives changes to other entries, since std::map does not move its nodes, but
// dangles once OnDestroy erases this one. After calling a procedure, look the record up again.
WindowRecord* Record(HWND hwnd) {
  auto it = Windows().find(hwnd);
  return it == Windows().end() ? nullptr : &it->second;
}

// A posted message is a task of the UI thread's own: tasks run in the order
// they were posted, from any thread. One whose window has gone since finds
// nothing: its handle no longer resolves, and no later window ever gets the
// same one.
void Deliver(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (WindowRecord* r = Record(hwnd)) {
    if (r->proc) r->proc(hwnd, message, wparam, lparam);
    return;
  }
  // A view or control without a procedure: focus is all it is ever sent.
  GtkWidget* widget = WidgetOf(hwnd);
  // Focus for a widget that is not realized yet is dropped, not kept for later.
  if (widget && message == WM_SETFOCUS && gtk_widget_get_realized(widget)) gtk_widget_grab_focus(widget);
}

int g_quit_code = 0;
// Counts nested RunMessageLoop calls, so that PostQuitMessage knows whether there is a loop to
// end.
int g_loop_depth = 0;

// The place of a child of a client area, kept on the child.
struct Place {
  int x, y, width, height;
};

// Only records the place; OnChildPosition reads it when the overlay lays out its children. It can
// therefore be called before the child joins the container, and an unchanged place queues no
// further layout.
void PlaceChild(GtkWidget* container, GtkWidget* child, int x, int y, int width, int height) {
  auto* old = static_cast<Place*>(g_object_get_data(G_OBJECT(child), "qv-place"));
  if (old && old->x == x && old->y == y && old->width == width && old->height == height) return;
  // Replacing the data frees the previous Place through its destroy function, so old must not be
  // read after this.
  g_object_set_data_full(G_OBJECT(child), "qv-place", new Place{x, y, width, height},
                         [](gpointer p) { delete static_cast<Place*>(p); });
  // Often asked for from the container's own size-allocate (a WM_SIZE the
  // procedure answers by placing its children): a resize queued there is
  // lost, and the child would keep its old size. Queued after it instead,
  // before the next layout.
  g_object_ref(container);
  // The task owns the reference taken above: the window may be destroyed before the task runs, and
  // the container must still be a valid object then.
  gtk::PostUiTask(
      [container] {
        gtk_widget_queue_resize(container);
        g_object_unref(container);
      },
      gtk::kBeforeLayoutPriority);
}

// Returning FALSE leaves a child without a recorded place to the overlay's own alignment rules.
gboolean OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  auto* place = static_cast<Place*>(g_object_get_data(G_OBJECT(child), "qv-place"));
  if (!place) return FALSE;
  // A widget must not be allocated less than its minimum, so the requested size gives way: a child
  // placed at 50x10 whose minimum is 160x34 gets 160x34 at the same corner.
  int min_w = 0, min_h = 0;
  gtk_widget_get_preferred_width(child, &min_w, nullptr);
  gtk_widget_get_preferred_height(child, &min_h, nullptr);
  *allocation = {place->x, place->y, std::max(place->width, min_w), std::max(place->height, min_h)};
  return TRUE;
}

// A close request runs through WM_CLOSE, DefWindowProc, DestroyWindow and OnDestroy. A procedure
// that answers WM_CLOSE without DefWindowProc keeps the window open.
gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  SendMessage(HandleOf(widget), WM_CLOSE, 0, 0);
  return TRUE;  // DefWindowProc destroys when the procedure lets it
}

void OnDestroy(GtkWidget* widget, gpointer) {
  HWND hwnd = HandleOf(widget);
  WindowRecord* r = Record(hwnd);
  // GTK may emit "destroy" more than once; with the record gone, a repeat sends no second
  // WM_DESTROY.
  if (!r) return;
  WindowProc proc = r->proc;
  // The record is still there during WM_DESTROY, so the procedure can ask for the window's title
  // or class. It is then erased by handle, not through r, because the procedure may have changed
  // the map.
  if (proc) proc(hwnd, WM_DESTROY, 0, 0);
  Windows().erase(hwnd);
}

void OnClientSize(GtkWidget* client, GdkRectangle* allocation, GtkWidget* top) {
  // Only real changes of the client area count, not relayouts of children.
  int last = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(client), "qv-size"));
  // Width and height share one int so that they fit in the pointer-sized data slot: 800x600
  // becomes 800 * 65536 + 600 = 52429400. Before the first allocation the slot reads as 0.
  int now = (allocation->width << 16) | (allocation->height & 0xFFFF);
  if (last == now) return;
  g_object_set_data(G_OBJECT(client), "qv-size", GINT_TO_POINTER(now));
  // The mapped test comes first because an unrealized window has no GdkWindow to ask. Minimized
  // windows are left to OnState.
  if (gtk_widget_get_mapped(top) && !(gdk_window_get_state(gtk_widget_get_window(top)) & GDK_WINDOW_STATE_ICONIFIED)) {
    WPARAM kind = gtk_window_is_maximized(GTK_WINDOW(top)) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(HandleOf(top), WM_SIZE, kind, 0);
  }
}

gboolean OnState(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  // Only minimizing and coming back are reported here; maximizing changes the client area and is
  // reported by OnClientSize.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    bool iconic = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    WPARAM kind = iconic ? SIZE_MINIMIZED
                         : (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED);
    SendMessage(HandleOf(widget), WM_SIZE, kind, 0);
  }
  // TRUE would keep GtkWindow's own handler from seeing the event and tracking the state.
  return FALSE;
}

gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer) {
  SendMessage(HandleOf(widget), WM_SETFOCUS, 0, 0);
  return FALSE;
}

}  // namespace

RECT GetWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // There may be no primary monitor, notably on Wayland; the first one then stands in.
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // RECT holds edges, not sizes: an area at 0,30 of 1920x1050 becomes {0, 30, 1920, 1080}.
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

// The window is built but not shown; that takes ShowWindow. Only the layout inside is marked
// visible here.
HWND CreateTopLevelWindow(const WindowClass& cls, const std::string& title, const RECT& rect) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(GTK_WINDOW(window), cls.class_name.c_str(), cls.class_name.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  if (!cls.icon_name.empty()) gtk_window_set_icon_name(GTK_WINDOW(window), cls.icon_name.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), rect.width(), rect.height());
  gtk_window_move(GTK_WINDOW(window), rect.left, rect.top);
  // Children float over the client area at the places they are given and do
  // not make their sizes the window's minimum size.
  GtkWidget* layout = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window), layout);
  gtk_container_add(GTK_CONTAINER(layout), gtk_drawing_area_new());
  g_signal_connect(layout, "get-child-position", G_CALLBACK(OnChildPosition), nullptr);
  gtk_widget_show_all(layout);
  HWND hwnd = HandleOf(window);
  // Stored before WM_CREATE goes out, so that the procedure can already use the handle, for
  // instance to create children in the client area.
  Windows()[hwnd] = {cls.class_name, title, cls.proc, layout, true, {}};
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnState), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
  g_signal_connect(layout, "size-allocate", G_CALLBACK(OnClientSize), window);
  // A procedure refuses the window by returning -1. Destroying it runs OnDestroy, so the procedure
  // still gets WM_DESTROY and the record goes away.
  if (cls.proc && cls.proc(hwnd, WM_CREATE, 0, 0) == -1) {
    gtk_widget_destroy(window);
    return nullptr;
  }
  return hwnd;
}

HWND CreateMessageWindow(const WindowClass& cls) {
  // Never shown: a widget only so that it has a handle and a procedure.
  GtkWidget* widget = gtk_invisible_new();
  // This reference is ours and keeps the widget alive until DestroyWindow drops it.
  g_object_ref_sink(widget);
  HWND hwnd = HandleOf(widget);
  Windows()[hwnd] = {cls.class_name, "", cls.proc, nullptr, false, {}};
  g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), nullptr);
  return hwnd;
}

HWND CreateHiddenTextField(HWND parent, const RECT& rect) {
  WindowRecord* r = Record(parent);
  if (!r || !r->container) return nullptr;
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_sensitive(entry, FALSE);
  // Keeps a gtk_widget_show_all on an ancestor from revealing the entry; only showing it directly
  // does.
  gtk_widget_set_no_show_all(entry, TRUE);
  PlaceChild(r->container, entry, rect.left, rect.top, rect.width(), rect.height());
  gtk_overlay_add_overlay(GTK_OVERLAY(r->container), entry);
  return HandleOf(entry);
}

bool DestroyWindow(HWND hwnd) {
  GtkWidget* widget = WidgetOf(hwnd);
  if (!widget) return false;
  WindowRecord* r = Record(hwnd);
  // Read before the destroy call, because OnDestroy erases the record during it.
  bool message_only = r && !r->top_level;
  gtk_widget_destroy(widget);
  // The one reference a message-only window has is ours.
  if (message_only) g_object_unref(widget);
  return true;
}

// Handles of text fields and embedded children have no record, so they answer false here although
// they resolve to widgets.
bool IsWindow(HWND hwnd) { return Record(hwnd) != nullptr; }

// The result is whether the widget was visible before, not whether the call worked. Children that
// are not windows are only shown or hidden; the other state changes skip them.
bool ShowWindow(HWND hwnd, int cmd) {
  GtkWidget* w = WidgetOf(hwnd);
  if (!w) return false;
  bool was_visible = gtk_widget_get_visible(w);
  GtkWindow* win = GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr;
  switch (cmd) {
    case SW_HIDE: gtk_widget_hide(w); break;
    case SW_SHOWMAXIMIZED:
      if (win) gtk_window_maximize(win);
      gtk_widget_show(w);
      break;
    case SW_MINIMIZE:
      if (win) gtk_window_iconify(win);
      break;
    case SW_RESTORE:
      if (win) {
        gtk_window_deiconify(win);
        gtk_window_unmaximize(win);
      }
      gtk_widget_show(w);
      break;
    case SW_SHOWNA:
      if (win) gtk_window_set_focus_on_map(win, FALSE);
      gtk_widget_show(w);
      break;
    default: gtk_widget_show(w); break;
  }
  return was_visible;
}

void UpdateWindow(HWND hwnd) {
  if (GtkWidget* w = WidgetOf(hwnd); w && gtk_widget_get_realized(w)) gtk_widget_queue_draw(w);
}

bool IsWindowVisible(HWND hwnd) {
  GtkWidget* w = WidgetOf(hwnd);
  // Unlike the flag ShowWindow returns, this also requires every ancestor to be visible.
  return w && gtk_widget_is_visible(w);
}

bool IsIconic(HWND hwnd) {
  GtkWidget* w = WidgetOf(hwnd);
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
}

bool IsZoomed(HWND hwnd) {
  GtkWidget* w = WidgetOf(hwnd);
  return w && GTK_IS_WINDOW(w) && gtk_window_is_maximized(GTK_WINDOW(w));
}

std::string GetWindowText(HWND hwnd) {
  WindowRecord* r = Record(hwnd);
  return r ? r->title : std::string();
}

std::string GetClassName(HWND hwnd) {
  WindowRecord* r = Record(hwnd);
  return r ? r->class_name : std::string();
}

RECT GetClientRect(HWND hwnd) {
  GtkWidget* widget = WidgetOf(hwnd);
  if (!widget) return {};
  WindowRecord* r = Record(hwnd);
  // For a window with a client area, the overlay is measured rather than the window widget.
  GtkWidget* area = r && r->container ? r->container : widget;
  if (gtk_widget_get_realized(area)) {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    return {0, 0, a.width, a.height};
  }
  int width = 0, height = 0;
  if (GTK_IS_WINDOW(widget)) gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  return {0, 0, width, height};
}

RECT GetWindowRect(HWND hwnd) {
  GtkWidget* w = WidgetOf(hwnd);
  if (!w || !GTK_IS_WINDOW(w)) return {};
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(w), &x, &y);
  if (gtk_widget_get_realized(w)) {
    gtk_window_get_size(GTK_WINDOW(w), &width, &height);
  } else {
    gtk_window_get_default_size(GTK_WINDOW(w), &width, &height);
    // GTK reports -1 for a default size that was never set; the natural size is used then.
    if (width <= 0 || height <= 0) {
      GtkRequisition natural;
      gtk_widget_get_preferred_size(w, nullptr, &natural);
      width = natural.width;
      height = natural.height;
    }
  }
  return {x, y, x + width, y + height};
}

POINT ClientToScreen(HWND hwnd, POINT p) {
  RECT r = GetWindowRect(hwnd);
  return {r.left + p.x, r.top + p.y};
}

bool SetWindowPos(HWND hwnd, int x, int y, int width, int height) {
  GtkWidget* w = WidgetOf(hwnd);
  if (!w) return false;
  if (GTK_IS_WINDOW(w)) {
    gtk_window_move(GTK_WINDOW(w), x, y);
    // GTK rejects sizes below 1, so 0 or a negative value becomes 1.
    gtk_window_resize(GTK_WINDOW(w), width > 0 ? width : 1, height > 0 ? height : 1);
    return true;
  }
  GtkWidget* parent = gtk_widget_get_parent(w);
  if (!parent || !GTK_IS_OVERLAY(parent)) return false;
  // For a child, x and y count from the client area's corner, not from the screen's.
  PlaceChild(parent, w, x, y, width, height);
  return true;
}

bool MoveWindowTopmost(HWND hwnd, int x, int y) {
  GtkWidget* w = WidgetOf(hwnd);
  if (!w || !GTK_IS_WINDOW(w)) return false;
  gtk_window_move(GTK_WINDOW(w), x, y);
  // Raises the window once; it does not keep it above windows raised later.
  if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_raise(gw);
  return true;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!hwnd) return false;
  // The handle is not looked up here, because this may run on any thread and the records belong to
  // the UI thread. True means queued, not delivered.
  gtk::PostUiTask([=] { Deliver(hwnd, message, wparam, lparam); });
  return true;
}

// Runs the procedure at once on the calling thread, which must be the UI thread. The 0 for a
// missing window looks the same as a procedure's own 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* r = Record(hwnd);
  if (!r || !r->proc) return 0;
  return r->proc(hwnd, message, wparam, lparam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // WM_DESTROY reaches the procedure before this returns, and the window's record is gone
  // afterwards.
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

// The child gets a handle but no record, so of the messages posted to it only WM_SETFOCUS has an
// effect.
HWND EmbedNativeChild(HWND parent, void* native_widget, const RECT& rect) {
  WindowRecord* r = Record(parent);
  if (!r || !r->container || !native_widget) return nullptr;
  GtkWidget* child = GTK_WIDGET(native_widget);
  PlaceChild(r->container, child, rect.left, rect.top, rect.width(), rect.height());
  gtk_overlay_add_overlay(GTK_OVERLAY(r->container), child);
  return HandleOf(child);
}

int RunMessageLoop() {
  ++g_loop_depth;
  gtk_main();
  --g_loop_depth;
  return g_quit_code;
}

void PostQuitMessage(int exit_code) {
  g_quit_code = exit_code;
  // Ends the innermost loop only. GTK treats quitting with no loop running as an error, hence the
  // check.
  if (g_loop_depth > 0) gtk_main_quit();
}

HWND FindWindow(const std::string& class_name, const std::string& title) {
  for (auto& [hwnd, r] : Windows())
    if (r.top_level && r.class_name == class_name && r.title == title) return hwnd;
  return nullptr;
}

bool AllowCrossProcessMessage(HWND hwnd, UINT message) {
  WindowRecord* r = Record(hwnd);
  if (!r) return false;
  r->cross_process_messages.insert(message);
  return true;
}

std::vector<std::pair<std::string, std::string>> TopLevelWindows() {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [hwnd, r] : Windows())
    if (r.top_level) out.emplace_back(r.class_name, r.title);
  return out;
}

bool PostFromOtherProcess(const std::string& title, UINT message, WPARAM wparam, LPARAM lparam) {
  for (auto& [hwnd, r] : Windows()) {
    if (!r.top_level || r.title != title) continue;
    // The first top-level window with this title decides: if it has not allowed the message,
    // others with the same title are not tried.
    if (!r.cross_process_messages.count(message)) return false;
    return PostMessage(hwnd, message, wparam, lparam);
  }
  return false;
}

}  // namespace platform
