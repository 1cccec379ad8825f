// quorvel-error: the notice the installer shows when an install fails.
//
// It shows one modal, always-on-top dialog and exits with 0 once the user
// dismisses it with "确定", Enter or Esc. Command-line arguments are
// ignored, with one exception: "--version" as the only argument prints the
// version and exits 0 without needing a display.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_template.h"
#include "error_config.h"
#include "placement.h"
#include "platform/linux/dialog_units.h"

namespace {

using namespace quorvel_error;

constexpr char kProgramName[] = "quorvel-error";
constexpr char kIconResourceDir[] = "/cn/quorvel/Error/icons/";
constexpr const char* kIconSizes[] = {"16", "32", "48", "128"};

// Buttons lose the theme's minimum height and padding so they fit the
// template's 14-unit-high rectangle like a Windows push button does.
constexpr char kCss[] =
    "* { font-size: 9pt; }\n"
    "button { min-height: 0; min-width: 0; padding: 0 4px; }\n";

GList* LoadIcons() {
  GList* icons = nullptr;
  for (const char* size : kIconSizes) {
    const std::string path = std::string(kIconResourceDir) + size + ".png";
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), &error);
    if (icon == nullptr) {
      g_warning("icon %s: %s", path.c_str(), error->message);
      g_error_free(error);
      continue;
    }
    icons = g_list_append(icons, icon);
  }
  return icons;
}

// Base units of the dialog font, measured on `widget` once the 9 pt style
// is in place, so the layout follows the real font and the screen's DPI as
// it does on Windows.
BaseUnits MeasureBaseUnits(GtkWidget* widget) {
  return platform::MeasureBaseUnits(gtk_widget_get_pango_context(widget), nullptr);
}

GtkWidget* AddStatic(GtkFixed* fixed, const char* text, const PixelRect& rect) {
  GtkWidget* label = gtk_label_new(text);
  // Left-aligned, top-aligned and wrapped inside its rectangle, like a
  // Windows SS_LEFT static, rather than stretching the dialog.
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_widget_set_size_request(label, rect.width, rect.height);
  gtk_fixed_put(fixed, label, rect.x, rect.y);
  return label;
}

void Dismiss(GtkWidget* /*button*/, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  gtk_main_quit();
}

gboolean OnKeyPress(GtkWidget* /*window*/, GdkEventKey* event, gpointer button) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Enter presses the default button wherever the focus is.
      gtk_button_clicked(GTK_BUTTON(button));
      return TRUE;
    case GDK_KEY_Escape:
      // IDCANCEL: ends the dialog just like "确定".
      gtk_button_clicked(GTK_BUTTON(button));
      return TRUE;
    default:
      return FALSE;
  }
}

// A caption but no system menu: only the title and border are drawn and the
// window manager offers moving only, so there is no close, minimise or
// maximise box. GTK resets the functions while realizing, hence "after".
void OnRealize(GtkWidget* window, gpointer) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  gdk_window_set_decorations(
      gdk_window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
  gdk_window_set_functions(gdk_window, GDK_FUNC_MOVE);
}

ScreenRect PointerWorkArea(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

void InstallCss() {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

GtkWidget* BuildDialog() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, kCaption);
  gtk_window_set_resizable(win, FALSE);
  gtk_window_set_deletable(win, FALSE);
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  // WS_EX_TOPMOST | WS_EX_APPWINDOW, DS_SYSMODAL, DS_SETFOREGROUND.
  gtk_window_set_keep_above(win, TRUE);
  gtk_window_set_skip_taskbar_hint(win, FALSE);
  gtk_window_set_skip_pager_hint(win, FALSE);
  gtk_window_set_modal(win, TRUE);
  gtk_window_set_focus_on_map(win, TRUE);
  gtk_window_set_accept_focus(win, TRUE);
  if (GList* icons = LoadIcons()) {
    gtk_window_set_icon_list(win, icons);
    g_list_free_full(icons, g_object_unref);
  }

  const BaseUnits units = MeasureBaseUnits(window);
  const PixelRect client = ToPixels(kDialogRect, units);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, client.width, client.height);
  gtk_container_add(GTK_CONTAINER(window), fixed);

  AddStatic(GTK_FIXED(fixed), kFirstLineText, ToPixels(kFirstLineRect, units));
  const std::string second_line = std::string(kSecondLinePrefix) + kFeedbackContact;
  AddStatic(GTK_FIXED(fixed), second_line.c_str(), ToPixels(kSecondLineRect, units));

  const PixelRect ok_rect = ToPixels(kOkButtonRect, units);
  GtkWidget* ok = gtk_button_new_with_label(kOkLabel);
  gtk_widget_set_size_request(ok, ok_rect.width, ok_rect.height);
  gtk_fixed_put(GTK_FIXED(fixed), ok, ok_rect.x, ok_rect.y);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_window_set_default(win, ok);
  gtk_window_set_focus(win, ok);
  g_signal_connect(ok, "clicked", G_CALLBACK(Dismiss), window);

  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), ok);
  // There is no close box, so a close request from the window manager is
  // refused; only the button, Enter and Esc end the dialog.
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
  g_signal_connect_after(window, "realize", G_CALLBACK(OnRealize), nullptr);

  // Static gravity puts the client area itself where we ask, whatever the
  // window manager's frame looks like: the 207 x 110 unit area is centred
  // and the title bar sits above it.
  const ScreenPoint origin =
      CenterInWorkArea(PointerWorkArea(window), client.width, client.height);
  gtk_window_set_gravity(win, GDK_GRAVITY_STATIC);
  gtk_window_move(win, origin.x, origin.y);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", kProgramName, kVersion);
    return 0;
  }

  g_set_prgname(kProgramName);
  // Wayland compositors ignore keep-above and client positioning, so prefer
  // X11 (XWayland there) and fall back to whatever else is available.
  gdk_set_allowed_backends("x11,*");
  // GTK never sees our arguments: options such as --display or --class must
  // not change what is shown, and unknown ones must not abort start-up.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s: cannot open the display\n", kProgramName);
    return 1;
  }

  InstallCss();
  GtkWidget* window = BuildDialog();
  gtk_widget_show_all(window);
  // DS_SETFOREGROUND: ask to be the active window once mapped.
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
