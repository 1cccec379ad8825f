// Posts from inside a web process to the browser process's windows: the
// user message that carries one names the window by its title. Whether the
// window takes it is decided there.
#include "engine/webkit/extension/known_windows.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/webkit/extension/renderer_objects.h"
#include "engine/webkit/protocol.h"
#include "platform/embedding.h"

namespace quorvel::renderer {
namespace {

guint64 g_current_page = 0;

// Called by the platform backend for a post to another process's window. No reply callback is
// passed, so true means only that the message was handed to WebKit, not that a window took it.
bool SendPost(const std::string& title, UINT message, WPARAM wparam, LPARAM lparam) {
  WebKitWebExtension* extension = Extension();
  WebKitWebPage* page = extension && g_current_page ? webkit_web_extension_get_page(extension, g_current_page) : nullptr;
  if (!page) return false;
  // g_variant_new reads variadic arguments, so each one is cast to exactly the width its format
  // letter names: u is 32 bits, x is 64.
  GVariant* params = g_variant_new("(suxx)", title.c_str(), static_cast<guint32>(message),
                                   static_cast<gint64>(wparam), static_cast<gint64>(lparam));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(webkit::kPostWindowMessage, params), nullptr,
                                       nullptr, nullptr);
  return true;
}

}  // namespace

void SetCurrentPage(guint64 page_id) { g_current_page = page_id; }

void SetKnownWindows(GVariant* data) {
  std::vector<std::pair<std::string, std::string>> known;
  // Data of another type, or without the entry, leaves the list empty; the platform still gets
  // SendPost.
  g_autoptr(GVariant) windows = data && g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}"))
                                    ? g_variant_lookup_value(data, webkit::kInitWindows, G_VARIANT_TYPE("a(ss)"))
                                    : nullptr;
  if (windows) {
    GVariantIter iter;
    const char* class_name = nullptr;
    const char* title = nullptr;
    // The strings the iterator yields belong to windows, so they are copied into known before it
    // is released.
    g_variant_iter_init(&iter, windows);
    while (g_variant_iter_next(&iter, "(&s&s)", &class_name, &title)) known.emplace_back(class_name, title);
  }
  platform::SetOtherProcessWindows(std::move(known), SendPost);
}

}  // namespace quorvel::renderer
