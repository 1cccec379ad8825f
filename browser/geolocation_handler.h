// Location requests: granted to pages of the start address's origin, refused
// to every other page, without asking the user.
#pragma once

#include <string>

#include "browser/handler_state.h"
#include "cef/cef_client.h"

// Whether url has the same scheme, host and port as origin_url. Hosts compare
// in their ASCII (IDNA) form and regardless of case; a port left out is the
// scheme's default. Addresses without a host never match, nor does one whose
// authority holds a backslash, which parsers disagree about.
bool IsSameOrigin(const std::string& url, const std::string& origin_url);

class GeolocationHandler : public CefGeolocationHandler {
 public:
  explicit GeolocationHandler(BrowserHandlerState& state) : state_(state) {}

  void OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url,
                                      int request_id, CefRefPtr<CefGeolocationCallback> callback) override;

 private:
  BrowserHandlerState& state_;
};
