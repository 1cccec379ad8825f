/*
 * Moves each task to the heap and gives it to a one-shot GLib source, which deletes it through
 * DeleteTask whether it ran or was cancelled.
 */
#include "platform/gtk/ui_thread.h"

#include <utility>

namespace platform::gtk {
namespace {

using Task = std::function<void()>;

gboolean RunTask(gpointer data) {
  (*static_cast<Task*>(data))();
  // Ends the source, so a timeout does not repeat.
  return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

guint PostUiTask(std::function<void()> task, int priority, unsigned delay_ms) {
  auto* held = new Task(std::move(task));
  if (delay_ms == 0) return g_idle_add_full(priority, RunTask, held, DeleteTask);
  return g_timeout_add_full(priority, delay_ms, RunTask, held, DeleteTask);
}

}  // namespace platform::gtk
