#include "tests/engine/engine_test_support.h"

#include <gtk/gtk.h>

namespace engine_test {

bool SpinUntil(const std::function<bool()>& done, int timeout_ms) {
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

std::string Evaluate(WebKitWebView* view, const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (!value) {
          r->text = std::string("<exception: ") + (error ? error->message : "?") + ">";
          g_clear_error(&error);
        } else {
          char* s = jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : jsc_value_to_string(value);
          r->text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        }
        r->done = true;
      },
      &result);
  SpinUntil([&] { return result.done; });
  return result.text;
}

}  // namespace engine_test
