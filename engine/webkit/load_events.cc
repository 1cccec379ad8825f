// Load events of a browser's view: start, end, failure and the end of its
// web process.
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/load_errors.h"

namespace quorvel::webkit {
namespace {

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kNone) return;  // closing (views.cc)
  CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler();
  if (!load) return;
  if (event == WEBKIT_LOAD_STARTED) {
    browser->load_failed = false;
    load->OnLoadStart(browser, browser->GetMainFrame());
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // A failed load ends here too; the engine reports it as an error only.
    if (browser->load_failed) {
      browser->load_failed = false;
      return;
    }
    int status = 0;
    if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
      if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
        status = static_cast<int>(webkit_uri_response_get_status_code(response));
    load->OnLoadEnd(browser, browser->GetMainFrame(), status);
  }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kNone) return TRUE;
  browser->load_failed = true;
  if (CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler())
    load->OnLoadError(browser, browser->GetMainFrame(), MapLoadError(error->domain, error->code), error->message,
                      uri ? uri : "");
  return TRUE;  // never the engine's own error page
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kNone) return;  // nothing to recover while closing
  if (CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler())
    load->OnRenderProcessTerminated(browser, reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                                                                                   : TS_PROCESS_WAS_KILLED);
}

}  // namespace

void ConnectLoadEvents(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "load-changed", G_CALLBACK(OnLoadChanged), browser);
  g_signal_connect(browser->view(), "load-failed", G_CALLBACK(OnLoadFailed), browser);
  g_signal_connect(browser->view(), "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), browser);
}

}  // namespace quorvel::webkit
