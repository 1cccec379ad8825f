// Schemes of the program's own: declaring them to the engine and answering
// their requests.
#pragma once

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_request.h"
#include "cef/cef_resource_handler.h"

// Handed to the application object once per process, before any page loads.
class CefSchemeRegistrar : public virtual CefBase {
 public:
  // A standard scheme has addresses with a host, so relative links resolve
  // against them; a local one is treated like file addresses; a
  // display-isolated one can only be shown by pages of the same scheme.
  virtual bool AddCustomScheme(const CefString& scheme_name, bool is_standard, bool is_local,
                               bool is_display_isolated) = 0;
};

// Makes one resource handler per request of its scheme and domain; null
// lets the request fail.
class CefSchemeHandlerFactory : public virtual CefBase {
 public:
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                               const CefString& scheme_name, CefRefPtr<CefRequest> request) = 0;
};

// Browser process only. An empty domain_name matches every host of the scheme.
bool CefRegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
