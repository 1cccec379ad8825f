// Window state and placement on the fake windows: one monitor, whose work
// area is the fake's work_area.
#include "platform/window_placement.h"
#include "tests/fakes/fake_platform.h"

namespace platform {

// Climbs the parent links and returns the window at the top, which may be the one passed in. An
// unknown or destroyed start gives null, as does a parent handle the fake does not know.
HWND GetRootWindow(HWND hwnd) {
  fake::FakeWindow* w = fake::Platform::Get().Window(hwnd);
  if (!w || w->destroyed) return nullptr;
  while (w->parent) {
    hwnd = w->parent;
    w = fake::Platform::Get().Window(hwnd);
    if (!w) return nullptr;
  }
  return hwnd;
}

WindowShowState GetWindowShowState(HWND top_level) {
  fake::FakeWindow* w = fake::Platform::Get().Window(top_level);
  // Iconic is tested first, so a window that is also zoomed counts as minimized.
  if (w && w->iconic) return WindowShowState::kMinimized;
  if (w && w->zoomed) return WindowShowState::kMaximized;
  return WindowShowState::kNormal;
}

RECT GetMonitorWorkArea(HWND) { return fake::Platform::Get().work_area; }

bool PlaceWindow(HWND top_level, const RECT& bounds) {
  fake::FakeWindow* w = fake::Platform::Get().Window(top_level);
  if (!w) return false;
  // Clearing both flags makes GetWindowShowState report kNormal afterwards.
  w->iconic = w->zoomed = false;
  w->visible = true;
  w->rect = bounds;
  return true;
}

}  // namespace platform
