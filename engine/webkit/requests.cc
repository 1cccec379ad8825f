// The client's request handler on WebKit, UI-process side: the locally
// answered names are served here under an internal scheme (the web process
// sends them here, see extension/requests.cc), and navigations to schemes the
// engine cannot load are offered to the desktop.
#include <webkit2/webkit2.h>

#include <cstring>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/engine_context.h"
#include "engine/webkit/protocol.h"
#include "engine/webkit/scheme_requests.h"
#include "engine/webkit/schemes.h"
#include "platform/shell.h"

namespace quorvel::webkit {
namespace {

// scheme://host[:port] as browsers write it in an Origin header.
std::string OriginOf(const std::string& url) {
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!uri || !g_uri_get_host(uri)) return {};
  g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  std::string origin = std::string(scheme) + "://" + g_uri_get_host(uri);
  if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
  return origin;
}

void OnLocalAnswerRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  CefRefPtr<WebKitBrowser> browser = BrowserOfRequest(request);
  CefRefPtr<CefRequestHandler> handler = browser ? browser->client()->GetRequestHandler() : nullptr;
  if (!handler || !g_str_has_prefix(uri, kLocalAnswerPrefix)) {
    FailSchemeRequest(request);
    return;
  }
  const std::string address = uri + std::strlen(kLocalAnswerPrefix);
  g_object_ref(request);
  ReadSchemeRequest(request, address, [request, handler, browser, address](CefRefPtr<CefRequest> cef_request) {
    CefRefPtr<CefResourceHandler> answer;
    if (cef_request && !CancelledBeforeLoad(browser, cef_request))
      answer = handler->GetResourceHandler(browser, nullptr, cef_request);
    if (answer) {
      // The answer stands under another address than the one asked for, so
      // the asking page's origin is let read it only where the address was
      // its own.
      CefResponse::HeaderMap headers;
      CefRequest::HeaderMap request_headers;
      cef_request->GetHeaderMap(request_headers);
      for (const auto& [name, value] : request_headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Origin") == 0 && !value.empty() && value == OriginOf(address))
          headers.emplace("Access-Control-Allow-Origin", value);
      }
      ServeSchemeRequest(request, cef_request, answer, headers);
    } else {
      FailSchemeRequest(request);
    }
    g_object_unref(request);
  });
}

// What the engine loads by itself, without asking the desktop.
bool EngineLoadsScheme(const std::string& scheme) {
  static const char* const kBuiltIn[] = {"http", "https", "file", "data", "about", "blob", "javascript", "resource"};
  for (const char* known : kBuiltIn)
    if (scheme == known) return true;
  return scheme == kLocalAnswerScheme || IsCustomScheme(scheme);
}

bool IsDesktopScheme(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // lower case
  return scheme && !EngineLoadsScheme(scheme);
}

// Asks the client and opens the address on the desktop if it agrees.
bool OfferToDesktop(WebKitBrowser* browser, CefRefPtr<CefFrame> frame, const char* uri, bool user_gesture) {
  CefRefPtr<CefRequestHandler> handler = browser->client()->GetRequestHandler();
  bool allow_os_execution = false;
  if (handler) handler->OnProtocolExecution(browser, frame, uri, user_gesture, allow_os_execution);
  if (allow_os_execution) platform::OpenWithDefaultApplication(uri);
  return allow_os_execution;
}

// The navigation action does not say which frame it is for. One the user
// started is offered here (any frame). One without the user's action is
// left to WebKit, which fails it: the main frame's failure comes as
// load-failed and is offered there (OfferFailedLoadToDesktop); a frame
// below it fails unseen, so it never reaches the desktop.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        WebKitBrowser* browser) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!IsDesktopScheme(uri) || !webkit_navigation_action_is_user_gesture(action)) return FALSE;
  // Refused: WebKit goes on and fails the load, as for any scheme it does
  // not know; that failure is not offered again.
  if (!OfferToDesktop(browser, nullptr, uri, true)) {
    browser->refused_desktop_uri = uri;
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void OfferFailedLoadToDesktop(WebKitBrowser* browser, const char* uri, const GError* error) {
  const bool offered = browser->refused_desktop_uri == (uri ? uri : "");
  browser->refused_desktop_uri.clear();
  if (offered || !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
      !IsDesktopScheme(uri))
    return;
  OfferToDesktop(browser, browser->GetMainFrame(), uri, false);
}

void StartLocalAnswers() {
  WebKitWebContext* context = Context();
  webkit_web_context_register_uri_scheme(context, kLocalAnswerScheme, OnLocalAnswerRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages fetch these answers (with the access rule above) and https pages
  // show them without a mixed-content warning.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalAnswerScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalAnswerScheme);
}

void ConnectRequestSignals(WebKitBrowser* browser) {
  RememberBrowserOfView(browser);
  g_signal_connect(browser->view(), "decide-policy", G_CALLBACK(OnDecidePolicy), browser);
}

}  // namespace quorvel::webkit
