// The program's own schemes: their declaration (security settings of the web
// context) and their handler factories, answered in the UI process.
#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>

#include "cef/cef_app.h"
#include "engine/webkit/engine_context.h"
#include "engine/webkit/scheme_requests.h"
#include "engine/webkit/schemes.h"

namespace quorvel::webkit {
namespace {

// scheme -> domain -> factory; the empty domain stands for every host.
std::map<std::string, std::map<std::string, CefRefPtr<CefSchemeHandlerFactory>>>& Factories() {
  static std::map<std::string, std::map<std::string, CefRefPtr<CefSchemeHandlerFactory>>> factories;
  return factories;
}

std::set<std::string>& RegisteredSchemes() {
  static std::set<std::string> schemes;
  return schemes;
}

std::string Lower(const std::string& text) {
  g_autofree char* lower = g_ascii_strdown(text.c_str(), -1);
  return lower;
}

class SchemeRegistrar final : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme_name, bool is_standard, bool is_local,
                       bool is_display_isolated) override {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(Context());
    const std::string scheme = Lower(scheme_name);
    // A standard scheme's pages have an origin of their own and may be
    // fetched from; whether another origin may read a response is up to the
    // response's Access-Control headers.
    if (is_standard) webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (is_local) webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    if (is_display_isolated) webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
    return true;
  }
};

CefRefPtr<CefSchemeHandlerFactory> FactoryFor(const std::string& scheme, const std::string& host) {
  auto domains = Factories().find(scheme);
  if (domains == Factories().end()) return nullptr;
  auto exact = domains->second.find(Lower(host));
  if (exact != domains->second.end()) return exact->second;
  auto any = domains->second.find("");
  return any == domains->second.end() ? nullptr : any->second;
}

void OnCustomSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string scheme = Lower(webkit_uri_scheme_request_get_scheme(request));
  g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  CefRefPtr<CefSchemeHandlerFactory> factory = FactoryFor(scheme, host ? host : "");
  if (!factory) {
    FailSchemeRequest(request);
    return;
  }
  CefRefPtr<WebKitBrowser> browser = BrowserOfRequest(request);
  g_object_ref(request);
  ReadSchemeRequest(request, uri, [request, factory, browser, scheme](CefRefPtr<CefRequest> cef_request) {
    CefRefPtr<CefResourceHandler> handler;
    if (cef_request && !CancelledBeforeLoad(browser, cef_request))
      handler = factory->Create(browser, nullptr, scheme, cef_request);
    if (handler)
      ServeSchemeRequest(request, cef_request, handler, {});
    else
      FailSchemeRequest(request);
    g_object_unref(request);
  });
}

}  // namespace

void RegisterCustomSchemes(CefRefPtr<CefApp> app) {
  if (app && Context()) app->OnRegisterCustomSchemes(new SchemeRegistrar());
}

bool IsCustomScheme(const std::string& scheme) { return RegisteredSchemes().count(Lower(scheme)) != 0; }

}  // namespace quorvel::webkit

using namespace quorvel::webkit;

bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  const std::string scheme = Lower(scheme_name);
  if (!Context() || scheme.empty()) return false;
  if (factory)
    Factories()[scheme][Lower(domain_name)] = factory;
  else if (Factories().count(scheme))
    Factories()[scheme].erase(Lower(domain_name));
  // WebKit takes one handler per scheme for the context's life; it looks the
  // factory up per request.
  if (RegisteredSchemes().insert(scheme).second)
    webkit_web_context_register_uri_scheme(Context(), scheme.c_str(), OnCustomSchemeRequest, nullptr, nullptr);
  return true;
}
