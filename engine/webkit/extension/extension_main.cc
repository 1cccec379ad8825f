// The renderer role: WebKit loads this module into every web process it
// starts. Like the program's own main, it composes the application object.
#include <webkit2/webkit-web-extension.h>

#include "builtin_pages/builtin_pages.h"
#include "engine/webkit/extension/renderer_engine.h"
#include "renderer/client_process_app.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  quorvel::renderer::Start(extension, user_data,
                           [] { return CefRefPtr<CefApp>(new ClientProcessApp(CreateTestPageRenderDelegates)); });
}
