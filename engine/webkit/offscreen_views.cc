// Windowless browsers. WebKitGTK has no windowless mode: the view lives in a
// GtkOffscreenWindow, whose rendering is read back after each damage and
// handed to the client's render handler as B, G, R, A rows top to bottom
// (cairo's ARGB32 on a little-endian machine, premultiplied). The client's
// input comes back as GDK events synthesized on the view. A <select> list
// is drawn here as a popup of its own (offscreen_menu.cc).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/offscreen_menu.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"

namespace quorvel::webkit {
namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// What a windowless view keeps beside its browser; lives as long as the view.
struct OffscreenState {
  WebKitBrowser* browser = nullptr;  // not owned; null once closed
  GtkWidget* window = nullptr;       // the GtkOffscreenWindow
  bool transparent = false;
  int width = 0, height = 0;         // of the last frame handed out
  cairo_region_t* damage = nullptr;  // not handed out yet
  guint paint_source = 0;
  // Synthesized event times: a clock of its own that only grows, and the
  // time of the latest press, so that WebKit counts clicks as the client did.
  guint32 clock = 0;
  guint32 last_press = 0;
  guint16 pressed_buttons = 0;  // GDK button masks held
  std::unique_ptr<OffscreenMenu> menu;

  ~OffscreenState() {
    if (paint_source) g_source_remove(paint_source);
    if (damage) cairo_region_destroy(damage);
  }
};

OffscreenState* StateOf(WebKitBrowser* browser) {
  if (!browser || !browser->offscreen_window || browser->closed()) return nullptr;
  return static_cast<OffscreenState*>(g_object_get_data(G_OBJECT(browser->view()), "qv-offscreen"));
}

CefRefPtr<CefRenderHandler> RenderHandlerOf(WebKitBrowser* browser) {
  return browser->client()->GetRenderHandler();
}

void ViewSize(OffscreenState* s, int& width, int& height) {
  width = kDefaultWidth;
  height = kDefaultHeight;
  CefRect rect;
  CefRefPtr<CefRenderHandler> render = RenderHandlerOf(s->browser);
  if (render && render->GetViewRect(s->browser, rect) && rect.width > 0 && rect.height > 0) {
    width = rect.width;
    height = rect.height;
  }
}

// The offscreen window draws into an image of ours rather than GDK's
// choice, an X pixmap: reading a pixmap back goes through shared-memory
// pools that cairo keeps at the largest size ever read, and through one
// more copy of the view. GDK makes the image again at each new size and
// drops the old one.
cairo_surface_t* OnCreateSurface(GdkWindow*, int width, int height, gpointer) {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

// Hands the offscreen window's image out with the damaged rectangles (the
// whole view after a size change). ARGB32 rows are exactly width pixels:
// cairo pads to 4 bytes only.
void DeliverPaint(OffscreenState* s) {
  s->paint_source = 0;
  if (!s->browser || s->browser->closed()) return;
  cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(s->window));
  if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32)
    return;
  int width = cairo_image_surface_get_width(source);
  int height = cairo_image_surface_get_height(source);
  if (width <= 0 || height <= 0 || cairo_image_surface_get_stride(source) != width * 4) return;
  bool whole = width != s->width || height != s->height;
  s->width = width;
  s->height = height;
  cairo_rectangle_int_t bounds{0, 0, width, height};
  cairo_region_t* region = whole || !s->damage ? cairo_region_create_rectangle(&bounds) : cairo_region_copy(s->damage);
  cairo_region_intersect_rectangle(region, &bounds);
  if (s->damage) {
    cairo_region_destroy(s->damage);
    s->damage = nullptr;
  }
  std::vector<CefRect> dirty;
  for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    dirty.push_back({r.x, r.y, r.width, r.height});
  }
  cairo_region_destroy(region);
  if (dirty.empty()) return;
  cairo_surface_flush(source);
  CefRefPtr<WebKitBrowser> browser = s->browser;
  if (CefRefPtr<CefRenderHandler> render = RenderHandlerOf(browser.get()))
    render->OnPaint(browser.get(), PET_VIEW, dirty, cairo_image_surface_get_data(source), width, height);
}

