// The OpenGL widget on GTK: a GtkGLArea placed over the main window's client
// area. GTK draws it at its frame clock: the client draws in "render", into
// the area's own framebuffer, and GTK composites that with the window.
#include <gtk/gtk.h>

#include <utility>

#include "platform/embedding.h"
#include "platform/gl_widget.h"
#include "platform/gtk/keys.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"

namespace platform {
namespace {

using gtk::WidgetOf;

// Hosts a GtkGLArea inside another window and turns its GTK signals into GlWidgetEvent values and
// GL callbacks for one client. CreateGlWidget stores the client pointer on the widget itself; the
// handlers fetch it from there for each signal, so clearing that entry silences them all. Drawing
// is requested with QueueGlWidgetRender and happens later, when GTK emits "render". The functions
// that take an HWND look the widget up first and do nothing, or return false, when there is none.
GlWidgetClient* ClientOf(GtkWidget* widget) {
  return static_cast<GlWidgetClient*>(g_object_get_data(G_OBJECT(widget), "qv-gl-client"));
}

// Key flags are worked out with the display's keymap, button flags straight from GDK's mask.
// ButtonEvent and OnKey correct the result afterwards for the button or key that the event itself
// is about.
InputModifiers ModifiersOf(GtkWidget* widget, guint state) {
  const gtk::Modifiers keys = gtk::ModifiersOf(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), state);
  InputModifiers m;
  m.shift = keys.shift;
  m.control = keys.control;
  m.alt = keys.alt;
  m.caps_lock = keys.caps_lock;
  m.num_lock = keys.num_lock;
  m.left_button = state & GDK_BUTTON1_MASK;
  m.middle_button = state & GDK_BUTTON2_MASK;
  m.right_button = state & GDK_BUTTON3_MASK;
  return m;
}

// GDK's state is the one before the event: a press adds its button, a
// release takes it away.
void ApplyButton(InputModifiers& m, guint button, bool down) {
  // With the left button held, a right press arrives with only the left bit set; setting
  // right_button here makes the event show both. Other buttons change nothing.
  if (button == 1) m.left_button = down;
  if (button == 2) m.middle_button = down;
  if (button == 3) m.right_button = down;
}

void Deliver(GtkWidget* widget, const GlWidgetEvent& event) {
  if (GlWidgetClient* client = ClientOf(widget)) client->OnGlWidgetEvent(event);
}

// What every pointer event carries.
GlWidgetEvent PointerEvent(GtkWidget* widget, GlWidgetEvent::Kind kind, guint32 time, double x, double y,
                           guint state) {
  GlWidgetEvent event;
  event.kind = kind;
  event.time_ms = time;
  // The cast drops the fraction toward zero: 10.9 becomes 10.
  event.x = static_cast<int>(x);
  event.y = static_cast<int>(y);
  event.modifiers = ModifiersOf(widget, state);
  return event;
}

GlWidgetEvent ButtonEvent(GtkWidget* widget, GdkEventButton* e, bool press) {
  GlWidgetEvent event = PointerEvent(widget, press ? GlWidgetEvent::Kind::kPress : GlWidgetEvent::Kind::kRelease,
                                     e->time, e->x, e->y, e->state);
  event.button = static_cast<int>(e->button);
  ApplyButton(event.modifiers, e->button, press);
  return event;
}

// A press that GDK follows with its own double or triple click event waits
// for that event: WebKit drops a press while such an event is next in GDK's
// queue (it takes the press for part of the double click).
struct HeldPress {
  // True from the moment a press is put aside until the double or triple click event behind it
  // lets it go.
  bool held = false;
  GlWidgetEvent event;
};

// Made on first use and owned by the widget, which deletes it when its data is cleared. The
// reference must not be kept beyond the widget's life.
HeldPress& HeldPressOf(GtkWidget* widget) {
  auto* held = static_cast<HeldPress*>(g_object_get_data(G_OBJECT(widget), "qv-held-press"));
  if (!held) {
    held = new HeldPress;
    g_object_set_data_full(G_OBJECT(widget), "qv-held-press", held, [](gpointer p) { delete static_cast<HeldPress*>(p); });
  }
  return *held;
}

// For a double click GDK sends press, release, press, double press, release. The second press is
// held, the double press event delivers it, and the client sees two plain press and release pairs.
gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer) {
  HeldPress& held = HeldPressOf(widget);
  // GDK's own double and triple clicks are not presses of their own; the
  // client counts clicks itself.
  if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) {
    if (held.held) {
      // Cleared before delivery, so that a nested event loop inside the client cannot deliver the
      // same press twice.
      held.held = false;
      Deliver(widget, held.event);
    }
    return TRUE;
  }
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  // FALSE lets buttons beyond the first three travel on to the parent widgets.
  if (e->button < 1 || e->button > 3) return FALSE;
  bool press = e->type == GDK_BUTTON_PRESS;
  // Keys typed after the click go to the focused widget, so a click has to bring the focus here.
  if (press) gtk_widget_grab_focus(widget);
  GlWidgetEvent event = ButtonEvent(widget, e, press);
  if (press) {
    // The peeked event is a copy that the caller must free, which is why its type is read before
    // that. An empty queue gives null and the press is delivered at once.
    GdkEvent* next = gdk_event_peek();
    bool followed = next && (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS);
    if (next) gdk_event_free(next);
    if (followed) {
      // The stored event keeps the time, position and modifiers of the original press, although it
      // is delivered later.
      held = {true, event};
      return TRUE;
    }
  }
  Deliver(widget, event);
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer) {
  GlWidgetEvent event = PointerEvent(widget, GlWidgetEvent::Kind::kMove, e->time, e->x, e->y, e->state);
  Deliver(widget, event);
  return TRUE;
}

gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* e, gpointer) {
  // Crossings caused by grabs are not the pointer leaving.
  if (e->mode != GDK_CROSSING_NORMAL) return FALSE;
  GlWidgetEvent event = PointerEvent(widget, GlWidgetEvent::Kind::kLeave, e->time, e->x, e->y, e->state);
  Deliver(widget, event);
  return FALSE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer) {
  GlWidgetEvent event = PointerEvent(widget, GlWidgetEvent::Kind::kWheel, e->time, e->x, e->y, e->state);
  // Down and right are positive. The four discrete directions count one step each, while smooth
  // scrolling passes on GDK's own deltas, which use the same signs.
  switch (e->direction) {
    case GDK_SCROLL_UP: event.wheel_y = -1; break;
    case GDK_SCROLL_DOWN: event.wheel_y = 1; break;
    case GDK_SCROLL_LEFT: event.wheel_x = -1; break;
    case GDK_SCROLL_RIGHT: event.wheel_x = 1; break;
    case GDK_SCROLL_SMOOTH:
      event.wheel_x = e->delta_x;
      event.wheel_y = e->delta_y;
      break;
  }
  Deliver(widget, event);
  return TRUE;
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer) {
  GlWidgetEvent event;
  bool press = e->type == GDK_KEY_PRESS;
  event.kind = press ? GlWidgetEvent::Kind::kKeyDown : GlWidgetEvent::Kind::kKeyUp;
  event.time_ms = e->time;
  event.modifiers = ModifiersOf(widget, e->state);
  // The modifier keys count as held from their own press on.
  if (e->keyval == GDK_KEY_Shift_L || e->keyval == GDK_KEY_Shift_R) event.modifiers.shift = press;
  // The release matters as much as the press: letting go of Control arrives with the Control bit
  // still set, and press being false clears it.
  if (e->keyval == GDK_KEY_Control_L || e->keyval == GDK_KEY_Control_R) event.modifiers.control = press;
  if (e->keyval == GDK_KEY_Alt_L || e->keyval == GDK_KEY_Alt_R) event.modifiers.alt = press;
  const gtk::WindowsKey key = gtk::WindowsKeyOf(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), e);
  event.windows_key_code = key.code;
  event.extended = key.extended;
  event.side = key.side;
  event.native_key_code = e->hardware_keycode;
  // Zero for keys without a character, such as the arrows or F1.
  event.character = gdk_keyval_to_unicode(e->keyval);
  Deliver(widget, event);
  // TRUE ends the key's handling here; otherwise GTK would go on to use keys such as Tab and the
  // arrows to move the focus.
  return TRUE;
}

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, gpointer) {
  GlWidgetEvent event;
  event.kind = e->in ? GlWidgetEvent::Kind::kFocusIn : GlWidgetEvent::Kind::kFocusOut;
  Deliver(widget, event);
  return FALSE;
}

