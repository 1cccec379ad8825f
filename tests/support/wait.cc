#include "tests/support/wait.h"

#include <glib.h>

namespace test_support {

double TimeScale() {
  static const double scale = [] {
    const char* text = g_getenv("QUORVEL_TEST_TIME_SCALE");
    const double value = text ? g_ascii_strtod(text, nullptr) : 1.0;
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms * TimeScale() * 1000);
  // Blocking iterations handle events as soon as they come; the ticker only
  // makes sure the condition and the deadline are looked at meanwhile.
  const guint ticker = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(ticker);
  return ok;
}

}  // namespace test_support
