#include "platform/gtk/widget_handles.h"

#include <cstdint>
#include <unordered_map>

#include "platform/window.h"

namespace platform::gtk {
namespace {

// Touched on the UI thread only.
std::unordered_map<std::uintptr_t, GtkWidget*>& Live() {
  static std::unordered_map<std::uintptr_t, GtkWidget*> live;
  return live;
}
std::uintptr_t g_last_id = 0;

GQuark IdQuark() {
  static GQuark quark = g_quark_from_static_string("qv-handle");
  return quark;
}

// Connected after every other "destroy" handler, so that those still find
// the window by its handle.
void ForgetDestroyed(GtkWidget*, gpointer id) { Live().erase(GPOINTER_TO_SIZE(id)); }
// A widget registered after its destruction is still forgotten before its
// memory goes.
void ForgetFinalized(gpointer id, GObject*) { Live().erase(GPOINTER_TO_SIZE(id)); }

}  // namespace

HWND HandleOf(GtkWidget* widget) {
  if (!widget) return nullptr;
  g_return_val_if_fail(IsUiThread(), nullptr);
  // A destroyed widget keeps its old id, which no longer resolves.
  if (gpointer id = g_object_get_qdata(G_OBJECT(widget), IdQuark())) return static_cast<HWND>(id);
  std::uintptr_t id = ++g_last_id;
  g_object_set_qdata(G_OBJECT(widget), IdQuark(), reinterpret_cast<gpointer>(id));
  Live()[id] = widget;
  g_signal_connect_after(widget, "destroy", G_CALLBACK(ForgetDestroyed), GSIZE_TO_POINTER(id));
  g_object_weak_ref(G_OBJECT(widget), ForgetFinalized, GSIZE_TO_POINTER(id));
  return reinterpret_cast<HWND>(id);
}

GtkWidget* WidgetOf(HWND hwnd) {
  if (!hwnd) return nullptr;
  g_return_val_if_fail(IsUiThread(), nullptr);
  auto it = Live().find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == Live().end() ? nullptr : it->second;
}

}  // namespace platform::gtk
