// Window lookup and posting from inside a web process: the browser process
// told the extension which top-level windows existed when it started, and a
// post travels to the browser process as a user message naming the window
// by its title. Whether the window takes it is decided there.
#include "engine/webkit/extension/known_windows.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/webkit/protocol.h"
#include "platform/window.h"

namespace {

// (class name, title) of each window.
std::vector<std::pair<std::string, std::string>>& Known() {
  static std::vector<std::pair<std::string, std::string>> windows;
  return windows;
}

WebKitWebExtension* g_extension = nullptr;
guint64 g_current_page = 0;

}  // namespace

namespace quorvel::renderer {

void SetCurrentPage(guint64 page_id) { g_current_page = page_id; }

void SetKnownWindows(WebKitWebExtension* extension, GVariant* data) {
  g_extension = extension;
  Known().clear();
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}"))) return;
  g_autoptr(GVariant) windows = g_variant_lookup_value(data, webkit::kInitWindows, G_VARIANT_TYPE("a(ss)"));
  if (!windows) return;
  GVariantIter iter;
  const char* class_name = nullptr;
  const char* title = nullptr;
  g_variant_iter_init(&iter, windows);
  while (g_variant_iter_next(&iter, "(&s&s)", &class_name, &title)) Known().emplace_back(class_name, title);
}

}  // namespace quorvel::renderer

namespace platform {

// Handles are 1-based indexes into the known windows.
HWND FindWindow(const std::string& class_name, const std::string& title) {
  for (size_t i = 0; i < Known().size(); ++i)
    if (Known()[i].first == class_name && Known()[i].second == title) return reinterpret_cast<HWND>(i + 1);
  return nullptr;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  size_t index = reinterpret_cast<size_t>(hwnd);
  if (index == 0 || index > Known().size() || !g_extension) return false;
  WebKitWebPage* page = g_current_page ? webkit_web_extension_get_page(g_extension, g_current_page) : nullptr;
  if (!page) return false;
  GVariant* params = g_variant_new("(suxx)", Known()[index - 1].second.c_str(), static_cast<guint32>(message),
                                   static_cast<gint64>(wparam), static_cast<gint64>(lparam));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(quorvel::webkit::kPostWindowMessage, params),
                                       nullptr, nullptr, nullptr);
  return true;
}

}  // namespace platform
