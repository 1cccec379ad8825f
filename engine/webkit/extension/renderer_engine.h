// The engine in the web process: turns WebKit's web-process events into the
// render-process callbacks of the application object its main gives it.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <functional>

#include "cef/cef_app.h"

namespace quorvel::renderer {

// create_app runs once the UI process's windows are known, since the
// application object looks for the main window when it is built.
void Start(WebKitWebExtension* extension, const GVariant* user_data,
           const std::function<CefRefPtr<CefApp>()>& create_app);

}  // namespace quorvel::renderer
