#include "engine/webkit/extension/requests.h"

#include <cstring>
#include <string>

#include "engine/webkit/extension/renderer_objects.h"
#include "engine/webkit/protocol.h"
#include "engine/webkit/request_headers.h"

namespace quorvel::renderer {
namespace {

CefRefPtr<CefRequestHandler> g_request_handler;

gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response,
                       gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  // The request after a redirect carries the headers of the one before it,
  // as WebKit copies them; asking again would add them twice. WebKit refuses
  // a redirect into another scheme, so it goes to the network too.
  if (!uri || redirected_response) return FALSE;
  // Sent here again (a reload of a locally answered page): the address is
  // the one after the prefix.
  const bool local = g_str_has_prefix(uri, webkit::kLocalAnswerPrefix);
  const std::string address = local ? uri + std::strlen(webkit::kLocalAnswerPrefix) : uri;
  CefRefPtr<CefRequest> cef_request = CefRequest::Create();
  cef_request->SetURL(address);
  if (const char* method = webkit_uri_request_get_http_method(request)) cef_request->SetMethod(method);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  cef_request->SetHeaderMap(webkit::ReadHeaders(headers));
  CefRefPtr<CefBrowser> browser = BrowserForPage(webkit_web_page_get_id(page));

  if (g_request_handler->OnBeforeResourceLoad(browser, nullptr, cef_request)) return TRUE;

  // Answered by the UI process, which sees the body too: it gets the address
  // under the internal scheme and asks the handler again there, headers
  // included.
  if (!local && g_request_handler->GetResourceHandler(browser, nullptr, cef_request)) {
    const std::string answered = webkit::kLocalAnswerPrefix + address;
    webkit_uri_request_set_uri(request, answered.c_str());
    return FALSE;
  }
  // Only requests to the network have headers here; those of the UI
  // process's own schemes get theirs there.
  CefRequest::HeaderMap changed;
  cef_request->GetHeaderMap(changed);
  webkit::WriteHeaders(changed, headers);
  return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

void StartRequestHandling(WebKitWebExtension* extension, CefRefPtr<CefRequestHandler> handler) {
  g_request_handler = handler;
  if (g_request_handler) g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}

}  // namespace quorvel::renderer
