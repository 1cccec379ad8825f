// The renderer role: WebKit loads this module into every web process it starts.
#include <webkit2/webkit-web-extension.h>

#include "engine/webkit/extension/renderer_engine.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  quorvel::renderer::Start(extension, user_data);
}
