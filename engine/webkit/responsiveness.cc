// Web processes that stop answering. WebKit notices when a process leaves a
// message unanswered for a few seconds (it asks with input events and loads,
// not on its own) and says so in the view's is-web-process-responsive; the
// client hears it as OnRenderProcessUnresponsive / OnRenderProcessResponsive.
//
// A load the client asks for goes to the view's web process, which takes it
// only once its script ends: never, for a script that does not end. So a
// load asked of a hung process ends that process first, and a load that is
// still waiting when its process is found hung is asked again after ending
// it. That end is the client's own doing, not a crash: it is not reported.
#include <webkit2/webkit2.h>

#include <utility>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

bool Closing(WebKitBrowser* browser) { return browser->closed() || browser->unload != WebKitBrowser::Unload::kNone; }

void EndHungProcess(WebKitBrowser* browser) {
  browser->ending_hung_process = true;
  // WebKit reports the end (and the view answering again) before it returns.
  webkit_web_view_terminate_web_process(browser->view());
  browser->ending_hung_process = false;
}

void OnResponsiveChanged(WebKitWebView* view, GParamSpec*, WebKitBrowser* browser) {
  if (Closing(browser)) return;  // nothing to recover: the close has its own deadline
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view);
  if (!responsive && browser->pending_load) {
    std::function<void()> again = std::exchange(browser->pending_load, nullptr);
    EndHungProcess(browser);
    again();
    return;
  }
  CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler();
  if (!load) return;
  if (responsive)
    load->OnRenderProcessResponsive(browser);
  else
    load->OnRenderProcessUnresponsive(browser);
}

// The load has begun (or failed, or the process is gone): it waits no more.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitBrowser* browser) {
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_FINISHED) browser->pending_load = nullptr;
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, WebKitBrowser* browser) {
  browser->pending_load = nullptr;
  return FALSE;
}

void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebKitBrowser* browser) {
  browser->pending_load = nullptr;
}

}  // namespace

void ConnectResponsiveness(WebKitBrowser* browser) {
  WebKitWebView* view = browser->view();
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveChanged), browser);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), browser);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), browser);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnTerminated), browser);
}

void LoadForClient(WebKitBrowser* browser, const std::function<void()>& load, std::function<void()> again) {
  if (browser->closed()) return;
  if (!webkit_web_view_get_is_web_process_responsive(browser->view()) && !Closing(browser)) {
    EndHungProcess(browser);
    again();
    return;
  }
  // Before the load: WebKit may report its start at once.
  browser->pending_load = std::move(again);
  load();
}

}  // namespace quorvel::webkit