void QueueDamage(OffscreenState* s, const cairo_rectangle_int_t& area) {
  if (!s->damage) s->damage = cairo_region_create();
  cairo_region_union_rectangle(s->damage, &area);
  // After GTK's own drawing of the frame, so that one copy takes it all.
  if (!s->paint_source) s->paint_source = platform::gtk::PostUiTask([s] { DeliverPaint(s); }, platform::gtk::kAfterDrawingPriority);
}

gboolean OnDamage(GtkWidget*, GdkEventExpose* event, OffscreenState* s) {
  QueueDamage(s, event->area);
  return TRUE;
}

guint32 NextTime(OffscreenState* s) {
  guint32 now = static_cast<guint32>(g_get_monotonic_time() / 1000);
  s->clock = std::max(now, s->clock + 1);
  return s->clock;
}

guint ModifierMask(uint32_t flags) {
  guint mask = 0;
  if (flags & EVENTFLAG_SHIFT_DOWN) mask |= GDK_SHIFT_MASK;
  if (flags & EVENTFLAG_CONTROL_DOWN) mask |= GDK_CONTROL_MASK;
  if (flags & EVENTFLAG_ALT_DOWN) mask |= GDK_MOD1_MASK;
  if (flags & EVENTFLAG_CAPS_LOCK_ON) mask |= GDK_LOCK_MASK;
  if (flags & EVENTFLAG_LEFT_MOUSE_BUTTON) mask |= GDK_BUTTON1_MASK;
  if (flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) mask |= GDK_BUTTON2_MASK;
  if (flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) mask |= GDK_BUTTON3_MASK;
  return mask;
}

guint ButtonNumber(cef_mouse_button_type_t type) {
  if (type == MBT_MIDDLE) return 2;
  if (type == MBT_RIGHT) return 3;
  return 1;
}

GdkEvent* NewEvent(OffscreenState* s, GdkEventType type) {
  GtkWidget* view = GTK_WIDGET(s->browser->view());
  GdkWindow* window = gtk_widget_get_window(view);
  if (!window) return nullptr;
  GdkEvent* event = gdk_event_new(type);
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  if (seat) {
    bool keyboard = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE || type == GDK_FOCUS_CHANGE;
    GdkDevice* device = keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
    if (device) gdk_event_set_device(event, device);
  }
  return event;
}

// Straight to the view, as if GDK had delivered it there.
void Dispatch(OffscreenState* s, GdkEvent* event) {
  if (!event) return;
  gtk_widget_event(GTK_WIDGET(s->browser->view()), event);
  gdk_event_free(event);
}

void SendButton(OffscreenState* s, int x, int y, uint32_t modifiers, cef_mouse_button_type_t type, bool up,
                int click_count) {
  GdkEvent* event = NewEvent(s, up ? GDK_BUTTON_RELEASE : GDK_BUTTON_PRESS);
  if (!event) return;
  guint32 time = NextTime(s);
  if (!up) {
    // WebKit counts clicks by time itself: a press the client counts as a
    // first click comes long after the previous one, a repeat right after.
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(s->browser->view()));
    int double_click_ms = 400;
    g_object_get(settings, "gtk-double-click-time", &double_click_ms, nullptr);
    if (click_count <= 1 && time - s->last_press <= static_cast<guint32>(double_click_ms) && s->last_press != 0) {
      time = s->last_press + static_cast<guint32>(double_click_ms) + 1;
      s->clock = time;
    }
    s->last_press = time;
  }
  event->button.time = time;
  event->button.x = event->button.x_root = x;
  event->button.y = event->button.y_root = y;
  guint button = ButtonNumber(type);
  event->button.button = button;
  // GDK's state is the one before the event.
  guint button_mask = GDK_BUTTON1_MASK << (button - 1);
  guint state = ModifierMask(modifiers) & ~(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
  event->button.state = static_cast<GdkModifierType>(state | s->pressed_buttons);
  if (up) s->pressed_buttons &= ~button_mask;
  else s->pressed_buttons |= button_mask;
  Dispatch(s, event);
}

// The page's cursor is set on the view's own window, which nobody sees: the
// client shows it instead.
void OnCursorNotify(GdkWindow* window, GParamSpec*, GtkWidget* view) {
  auto* s = static_cast<OffscreenState*>(g_object_get_data(G_OBJECT(view), "qv-offscreen"));
  if (!s || !s->browser || s->browser->closed()) return;
  CefRefPtr<WebKitBrowser> browser = s->browser;
  if (CefRefPtr<CefRenderHandler> render = RenderHandlerOf(browser.get()))
    render->OnCursorChange(browser.get(), gdk_window_get_cursor(window));
}

}  // namespace

