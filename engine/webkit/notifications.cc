// Web notifications. Permission requests go to the client's permission
// handler (WebKit's request carries no origin: the requesting view's current
// address stands for it). WebKit shows granted notifications itself, through
// the desktop's notification service, and fires the page's click event when
// the user clicks one; a click also brings the page's window to the front,
// as browsers do.
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/permission_answer.h"
#include "platform/attention.h"
#include "platform/gtk/widget_handles.h"

namespace quorvel::webkit {
namespace {

class PermissionCallback final : public CefPermissionPromptCallback {
 public:
  explicit PermissionCallback(WebKitPermissionRequest* request) : answer_(request) {}
  void Continue(cef_permission_request_result_t result) override {
    answer_.Give(result == CEF_PERMISSION_RESULT_ACCEPT);
  }

 private:
  PermissionAnswer answer_;
};

gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, WebKitBrowser* browser) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  CefRefPtr<CefPermissionHandler> handler = browser->client()->GetPermissionHandler();
  if (!handler) return FALSE;
  static uint64_t next_prompt_id = 0;
  const char* uri = webkit_web_view_get_uri(view);
  return handler->OnShowPermissionPrompt(browser, ++next_prompt_id, uri ? uri : "",
                                         CEF_PERMISSION_TYPE_NOTIFICATIONS, new PermissionCallback(request));
}

void OnNotificationClicked(WebKitNotification*, GtkWidget* view) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  // A windowless browser's view lives in an off-screen window, which is no
  // window on the screen: nothing to raise.
  if (!gtk_widget_is_toplevel(top) || GTK_IS_OFFSCREEN_WINDOW(top)) return;
  platform::BringWindowToFront(platform::gtk::HandleOf(top));
}

gboolean OnShowNotification(WebKitWebView* view, WebKitNotification* notification, WebKitBrowser*) {
  g_signal_connect_object(notification, "clicked", G_CALLBACK(OnNotificationClicked), view, GConnectFlags(0));
  return FALSE;  // WebKit shows it
}

}  // namespace

void ConnectNotifications(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "permission-request", G_CALLBACK(OnPermissionRequest), browser);
  g_signal_connect(browser->view(), "show-notification", G_CALLBACK(OnShowNotification), browser);
}

}  // namespace quorvel::webkit
