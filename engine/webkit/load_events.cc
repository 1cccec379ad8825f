// Load events of a browser's view: start, end, failure and the end of its
// web process, for the main frame and the frames below it.
//
// WebKit tells the UI process only about the main frame's load. A frame below
// it is seen through its document's resource: decide-policy names every
// frame navigation, resource-load-started gives the resource of that
// address, and the resource's "failed" signal gives the error. The error page
// of such a frame is written into it by the web-process extension.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <string>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/load_errors.h"
#include "engine/webkit/protocol.h"

namespace quorvel::webkit {
namespace {

// Frame navigations decided but not started yet, at most this many: pages
// that navigate frames to about:blank (which loads no resource) leave theirs.
constexpr size_t kMaxPendingNavigations = 256;

// Per view, owned by it.
struct LoadState {
  WebKitBrowser* browser;  // null once the view is destroyed
  std::deque<std::string> navigations;
};

LoadState* StateOf(WebKitWebView* view) {
  return static_cast<LoadState*>(g_object_get_data(G_OBJECT(view), "qv-load-state"));
}

// A frame whose load failed, as OnLoadError sees it. While the error is
// handled its address is the failed one: the view itself still names the
// page before it, and a frame below the main frame has no object otherwise.
class FailedFrame final : public CefFrame {
 public:
  FailedFrame(WebKitBrowser* browser, bool main, std::string failed_url, std::string first_url)
      : browser_(browser), main_(main), failed_url_(std::move(failed_url)), first_url_(std::move(first_url)) {
    static int64_t serial = 1;
    id_ = main ? 1 : ++serial;
  }
  bool IsMain() override { return main_; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override { return failed_url_; }
  void LoadURL(const CefString& url) override {
    // The frame's document is gone with the failure: only the main frame can
    // be sent elsewhere from here.
    if (main_) browser_->GetMainFrame()->LoadURL(url);
  }
  void LoadString(const CefString& html, const CefString& url) override {
    if (main_) return browser_->GetMainFrame()->LoadString(html, url);
    if (browser_->closed()) return;
    // The frame element may still name the address before a redirect.
    GVariant* params = g_variant_new("(sss)", url.c_str(), first_url_.c_str(), html.c_str());
    webkit_web_view_send_message_to_page(browser_->view(), webkit_user_message_new(kFrameErrorPage, params), nullptr,
                                         nullptr, nullptr);
  }
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override {
    if (main_) browser_->GetMainFrame()->ExecuteJavaScript(code, script_url, start_line);
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }

 private:
  CefRefPtr<WebKitBrowser> browser_;
  bool main_;
  int64_t id_;
  std::string failed_url_, first_url_;
};

void ReportLoadError(WebKitBrowser* browser, bool main, const char* uri, const char* first_uri, const GError* error) {
  CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler();
  if (!load) return;
  const std::string failed = uri ? uri : "";
  CefRefPtr<CefFrame> frame = new FailedFrame(browser, main, failed, first_uri ? first_uri : failed);
  load->OnLoadError(browser, frame, MapLoadError(error->domain, error->code), error->message, failed);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kNone) return;  // closing (views.cc)
  if (event == WEBKIT_LOAD_STARTED) {
    // A new main document: the old page's frame navigations will not start now.
    if (LoadState* state = StateOf(view)) state->navigations.clear();
  }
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
  OfferFailedLoadToDesktop(browser, uri, error);
  ReportLoadError(browser, true, uri, uri, error);
  return TRUE;  // never the engine's own error page
}

// Decisions only: the engine's default decision stands.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        WebKitBrowser*) {
  LoadState* state = StateOf(view);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !state) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  state->navigations.push_back(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (state->navigations.size() > kMaxPendingNavigations) state->navigations.pop_front();
  return FALSE;
}

void OnFrameResourceFailed(WebKitWebResource* resource, GError* error, WebKitWebView* view) {
  // The main frame's failure arrives as load-failed.
  if (resource == webkit_web_view_get_main_resource(view)) return;
  LoadState* state = StateOf(view);
  if (!state || !state->browser || state->browser->closed()) return;
  const char* first = static_cast<const char*>(g_object_get_data(G_OBJECT(resource), "qv-first-uri"));
  ReportLoadError(state->browser, false, webkit_web_resource_get_uri(resource), first, error);
}

void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                           WebKitBrowser*) {
  LoadState* state = StateOf(view);
  if (!state) return;
  const char* uri = webkit_uri_request_get_uri(request);
  auto it = std::find(state->navigations.begin(), state->navigations.end(), uri);
  if (it == state->navigations.end()) return;  // a resource of a document, not a frame's document
  state->navigations.erase(it);
  if (resource == webkit_web_view_get_main_resource(view)) return;
  // After a redirect the resource names the last address; the frame element the first.
  g_object_set_data_full(G_OBJECT(resource), "qv-first-uri", g_strdup(uri), g_free);
  g_signal_connect_object(resource, "failed", G_CALLBACK(OnFrameResourceFailed), view, GConnectFlags(0));
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kNone) return;  // nothing to recover while closing
  if (browser->ending_hung_process) return;  // the client's own doing (responsiveness.cc)
  if (CefRefPtr<CefLoadHandler> load = browser->client()->GetLoadHandler())
    load->OnRenderProcessTerminated(browser, reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                                                                                   : TS_PROCESS_WAS_KILLED);
}

}  // namespace

void ConnectLoadEvents(WebKitBrowser* browser) {
  WebKitWebView* view = browser->view();
  auto* state = new LoadState{browser, {}};
  g_object_set_data_full(G_OBJECT(view), "qv-load-state", state, [](gpointer s) { delete static_cast<LoadState*>(s); });
  // The browser goes with the view's destruction; resources may fail later.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, LoadState* s) { s->browser = nullptr; }), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), browser);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), browser);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), browser);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), browser);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), browser);
}

}  // namespace quorvel::webkit