bool CreateOffscreenBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url) {
  GtkWidget* parent = platform::gtk::WidgetOf(info.parent_window);
  if (!parent) return false;
  WebKitWebView* view = NewBrowserView(nullptr);
  GtkWidget* window = gtk_offscreen_window_new();
  if (info.transparent_painting_enabled) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  auto* browser = new WebKitBrowser(view, client, nullptr);
  browser->offscreen_window = window;
  browser->offscreen_parent = info.parent_window;
  // The view's reference first: the browser is handed around from here on.
  browser->Connect();
  auto* s = new OffscreenState;
  s->browser = browser;
  s->window = window;
  s->transparent = info.transparent_painting_enabled;
  g_object_set_data_full(G_OBJECT(view), "qv-offscreen", s, [](gpointer p) { delete static_cast<OffscreenState*>(p); });
  // Until the client's window has its size (it says so with WasResized).
  int width, height;
  ViewSize(s, width, height);
  gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
  g_signal_connect(window, "damage-event", G_CALLBACK(OnDamage), s);
  ConnectOffscreenMenu(browser);
  // The view goes with the window it is drawn in.
  g_signal_connect_object(parent, "destroy", G_CALLBACK(gtk_widget_destroy), window, G_CONNECT_SWAPPED);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, OffscreenState* state) {
                     state->browser = nullptr;
                     state->menu.reset();
                   }),
                   s);
  gtk_widget_realize(window);
  g_signal_connect(gtk_widget_get_window(window), "create-surface", G_CALLBACK(OnCreateSurface), nullptr);
  gtk_widget_show_all(window);
  if (GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(view)))
    g_signal_connect_object(own, "notify::cursor", G_CALLBACK(OnCursorNotify), view, GConnectFlags(0));
  webkit_web_view_load_uri(view, url.c_str());
  AnnounceCreated(browser);
  return true;
}

OffscreenMenu* OffscreenMenuOf(WebKitBrowser* browser) {
  OffscreenState* s = StateOf(browser);
  return s ? s->menu.get() : nullptr;
}

void SetOffscreenMenu(WebKitBrowser* browser, std::unique_ptr<OffscreenMenu> menu) {
  if (OffscreenState* s = StateOf(browser)) s->menu = std::move(menu);
}

void WebKitHost::WasResized() {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  int width, height;
  ViewSize(s, width, height);
  // A list placed for the old size would no longer sit at its control.
  GtkWidget* view = GTK_WIDGET(browser_->view());
  if (s->menu && (width != gtk_widget_get_allocated_width(view) || height != gtk_widget_get_allocated_height(view)))
    s->menu->Cancel();
  gtk_widget_set_size_request(GTK_WIDGET(browser_->view()), width, height);
}

void WebKitHost::Invalidate(const CefRect& r, PaintElementType type) {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  if (type == PET_POPUP) {
    if (s->menu) s->menu->Repaint();
    return;
  }
  if (r.width <= 0 || r.height <= 0) return;
  QueueDamage(s, {r.x, r.y, r.width, r.height});
}

void WebKitHost::SendMouseClickEvent(const CefMouseEvent& e, cef_mouse_button_type_t type, bool mouse_up,
                                     int click_count) {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  if (s->menu && s->menu->HandleClick(e.x, e.y, mouse_up)) return;
  SendButton(s, e.x, e.y, e.modifiers, type, mouse_up, click_count);
}

void WebKitHost::SendMouseMoveEvent(const CefMouseEvent& e, bool mouse_leave) {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  if (s->menu && !mouse_leave && s->menu->HandleMove(e.x, e.y)) return;
  GdkEvent* event = NewEvent(s, mouse_leave ? GDK_LEAVE_NOTIFY : GDK_MOTION_NOTIFY);
  if (!event) return;
  guint state = ModifierMask(e.modifiers);
  if (mouse_leave) {
    event->crossing.time = NextTime(s);
    event->crossing.x = event->crossing.x_root = e.x;
    event->crossing.y = event->crossing.y_root = e.y;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_NONLINEAR;
    event->crossing.state = static_cast<GdkModifierType>(state);
  } else {
    event->motion.time = NextTime(s);
    event->motion.x = event->motion.x_root = e.x;
    event->motion.y = event->motion.y_root = e.y;
    event->motion.state = static_cast<GdkModifierType>(state);
  }
  Dispatch(s, event);
}

