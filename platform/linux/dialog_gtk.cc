// Modeless dialogs laid out from dialog templates on GTK.
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/dialog.h"
#include "platform/gtk/widget_handles.h"
#include "platform/linux/dialog_units.h"
#include "platform/window.h"

namespace platform {
namespace {

using gtk::HandleOf;
using gtk::WidgetOf;

// Push buttons as small as a Windows push button, so that they fit the
// template's rectangles (14 units high) instead of the theme's minimum.
constexpr char kButtonCss[] = "button { min-height: 0; min-width: 0; padding: 0 4px; }";

// The template's font where the system has it, else the desktop's own
// family, at the template's size.
PangoFontDescription* TemplateFont(GtkWidget* dialog, const DialogTemplate& t) {
  PangoFontDescription* font =
      pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(dialog)));
  const char* desktop_family = pango_font_description_get_family(font);
  std::string families = t.font_name;
  if (desktop_family) families += std::string(families.empty() ? "" : ",") + desktop_family;
  if (!families.empty()) pango_font_description_set_family(font, families.c_str());
  pango_font_description_set_size(font, t.font_points * PANGO_SCALE);
  return font;
}

void SetFont(GtkWidget* widget, const PangoFontDescription* font) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_font(widget, font);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

struct DialogData {
  DialogCommandHandler on_command;
  bool system_menu = false;
  std::map<int, GtkWidget*> controls;
  std::map<int, guint> timers;
};

DialogData* Data(GtkWidget* dialog) {
  return dialog ? static_cast<DialogData*>(g_object_get_data(G_OBJECT(dialog), "qv-dialog")) : nullptr;
}

void Command(GtkWidget* dialog, int id) {
  DialogData* d = Data(dialog);
  if (d && d->on_command) d->on_command(id);
}

gboolean OnKey(GtkWidget* dialog, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_Escape) {
    Command(dialog, IDCANCEL);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter) {
    Command(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

// A caption with a system menu offers closing and moving only, as a Windows
// dialog frame does: no minimise or maximise box. GTK sets the functions
// while realizing, hence "after".
void OnRealizeCaptioned(GtkWidget* dialog, gpointer system_menu) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  const bool menu = GPOINTER_TO_INT(system_menu) != 0;
  gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                                                  (menu ? GDK_DECOR_MENU : 0)));
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | (menu ? GDK_FUNC_CLOSE : 0)));
}

// The window manager's close request is the close box's: without one, as
// on a dialog without a system menu, it does nothing.
gboolean OnDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
  DialogData* d = Data(dialog);
  if (d && d->system_menu) Command(dialog, IDCANCEL);
  return TRUE;
}

// The work area of the monitor under the pointer (else the primary one).
PixelRect PointerWorkArea(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// Every image in a resource folder, one per size.
GList* LoadIcons(const std::string& folder) {
  GList* icons = nullptr;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  char** names = g_resources_enumerate_children(prefix.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  for (char** name = names; name && *name; ++name) {
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource((prefix + *name).c_str(), nullptr))
      icons = g_list_append(icons, icon);
  }
  g_strfreev(names);
  return icons;
}

gboolean RestackOverOwner(GtkWidget* owner, GdkEvent*, GtkWidget* dialog) {
  g_signal_handlers_disconnect_by_func(owner, reinterpret_cast<gpointer>(RestackOverOwner), dialog);
  GdkWindow* dialog_window = gtk_widget_get_window(dialog);
  GdkWindow* owner_window = gtk_widget_get_window(owner);
  if (dialog_window && owner_window && gtk_widget_get_visible(dialog)) {
    gdk_window_set_transient_for(dialog_window, owner_window);
    gdk_window_raise(dialog_window);
  }
  return FALSE;
}

void FreeData(gpointer data) {
  auto* d = static_cast<DialogData*>(data);
  for (auto& [id, source] : d->timers) g_source_remove(source);
  delete d;
}

}  // namespace

HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DialogCommandHandler on_command) {
  GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  PangoFontDescription* font = TemplateFont(dialog, t);
  // Dialog units follow the dialog's font, as they do on Windows.
  const BaseUnits u = MeasureBaseUnits(gtk_widget_get_pango_context(dialog), font);
  gtk_window_set_title(GTK_WINDOW(dialog), t.caption.c_str());
  gtk_window_set_decorated(GTK_WINDOW(dialog), t.has_caption);
  gtk_window_set_deletable(GTK_WINDOW(dialog), t.system_menu);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), t.tool_window);
  gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (GtkWidget* owner_widget = WidgetOf(owner); owner_widget && GTK_IS_WINDOW(owner_widget)) {
    // An owned dialog stays above its owner and hides with it. Keeping it
    // above everything as well makes some window managers stop the owner's
    // repaints, so only ownerless dialogs are kept above all windows.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(owner_widget));
    // Shown before its owner (the loading dialog, made while the main window
    // is created), the window manager meets a dialog owned by a window it
    // has not seen and stacks it as a stranger: below the owner once that
    // shows, and below it in full screen. Told again when the owner shows.
    if (!gtk_widget_get_mapped(owner_widget))
      g_signal_connect_object(owner_widget, "map-event", G_CALLBACK(RestackOverOwner), dialog, GConnectFlags(0));
  } else {
    gtk_window_set_keep_above(GTK_WINDOW(dialog), t.topmost);
  }
  if (!t.role.empty()) gtk_window_set_role(GTK_WINDOW(dialog), t.role.c_str());
  if (!t.icon.empty()) {
    if (GList* icons = LoadIcons(t.icon)) {
      gtk_window_set_icon_list(GTK_WINDOW(dialog), icons);
      g_list_free_full(icons, g_object_unref);
    }
  }
  const PixelRect frame = ToPixels({t.x, t.y, t.width, t.height}, u);
  gtk_widget_set_size_request(dialog, frame.width, frame.height);
  if (t.center) {
    // Static gravity places the client area itself, whatever frame the
    // window manager draws around it.
    const PixelPoint origin = CenterInWorkArea(PointerWorkArea(dialog), frame.width, frame.height);
    gtk_window_set_gravity(GTK_WINDOW(dialog), GDK_GRAVITY_STATIC);
    gtk_window_move(GTK_WINDOW(dialog), origin.x, origin.y);
  } else {
    gtk_window_move(GTK_WINDOW(dialog), frame.x, frame.y);
  }

  auto* data = new DialogData{std::move(on_command), t.system_menu, {}, {}};
  g_object_set_data_full(G_OBJECT(dialog), "qv-dialog", data, FreeData);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(dialog), fixed);
  GtkCssProvider* button_css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(button_css, kButtonCss, -1, nullptr);
  for (const DialogControl& c : t.controls) {
    GtkWidget* w = nullptr;
    switch (c.kind) {
      case DialogControl::kPushButton:
      case DialogControl::kDefPushButton: {
        w = gtk_button_new_with_label(c.text.c_str());
        gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(button_css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        SetFont(gtk_bin_get_child(GTK_BIN(w)), font);
        if (c.kind == DialogControl::kDefPushButton) {
          gtk_widget_set_can_default(w, TRUE);
          gtk_window_set_default(GTK_WINDOW(dialog), w);
          gtk_window_set_focus(GTK_WINDOW(dialog), w);
        }
        int id = c.id;
        g_signal_connect_data(w, "clicked", G_CALLBACK(+[](GtkWidget* button, gpointer id) {
                                Command(gtk_widget_get_toplevel(button), GPOINTER_TO_INT(id));
                              }),
                              GINT_TO_POINTER(id), nullptr, GConnectFlags(0));
        break;
      }
      case DialogControl::kStaticLeft:
        w = gtk_label_new(c.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(w), 0.0f);
        gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(w), PANGO_WRAP_WORD_CHAR);
        SetFont(w, font);
        break;
      case DialogControl::kStaticCenter:
      case DialogControl::kStaticCenterVCenter:
        w = gtk_label_new(c.text.c_str());
        gtk_label_set_justify(GTK_LABEL(w), GTK_JUSTIFY_CENTER);
        gtk_widget_set_halign(w, GTK_ALIGN_CENTER);
        SetFont(w, font);
        break;
      case DialogControl::kProgressBar: {
        w = gtk_progress_bar_new();
        // A bar as thick as its rectangle, like a Windows progress bar,
        // rather than the theme's thin line.
        GtkCssProvider* thickness = gtk_css_provider_new();
        const std::string css = "progressbar trough, progressbar progress { min-height: " +
                                std::to_string(std::max(1, ToPixels({0, 0, 0, c.height}, u).height - 2)) + "px; }";
        gtk_css_provider_load_from_data(thickness, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(thickness),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(thickness);
        g_object_set_data(G_OBJECT(w), "qv-low", GINT_TO_POINTER(0));
        g_object_set_data(G_OBJECT(w), "qv-high", GINT_TO_POINTER(100));
        g_object_set_data(G_OBJECT(w), "qv-pos", GINT_TO_POINTER(0));
        break;
      }
    }
    const PixelRect r = ToPixels({c.x, c.y, c.width, c.height}, u);
    gtk_widget_set_size_request(w, r.width, r.height);
    gtk_fixed_put(GTK_FIXED(fixed), w, r.x, r.y);
    data->controls[c.id] = w;
  }
  g_object_unref(button_css);
  pango_font_description_free(font);
  gtk_widget_show_all(fixed);
  if (t.disabled) gtk_widget_set_sensitive(fixed, FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(dialog), !t.disabled);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDelete), nullptr);
  if (t.foreground) g_signal_connect_after(dialog, "show", G_CALLBACK(gtk_window_present), nullptr);
  if (t.has_caption)
    g_signal_connect_after(dialog, "realize", G_CALLBACK(OnRealizeCaptioned), GINT_TO_POINTER(t.system_menu));
  return HandleOf(dialog);
}

