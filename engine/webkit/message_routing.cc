// User messages between a browser's view and its page, both ways: page
// messages to and from the client, and the engine's own messages from the
// web-process extension (console text, posts to the program's windows).
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/gvariant_values.h"
#include "engine/webkit/protocol.h"
#include "platform/embedding.h"

namespace quorvel::webkit {
namespace {

std::string ChildBytes(GVariant* tuple, gsize index) {
  g_autoptr(GVariant) child = g_variant_get_child_value(tuple, index);
  return ValidUtf8(BytesOf(child));
}

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, WebKitBrowser* browser) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_str_equal(name, kPageMessage)) {
    CefRefPtr<CefProcessMessage> page_message = PageMessageFromVariant(params);
    if (!page_message) return TRUE;  // malformed, or beyond the list budget
    CefRefPtr<WebKitBrowser> keep = browser;  // the client may close it meanwhile
    // What the client sends while handling it answers the frame's origin.
    browser->handling_origins.push_back(page_message->GetFrameOrigin());
    browser->client()->OnProcessMessageReceived(browser, PID_RENDERER, page_message);
    browser->handling_origins.pop_back();
    return TRUE;
  }
  if (g_str_equal(name, kConsoleMessage) && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(aysu)"))) {
    g_autoptr(GVariant) line = g_variant_get_child_value(params, 2);
    if (CefRefPtr<CefDisplayHandler> display = browser->client()->GetDisplayHandler())
      display->OnConsoleMessage(browser, ChildBytes(params, 0), ChildBytes(params, 1),
                                static_cast<int>(g_variant_get_uint32(line)));
    return TRUE;
  }
  if (g_str_equal(name, kPostWindowMessage) && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(suxx)"))) {
    const char* title = nullptr;
    guint32 window_message = 0;
    gint64 wparam = 0, lparam = 0;
    g_variant_get(params, "(&suxx)", &title, &window_message, &wparam, &lparam);
    // Only a window the web process was told about, found again by title,
    // and only what that window takes from other processes.
    platform::PostFromOtherProcess(title, window_message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
    return TRUE;
  }
  return TRUE;  // nothing else comes from the extension
}

}  // namespace

void ConnectMessageRouting(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "user-message-received", G_CALLBACK(OnUserMessage), browser);
}

bool WebKitBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_RENDERER || closed_) return false;
  std::string origin = message->GetFrameOrigin();
  if (origin.empty() && !handling_origins.empty()) origin = handling_origins.back();
  GVariant* params = PageMessageToVariant(*message, origin);
  if (!params) return false;  // beyond the list budget
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kPageMessage, params), nullptr, nullptr,
                                       nullptr);
  return true;
}

}  // namespace quorvel::webkit
