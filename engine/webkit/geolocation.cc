// Location requests of a browser's view go to the client's handler. WebKit's
// request carries no origin: the requesting view's current address stands
// for it (cross-origin frames may not ask at all by default).
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/permission_answer.h"

namespace quorvel::webkit {
namespace {

class GeolocationCallback final : public CefGeolocationCallback {
 public:
  explicit GeolocationCallback(WebKitPermissionRequest* request) : answer_(request) {}
  void Continue(bool allow) override { answer_.Give(allow); }

 private:
  PermissionAnswer answer_;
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
