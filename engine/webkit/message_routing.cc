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

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, WebKitBrowser* browser) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_str_equal(name, kConsoleMessage) && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    if (CefRefPtr<CefDisplayHandler> display = browser->client()->GetDisplayHandler())
      display->OnConsoleMessage(browser, text, "", 0);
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
  // Page messages always carry a list.
  if (params && !g_variant_is_of_type(params, G_VARIANT_TYPE("av"))) return TRUE;
  CefRefPtr<CefProcessMessage> process_message = CefProcessMessage::Create(name);
  VariantToList(params, *process_message->GetArgumentList());
  browser->client()->OnProcessMessageReceived(browser, PID_RENDERER, process_message);
  return TRUE;
}

}  // namespace

void ConnectMessageRouting(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "user-message-received", G_CALLBACK(OnUserMessage), browser);
}

bool WebKitBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_RENDERER || closed_) return false;
  WebKitUserMessage* user_message =
      webkit_user_message_new(message->GetName().c_str(), ListToVariant(*message->GetArgumentList()));
  webkit_web_view_send_message_to_page(view_, user_message, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace quorvel::webkit
