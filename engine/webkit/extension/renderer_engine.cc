#include "engine/webkit/extension/renderer_engine.h"

#include "engine/webkit/extension/console_hook.h"
#include "engine/webkit/protocol.h"
#include "platform/linux/extension_windows.h"
#include "renderer/client_process_app.h"

namespace quorvel::renderer {
namespace {

WebKitWebExtension* g_extension = nullptr;
CefRefPtr<ClientProcessApp> g_app;

void SendConsoleMessage(const char* text, gpointer page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
  if (!page || !text) return;
  WebKitUserMessage* message = webkit_user_message_new(webkit::kConsoleMessage, g_variant_new("(s)", text));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

void InstallConsoleHook(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) sink =
      jsc_value_new_function(context, nullptr, G_CALLBACK(SendConsoleMessage),
                             GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  g_autoptr(JSCValue) install = jsc_context_evaluate(context, kConsoleHookScript, -1);
  if (!install || !jsc_value_is_function(install)) return;
  g_autoptr(JSCValue) result = jsc_value_function_call(install, JSC_TYPE_VALUE, sink, G_TYPE_NONE);
  // A page that broke window.console must not leave an exception behind.
  jsc_context_clear_exception(context);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  InstallConsoleHook(world, page, frame);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage*, gpointer) {}

}  // namespace

void Start(WebKitWebExtension* extension, const GVariant* user_data) {
  g_extension = extension;
  platform::extension::SetInitializationData(const_cast<GVariant*>(user_data));
  g_app = new ClientProcessApp();
  CefRefPtr<CefRenderProcessHandler> handler = g_app->GetRenderProcessHandler();
  handler->OnRenderThreadCreated(CefListValue::Create());
  handler->OnWebKitInitialized();
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
}

}  // namespace quorvel::renderer
