// Requests of schemes the UI process answers itself (the program's own
// schemes and the locally answered names): reading them into the engine's
// request objects and answering them from a resource handler.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "cef/cef_resource_handler.h"
#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {

// Lets scheme requests of the browser's view find the browser.
void RememberBrowserOfView(WebKitBrowser* browser);
// The browser whose view sent the request; null for a view of no browser.
CefRefPtr<WebKitBrowser> BrowserOfRequest(WebKitURISchemeRequest* request);

// The request's method, headers and body (read to its end, on the main loop)
// as a request for url; done gets null when the body could not be read.
void ReadSchemeRequest(WebKitURISchemeRequest* request, const std::string& url,
                       std::function<void(CefRefPtr<CefRequest>)> done);

// The client's OnBeforeResourceLoad for a request the UI process answers
// (WebKit carries no headers on those from the web process); true when the
// handler cancels it.
bool CancelledBeforeLoad(const CefRefPtr<WebKitBrowser>& browser, CefRefPtr<CefRequest> cef_request);

// Answers the request with what handler produces, plus extra_headers. A
// handler that refuses the request or cancels it fails it.
void ServeSchemeRequest(WebKitURISchemeRequest* request, CefRefPtr<CefRequest> cef_request,
                        CefRefPtr<CefResourceHandler> handler, const CefResponse::HeaderMap& extra_headers);
void FailSchemeRequest(WebKitURISchemeRequest* request);

}  // namespace quorvel::webkit
