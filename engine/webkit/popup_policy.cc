// Whether a page may open a popup: the opener's life-span handler decides.
#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {

bool PopupRefused(WebKitBrowser* opener, WebKitNavigationAction* action) {
  CefRefPtr<CefLifeSpanHandler> life = opener->client()->GetLifeSpanHandler();
  if (!life) return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* name = webkit_navigation_action_get_frame_name(action);
  return life->OnBeforePopup(opener, opener->GetMainFrame(), uri ? uri : "", name ? name : "",
                             webkit_navigation_action_is_user_gesture(action));
}

}  // namespace quorvel::webkit
