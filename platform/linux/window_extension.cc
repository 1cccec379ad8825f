// Window lookup and posting from inside a web process: the UI process told
// the extension which top-level windows existed when it started, and a post
// travels to the UI process as a user message.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/webkit/protocol.h"
#include "platform/linux/extension_windows.h"
#include "platform/window.h"

namespace platform {
namespace {

std::vector<std::pair<std::string, std::string>>& Known() {
  static std::vector<std::pair<std::string, std::string>> windows;
  return windows;
}

}  // namespace

namespace extension {

void SetInitializationData(GVariant* data) {
  Known().clear();
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}"))) return;
  g_autoptr(GVariant) windows = g_variant_lookup_value(data, quorvel::webkit::kInitWindows, G_VARIANT_TYPE("a(ss)"));
  if (!windows) return;
  GVariantIter iter;
  const char* cls = nullptr;
  const char* title = nullptr;
  g_variant_iter_init(&iter, windows);
  while (g_variant_iter_next(&iter, "(&s&s)", &cls, &title)) Known().emplace_back(cls, title);
}

}  // namespace extension

// Handles are 1-based indexes into the known windows.
HWND FindWindow(const std::string& class_name, const std::string& title) {
  for (size_t i = 0; i < Known().size(); ++i)
    if (Known()[i].first == class_name && Known()[i].second == title) return reinterpret_cast<HWND>(i + 1);
  return nullptr;
}

}  // namespace platform
