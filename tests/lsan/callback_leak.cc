// Leaks on purpose, from callbacks the web engine calls, so that
// callback_leak_test.py can show LeakSanitizer reports them: a string and an
// array in a page's load-changed handler, a request made there through the
// engine's public API, and a string in a script function's callback. The
// engine's own blocks from the same page load must not be reported.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

namespace {

// Each leaked block is stored here and then dropped.
void* volatile g_sink = nullptr;

__attribute__((noinline)) void LeakInLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer loop) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_sink = g_strdup("a string of ours");
  g_sink = new int[5];
  g_sink = webkit_uri_request_new("http://127.0.0.1/a-request-of-ours");
  g_sink = nullptr;
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

__attribute__((noinline)) void LeakInScriptCall(gpointer) {
  g_sink = g_strdup("a string of ours from a script call");
  g_sink = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(LeakInLoadChanged), loop);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>page</p>", "http://127.0.0.1/");
  g_main_loop_run(loop);
  gtk_widget_destroy(window);
  g_main_loop_unref(loop);

  // After the engine's first view: a script context made before it keeps
  // the page from loading.
  JSCContext* context = jsc_context_new();
  JSCValue* function = jsc_value_new_function(context, "leak", G_CALLBACK(LeakInScriptCall), nullptr, nullptr,
                                              G_TYPE_NONE, 0);
  jsc_context_set_value(context, "leak", function);
  g_object_unref(jsc_context_evaluate(context, "leak()", -1));
  g_object_unref(function);
  g_object_unref(context);
  g_print("done\n");
  return 0;
}
