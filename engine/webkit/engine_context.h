// State of the engine in the UI process.
#pragma once

#include <webkit2/webkit2.h>

#include "cef/cef_app.h"

namespace quorvel::webkit {

WebKitWebContext* Context();
CefRefPtr<CefApp> Application();
// Folder that holds the web-process extension.
std::string ExtensionDirectory();

}  // namespace quorvel::webkit
