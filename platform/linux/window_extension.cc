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

WebKitWebExtension* g_extension = nullptr;
guint64 g_current_page = 0;

}  // namespace

namespace extension {

void SetCurrentPage(guint64 page_id) { g_current_page = page_id; }

void SetInitializationData(WebKitWebExtension* extension, GVariant* data) {
  g_extension = extension;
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

// The post travels to the UI process, which finds the window again by its
// title and posts there.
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
