// The client's request handler in the web process: every request a page
// sends passes it before it leaves.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "cef/cef_request_handler.h"

namespace quorvel::renderer {

// Connects the pages' send-request to handler (OnBeforeResourceLoad and
// GetResourceHandler; the frame is not known there and passed as null).
void StartRequestHandling(WebKitWebExtension* extension, CefRefPtr<CefRequestHandler> handler);

}  // namespace quorvel::renderer
