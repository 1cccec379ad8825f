// The renderer role: WebKit loads this module into every web process it
// starts. Like the program's own main, it composes the application object,
// and the request handler that the pages' requests pass.
#include <webkit2/webkit-web-extension.h>

#include "browser/request_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "builtin_pages/client_scheme_handler.h"
#include "engine/webkit/extension/renderer_engine.h"
#include "engine/webkit/extension/requests.h"
#include "renderer/client_process_app.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  quorvel::renderer::Start(extension, user_data, [] {
    return CefRefPtr<CefApp>(new ClientProcessApp(CreateTestPageRenderDelegates, RegisterClientScheme));
  });
  quorvel::renderer::StartRequestHandling(extension, new RequestHandler());
}
