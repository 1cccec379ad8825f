// Location requests of a browser's view go to the client's handler. WebKit's
// request carries no origin: the requesting view's current address stands
// for it (cross-origin frames may not ask at all by default).
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

// Dropped unanswered, the request is refused. UI thread only.
class GeolocationCallback final : public CefGeolocationCallback {
 public:
  explicit GeolocationCallback(WebKitPermissionRequest* request)
      : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  ~GeolocationCallback() override {
    if (!answered_) webkit_permission_request_deny(request_);
    g_object_unref(request_);
  }

  void Continue(bool allow) override {
    if (answered_) return;
    answered_ = true;
    if (allow)
      webkit_permission_request_allow(request_);
    else
      webkit_permission_request_deny(request_);
  }

 private:
  WebKitPermissionRequest* request_;
  bool answered_ = false;
};

gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, WebKitBrowser* browser) {
  // Other permissions keep WebKit's default: refused.
  if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return FALSE;
  CefRefPtr<CefGeolocationHandler> handler = browser->client()->GetGeolocationHandler();
  if (!handler) return FALSE;
  static int next_request_id = 0;
  const char* uri = webkit_web_view_get_uri(view);
  handler->OnRequestGeolocationPermission(browser, uri ? uri : "", ++next_request_id,
                                          new GeolocationCallback(request));
  return TRUE;
}

}  // namespace

void ConnectGeolocation(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "permission-request", G_CALLBACK(OnPermissionRequest), browser);
}

}  // namespace quorvel::webkit
