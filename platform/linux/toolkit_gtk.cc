// GTK on the user's X or Wayland display. GTK alone would print warnings
// (an uninstalled locale) and Xlib would print the server's refusal straight
// to stderr before gtk_init_check gives up, so the display is looked at first.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <clocale>
#include <cstdio>

#include "platform/files.h"
#include "platform/toolkit.h"

namespace platform {
namespace {

bool Empty(const char* s) { return !s || !*s; }

// Why the X server named by display cannot be used, or "" when it can. A
// server that refuses a client has libxcb write its reason to descriptor 2,
// which therefore points at /dev/null during the probe.
std::string X11Problem(const char* display) {
  std::fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen);
  int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  switch (error) {
    case 0:
      return "";
    case XCB_CONN_ERROR:
      return "no X server answers there, or it refused the connection";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "that is not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    default:
      return "the X server refused the connection (error " + std::to_string(error) + ")";
  }
}

}  // namespace

std::string StartToolkit() {
  // GTK would warn about a locale the system does not have; fall back quietly.
  gtk_disable_setlocale();
  if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_ALL, "C.UTF-8");
  // GTK names the program after argv[0], which it never sees here: the
  // program's file names it instead (the class of windows that name none).
  if (!g_get_prgname()) {
    g_autofree char* name = g_path_get_basename(ModuleFileName().c_str());
    g_set_prgname(name);
  }
  // The programs place their windows and keep some above the others, which
  // Wayland compositors do not allow: X11 first (XWayland there).
  gdk_set_allowed_backends("x11,*");
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if (Empty(display) && Empty(wayland)) return "cannot open a display: DISPLAY is not set";
  // Only X11 will be tried: look before GTK does.
  if (Empty(wayland)) {
    std::string problem = X11Problem(display);
    if (!problem.empty()) return std::string("cannot open the display ") + display + ": " + problem;
  }
  // Our switches are not GTK's: keep GTK away from argv.
  if (!gtk_init_check(nullptr, nullptr))
    return std::string("cannot open the display ") + (Empty(display) ? wayland : display);
  return "";
}

}  // namespace platform
