// The smallest GTK + WebKitGTK program that shows a page: the baseline the
// client's start-up time and memory are compared against.
//
//   quorvel_bench_bare_webkit [--acceleration=never|always|on-demand] URL
//     without the option the engine's default settings
//   quorvel_bench_bare_webkit --gl-renderer
//     prints the OpenGL renderer of the display and exits
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

int PrintGlRenderer() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(window);
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(gtk_widget_get_window(window), &error);
  if (context && gdk_gl_context_realize(context, &error)) {
    gdk_gl_context_make_current(context);
    std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    gdk_gl_context_clear_current();
  } else {
    std::printf("none (%s)\n", error ? error->message : "no GL context");
  }
  if (error) g_error_free(error);
  if (context) g_object_unref(context);
  gtk_widget_destroy(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* url = nullptr;
  const char* acceleration = nullptr;
  bool gl_renderer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--acceleration=", 15) == 0)
      acceleration = argv[i] + 15;
    else if (std::strcmp(argv[i], "--gl-renderer") == 0)
      gl_renderer = true;
    else
      url = argv[i];
  }
  if (!url && !gl_renderer) {
    std::fprintf(stderr, "usage: %s [--acceleration=never|always|on-demand] URL | --gl-renderer\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  if (gl_renderer) return PrintGlRenderer();

  WebKitSettings* settings = webkit_settings_new();
  // The client's choice, given by the benchmark, so that both render alike.
  if (acceleration && std::strcmp(acceleration, "never") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  else if (acceleration && std::strcmp(acceleration, "always") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  else if (acceleration && std::strcmp(acceleration, "on-demand") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_main();
  return 0;
}