gboolean OnGrabBroken(GtkWidget* widget, GdkEventGrabBroken*, gpointer) {
  GlWidgetEvent event;
  event.kind = GlWidgetEvent::Kind::kGrabLost;
  Deliver(widget, event);
  return FALSE;
}

// GTK gives this size in viewport pixels, while pointer positions and GetGlWidgetGeometry use
// logical units. At scale factor 2 an area of 400 by 300 reports 800 by 600.
void OnResize(GtkGLArea* area, int width, int height, gpointer) {
  GlWidgetEvent event;
  event.kind = GlWidgetEvent::Kind::kResize;
  event.width = width;
  event.height = height;
  Deliver(GTK_WIDGET(area), event);
}

void OnRealize(GtkWidget* widget, gpointer) {
  gtk_gl_area_make_current(GTK_GL_AREA(widget));
  // A context that could not be made is recorded as an error on the area. The client is then not
  // told, as it would have no context to make GL calls in.
  if (gtk_gl_area_get_error(GTK_GL_AREA(widget))) return;
  if (GlWidgetClient* client = ClientOf(widget)) client->OnGlRealized();
}

void OnUnrealize(GtkWidget* widget, gpointer) {
  // The client frees its GL objects in the callback, which needs this area's context to be the
  // current one.
  gtk_gl_area_make_current(GTK_GL_AREA(widget));
  if (gtk_gl_area_get_error(GTK_GL_AREA(widget))) return;
  if (GlWidgetClient* client = ClientOf(widget)) client->OnGlUnrealize();
}

gboolean OnRender(GtkGLArea* area, GdkGLContext*, gpointer) {
  if (GlWidgetClient* client = ClientOf(GTK_WIDGET(area))) client->OnGlRender();
  return TRUE;
}

void OnDestroy(GtkWidget* widget, gpointer) {
  GlWidgetClient* client = ClientOf(widget);
  // The entry goes before the client is told, so that signals raised during its cleanup, or a
  // second "destroy", find no client.
  g_object_set_data(G_OBJECT(widget), "qv-gl-client", nullptr);
  if (client) client->OnGlWidgetDestroyed();
}

// GTK asks for a legacy (compatibility) context only through its GDK_GL
// setting; otherwise the area gets a core context, which the client draws
// the same picture on.
GdkGLContext* OnCreateContext(GtkGLArea* area, gpointer) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(area));
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(window, &error);
  if (!context) {
    // The area keeps its own copy of the error, so this one is freed here. OnRealize later sees
    // the copy.
    gtk_gl_area_set_error(area, error);
    g_error_free(error);
    return nullptr;
  }
  // Asks for desktop GL and not GL ES. It has to be set before the context is realized, because
  // the kind of context is fixed then.
  gdk_gl_context_set_use_es(context, 0);
  if (!gdk_gl_context_realize(context, &error)) {
    gtk_gl_area_set_error(area, error);
    g_error_free(error);
    g_object_unref(context);
    return nullptr;
  }
  return context;
}

}  // namespace

