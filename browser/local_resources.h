// Requests the client answers itself, whatever their scheme and host: the
// request dump and the logo.
#pragma once

#include "cef/cef_request.h"
#include "cef/cef_resource_handler.h"

// A handler for "/request", "/request.html" (the plain-text dump of this
// request) and "/logo.png" (the built-in picture); null for every other
// address, which then goes to the network.
CefRefPtr<CefResourceHandler> LocalResourceHandler(CefRefPtr<CefRequest> request);