HWND GetDlgItem(HWND dialog, int control_id) {
  DialogData* d = Data(WidgetOf(dialog));
  if (!d) return nullptr;
  auto it = d->controls.find(control_id);
  return it == d->controls.end() ? nullptr : HandleOf(it->second);
}

void ProgressSetRange(HWND progress, int low, int high) {
  GtkWidget* w = WidgetOf(progress);
  if (!w) return;
  g_object_set_data(G_OBJECT(w), "qv-low", GINT_TO_POINTER(low));
  g_object_set_data(G_OBJECT(w), "qv-high", GINT_TO_POINTER(high));
}

void ProgressSetPos(HWND progress, int pos) {
  GtkWidget* w = WidgetOf(progress);
  if (!w) return;
  int low = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qv-low"));
  int high = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qv-high"));
  // The bar keeps any value inside its range.
  pos = pos < low ? low : pos > high ? high : pos;
  g_object_set_data(G_OBJECT(w), "qv-pos", GINT_TO_POINTER(pos));
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), high > low ? double(pos - low) / (high - low) : 0);
}

void SetDlgItemText(HWND dialog, int control_id, const std::string& text) {
  HWND item = GetDlgItem(dialog, control_id);
  GtkWidget* w = item ? WidgetOf(item) : nullptr;
  if (w && GTK_IS_LABEL(w)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}

int ProgressGetPos(HWND progress) {
  GtkWidget* w = WidgetOf(progress);
  return w ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qv-pos")) : 0;
}

void SetTimer(HWND hwnd, int timer_id, unsigned period_ms, std::function<void()> callback) {
  DialogData* d = Data(WidgetOf(hwnd));
  if (!d) return;
  KillTimer(hwnd, timer_id);
  auto* fn = new std::function<void()>(std::move(callback));
  d->timers[timer_id] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, period_ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
      },
      fn, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void KillTimer(HWND hwnd, int timer_id) {
  DialogData* d = Data(WidgetOf(hwnd));
  if (!d) return;
  auto it = d->timers.find(timer_id);
  if (it == d->timers.end()) return;
  g_source_remove(it->second);
  d->timers.erase(it);
}

}  // namespace platform