void WebKitHost::SendMouseWheelEvent(const CefMouseEvent& e, int delta_x, int delta_y) {
  OffscreenState* s = StateOf(browser_);
  if (!s || (delta_x == 0 && delta_y == 0)) return;
  if (s->menu && s->menu->HandleWheel(e.x, e.y, delta_y)) return;
  GdkEvent* event = NewEvent(s, GDK_SCROLL);
  if (!event) return;
  event->scroll.time = NextTime(s);
  event->scroll.x = event->scroll.x_root = e.x;
  event->scroll.y = event->scroll.y_root = e.y;
  event->scroll.state = static_cast<GdkModifierType>(ModifierMask(e.modifiers));
  // Whole notches as the wheel's own steps; anything else as smooth
  // scrolling. Positive deltas scroll up and left.
  if (delta_x == 0 && delta_y % 120 == 0 && std::abs(delta_y) == 120) {
    event->scroll.direction = delta_y > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
  } else if (delta_y == 0 && std::abs(delta_x) == 120) {
    event->scroll.direction = delta_x > 0 ? GDK_SCROLL_LEFT : GDK_SCROLL_RIGHT;
  } else {
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_x = -delta_x / 120.0;
    event->scroll.delta_y = -delta_y / 120.0;
  }
  Dispatch(s, event);
}

void WebKitHost::SendKeyEvent(const CefKeyEvent& key) {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  // The press types already; a character event has nothing left to do in
  // the page. An open list looks for a row that starts with it.
  if (key.type == KEYEVENT_CHAR) {
    if (s->menu && !(key.modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN)))
      s->menu->HandleCharacter(key.character);
    return;
  }
  if (s->menu && key.type != KEYEVENT_KEYUP && s->menu->HandleKey(key.windows_key_code)) return;
  bool up = key.type == KEYEVENT_KEYUP;
  GdkEvent* event = NewEvent(s, up ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
  if (!event) return;
  GtkWidget* view = GTK_WIDGET(browser_->view());
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(view));
  guint state = ModifierMask(key.modifiers);
  guint keyval = 0;
  gint group = 0;
  GdkModifierType consumed;
  if (!gdk_keymap_translate_keyboard_state(keymap, static_cast<guint>(key.native_key_code),
                                           static_cast<GdkModifierType>(state), 0, &keyval, &group, nullptr,
                                           &consumed) &&
      key.character) {
    keyval = gdk_unicode_to_keyval(key.character);
  }
  // The time of the widget's own event when there is one: the keyboard
  // handler tells keys apart by it.
  guint32 time = gtk_get_current_event_time();
  event->key.time = time ? time : NextTime(s);
  event->key.state = static_cast<GdkModifierType>(state);
  event->key.keyval = keyval;
  event->key.hardware_keycode = static_cast<guint16>(key.native_key_code);
  event->key.group = static_cast<guint8>(group);
  event->key.is_modifier = key.windows_key_code == VK_SHIFT || key.windows_key_code == VK_CONTROL ||
                           key.windows_key_code == VK_MENU;
  event->key.string = g_strdup("");
  event->key.length = 0;
  Dispatch(s, event);
}

void WebKitHost::SendFocusEvent(bool set_focus) {
  OffscreenState* s = StateOf(browser_);
  if (!s) return;
  GtkWidget* view = GTK_WIDGET(browser_->view());
  if (set_focus) gtk_widget_grab_focus(view);
  else if (s->menu) s->menu->Cancel();
  GdkEvent* event = NewEvent(s, GDK_FOCUS_CHANGE);
  if (!event) return;
  event->focus_change.in = set_focus;
  // To the view only: an offscreen top-level cannot take GTK's focus-change
  // itself (its window is not an X window).
  gtk_widget_send_focus_change(view, event);
  gdk_event_free(event);
}

// WebKit has no way to be told; its own grab ends with the next release.
void WebKitHost::SendCaptureLostEvent() {
  if (OffscreenState* s = StateOf(browser_)) s->pressed_buttons = 0;
}

}  // namespace quorvel::webkit
