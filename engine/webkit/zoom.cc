// Page zoom on WebKit's zoom level (a factor; the whole page, not its text
// alone). Ctrl+wheel steps through the browser's presets, as browsers do;
// pinch gestures stay WebKit's own. Every change reaches the client's
// display handler.
#include <webkit2/webkit2.h>

#include <cmath>

#include "cef/cef_zoom.h"
#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

constexpr char kWheelRest[] = "qv-zoom-wheel-rest";

void OnZoomLevel(WebKitWebView* view, GParamSpec*, WebKitBrowser* browser) {
  CefRefPtr<CefDisplayHandler> handler = browser->client()->GetDisplayHandler();
  if (handler) handler->OnZoomChange(browser, std::log(webkit_web_view_get_zoom_level(view)) / std::log(1.2));
}

// Ctrl+wheel: one preset per notch; smooth scrolling (touchpads) adds up to notches.
gboolean OnScroll(GtkWidget* view, GdkEventScroll* event, WebKitBrowser* browser) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  double notches = 0;
  if (event->direction == GDK_SCROLL_UP)
    notches = -1;
  else if (event->direction == GDK_SCROLL_DOWN)
    notches = 1;
  else if (event->direction == GDK_SCROLL_SMOOTH) {
    auto* rest = static_cast<double*>(g_object_get_data(G_OBJECT(view), kWheelRest));
    if (!rest) {
      rest = g_new0(double, 1);
      g_object_set_data_full(G_OBJECT(view), kWheelRest, rest, g_free);
    }
    *rest += event->delta_y;
    notches = std::trunc(*rest);
    *rest -= notches;
  }
  for (; notches <= -1; notches += 1) browser->GetHost()->Zoom(CEF_ZOOM_COMMAND_IN);
  for (; notches >= 1; notches -= 1) browser->GetHost()->Zoom(CEF_ZOOM_COMMAND_OUT);
  return TRUE;  // the page does not scroll
}

}  // namespace

void WebKitHost::Zoom(cef_zoom_command_t command) { SetZoomLevel(CefNextZoomLevel(GetZoomLevel(), command)); }

double WebKitHost::GetZoomLevel() {
  if (!browser_) return 0;
  return std::log(webkit_web_view_get_zoom_level(browser_->view())) / std::log(1.2);
}

void WebKitHost::SetZoomLevel(double level) {
  if (browser_) webkit_web_view_set_zoom_level(browser_->view(), std::pow(1.2, level));
}

void ConnectZoom(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "notify::zoom-level", G_CALLBACK(OnZoomLevel), browser);
  g_signal_connect(browser->view(), "scroll-event", G_CALLBACK(OnScroll), browser);
}

}  // namespace quorvel::webkit
