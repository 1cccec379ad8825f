// The engine in the web process: builds the application object and turns
// WebKit's web-process events into its render-process callbacks.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace quorvel::renderer {

void Start(WebKitWebExtension* extension, const GVariant* user_data);

}  // namespace quorvel::renderer
