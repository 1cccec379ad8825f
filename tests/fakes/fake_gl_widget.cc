// The GL widget as a fake window that remembers its client.
#include "platform/gl_widget.h"
#include "tests/fakes/fake_platform.h"

namespace platform {

using fake::FakeWindow;
using fake::Platform;

// The rect comes in relative to the parent and is stored in screen coordinates: with the parent at
// left 100, a rect from 10 to 60 becomes 110 to 160. Without a live parent there is nothing to
// offset from, so creation fails with null.
HWND CreateGlWidget(HWND parent, const RECT& rect, GlWidgetClient* client) {
  Platform& p = Platform::Get();
  FakeWindow* owner = p.Window(parent);
  if (!owner || owner->destroyed || p.fail_window_creation) return nullptr;
  auto* w = new FakeWindow;
  w->class_name = "gl-widget";
  w->parent = parent;
  w->rect = {owner->rect.left + rect.left, owner->rect.top + rect.top, owner->rect.left + rect.right,
             owner->rect.top + rect.bottom};
  w->visible = true;
  w->gl_client = client;
  // The list owns the window from here on; Platform::Reset deletes it.
  p.windows.push_back(w);
  return reinterpret_cast<HWND>(w);
}

bool MakeGlWidgetCurrent(HWND widget) { return IsWindow(widget) && Platform::Get().gl_current; }

void QueueGlWidgetRender(HWND widget) {
  if (FakeWindow* w = Platform::Get().Window(widget)) ++w->gl_renders;
}

void FocusGlWidget(HWND) {}

void SetGlWidgetCursor(HWND widget, void* native_cursor) {
  if (FakeWindow* w = Platform::Get().Window(widget)) w->cursor = native_cursor;
}

// Client and origin are left untouched when the widget is unknown or destroyed.
bool GetGlWidgetGeometry(HWND widget, RECT& client, POINT& screen_origin) {
  if (!IsWindow(widget)) return false;
  FakeWindow* w = Platform::Get().Window(widget);
  client = {0, 0, w->rect.width(), w->rect.height()};
  screen_origin = {w->rect.left, w->rect.top};
  return true;
}

// The task is stored with its delay and not run. The lock lets other threads post while the test
// works.
void PostDelayedUiTask(unsigned delay_ms, std::function<void()> task) {
  Platform& p = Platform::Get();
  std::lock_guard<std::mutex> lock(p.mu);
  p.delayed_tasks.emplace_back(delay_ms, std::move(task));
}

DoubleClickSettings GetDoubleClickSettings() { return {4, 4, 500}; }

}  // namespace platform
