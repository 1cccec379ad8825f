// The window functions inside a web process, where the program's windows
// live in another process: they are known by class and title from what the
// browser process said when the web process started, and a post to one
// travels there through the engine (SetOtherProcessWindows).
#include <utility>

#include "platform/embedding.h"
#include "platform/window.h"

namespace platform {
namespace {

// Set once at the web process's start, before any page runs; the web
// process's main thread only.
std::vector<std::pair<std::string, std::string>>& Known() {
  static std::vector<std::pair<std::string, std::string>> windows;
  return windows;
}
RelayPost& Relay() {
  static RelayPost relay;
  return relay;
}

}  // namespace

void SetOtherProcessWindows(std::vector<std::pair<std::string, std::string>> windows, RelayPost relay) {
  Known() = std::move(windows);
  Relay() = std::move(relay);
}

// Handles are 1-based indexes into the known windows.
HWND FindWindow(const std::string& class_name, const std::string& title) {
  for (size_t i = 0; i < Known().size(); ++i)
    if (Known()[i].first == class_name && Known()[i].second == title) return reinterpret_cast<HWND>(i + 1);
  return nullptr;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto index = reinterpret_cast<std::uintptr_t>(hwnd);
  if (index == 0 || index > Known().size() || !Relay()) return false;
  return Relay()(Known()[index - 1].second, message, wparam, lparam);
}

}  // namespace platform
