// The engine's own round trip without the client's layers: a web-process
// extension giving pages one function, bareSend(text, callback), which sends
// a user message to the UI process; the reply comes back to the callback.
#include <webkit2/webkit-web-extension.h>

namespace {

WebKitWebExtension* g_extension;
JSCValue* g_callback;  // the callback of the message in flight

void OnReply(GObject* page, GAsyncResult* result, gpointer) {
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  if (!reply || !g_callback) return;
  const char* text = "";
  g_variant_get(webkit_user_message_get_parameters(reply), "(&s)", &text);
  JSCValue* callback = g_callback;
  g_callback = nullptr;
  g_autoptr(JSCValue) r = jsc_value_function_call(callback, G_TYPE_STRING, text, G_TYPE_NONE);
  g_object_unref(callback);
  g_object_unref(reply);
}

void BareSend(const char* text, JSCValue* callback, gpointer page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
  if (!page) return;
  if (g_callback) g_object_unref(g_callback);
  g_callback = JSC_VALUE(g_object_ref(callback));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("ping", g_variant_new("(s)", text)), nullptr,
                                       OnReply, nullptr);
}

void OnCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) fn =
      jsc_value_new_function(js, "bareSend", G_CALLBACK(BareSend), GSIZE_TO_POINTER(webkit_web_page_get_id(page)),
                             nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
  jsc_context_set_value(js, "bareSend", fn);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnCleared), nullptr);
}