// The client pointer is stored without ownership, so the client must stay alive until
// OnGlWidgetDestroyed has been called. A null result means that embedding failed and no such call
// will come.
HWND CreateGlWidget(HWND parent, const RECT& rect, GlWidgetClient* client) {
  GtkWidget* area = gtk_gl_area_new();
  // No depth buffer: nothing is depth tested, and it would be one more
  // buffer of the view's size.
  gtk_gl_area_set_has_depth_buffer(GTK_GL_AREA(area), FALSE);
  gtk_gl_area_set_has_alpha(GTK_GL_AREA(area), FALSE);
  // Drawn on request only: after a frame arrives or the tilt changes.
  gtk_gl_area_set_auto_render(GTK_GL_AREA(area), FALSE);
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                  GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                  GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  // Stored before the area is embedded, so that a realize signal during embedding already finds
  // its client.
  g_object_set_data(G_OBJECT(area), "qv-gl-client", client);
  g_signal_connect(area, "create-context", G_CALLBACK(OnCreateContext), nullptr);
  // Connected after the default handler, since that one realizes the widget and the context cannot
  // be made current earlier.
  g_signal_connect_after(area, "realize", G_CALLBACK(OnRealize), nullptr);
  // Connected before the default handler runs, while the context still exists.
  g_signal_connect(area, "unrealize", G_CALLBACK(OnUnrealize), nullptr);
  g_signal_connect(area, "render", G_CALLBACK(OnRender), nullptr);
  g_signal_connect(area, "resize", G_CALLBACK(OnResize), nullptr);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), nullptr);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), nullptr);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), nullptr);
  g_signal_connect(area, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(area, "key-release-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(area, "focus-in-event", G_CALLBACK(OnFocus), nullptr);
  g_signal_connect(area, "focus-out-event", G_CALLBACK(OnFocus), nullptr);
  g_signal_connect(area, "grab-broken-event", G_CALLBACK(OnGrabBroken), nullptr);
  g_signal_connect(area, "destroy", G_CALLBACK(OnDestroy), nullptr);
  // A new widget has only a floating reference. Sinking it keeps the area alive through a failed
  // embedding, until the client entry is cleared and the reference is dropped below.
  g_object_ref_sink(area);
  HWND hwnd = EmbedNativeChild(parent, area, rect);
  if (hwnd) gtk_widget_show(area);
  else g_object_set_data(G_OBJECT(area), "qv-gl-client", nullptr);
  g_object_unref(area);
  return hwnd;
}

bool MakeGlWidgetCurrent(HWND hwnd) {
  GtkWidget* widget = WidgetOf(hwnd);
  // Before it is realized the area has no context, so false here can also mean "not yet".
  if (!widget || !GTK_IS_GL_AREA(widget) || !gtk_widget_get_realized(widget)) return false;
  gtk_gl_area_make_current(GTK_GL_AREA(widget));
  return gtk_gl_area_get_error(GTK_GL_AREA(widget)) == nullptr && gtk_gl_area_get_context(GTK_GL_AREA(widget));
}

void QueueGlWidgetRender(HWND hwnd) {
  GtkWidget* widget = WidgetOf(hwnd);
  // Only marks the area as needing a frame. Several calls before the next frame lead to one
  // "render".
  if (widget && GTK_IS_GL_AREA(widget)) gtk_gl_area_queue_render(GTK_GL_AREA(widget));
}

void FocusGlWidget(HWND hwnd) {
  if (GtkWidget* widget = WidgetOf(hwnd)) gtk_widget_grab_focus(widget);
}

void SetGlWidgetCursor(HWND hwnd, void* native_cursor) {
  GtkWidget* widget = WidgetOf(hwnd);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  // A null cursor makes the window use its parent's cursor. Before the widget is realized there is
  // no window and the call has no effect.
  if (window) gdk_window_set_cursor(window, native_cursor ? GDK_CURSOR(native_cursor) : nullptr);
}

// True needs only a widget: until it is realized the size is filled in but the origin stays at 0,
// 0.
bool GetGlWidgetGeometry(HWND hwnd, RECT& client, POINT& screen_origin) {
  GtkWidget* widget = WidgetOf(hwnd);
  if (!widget) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  client = {0, 0, a.width, a.height};
  screen_origin = {0, 0};
  if (GdkWindow* window = gtk_widget_get_window(widget)) {
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // The area draws into its parent's window at its allocation.
    if (!gtk_widget_get_has_window(widget)) {
      // With the window at 100, 50 on the screen and the allocation at 10, 20 in it, the origin is
      // 110, 70.
      x += a.x;
      y += a.y;
    }
    screen_origin = {x, y};
  }
  return true;
}

void PostDelayedUiTask(unsigned delay_ms, std::function<void()> task) {
  gtk::PostUiTask(std::move(task), gtk::kDefaultPriority, delay_ms);
}

DoubleClickSettings GetDoubleClickSettings() {
  DoubleClickSettings settings;
  GtkSettings* gtk = gtk_settings_get_default();
  if (!gtk) return settings;
  // A distance of 5 gives a box of 10 by 10, as the first press lies in its middle.
  int distance = 5, time = 400;
  g_object_get(gtk, "gtk-double-click-distance", &distance, "gtk-double-click-time", &time, nullptr);
  // GTK's distance is how far from the first press, either way.
  settings.width = settings.height = 2 * distance;
  settings.time_ms = static_cast<unsigned>(time);
  return settings;
}

}  // namespace platform
