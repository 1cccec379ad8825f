#include "engine/webkit/browser_objects.h"

#include <atomic>
#include <utility>

#include "engine/webkit/test_support.h"
#include "platform/gtk/widget_handles.h"

namespace quorvel::webkit {
namespace {

// Objects are released on whichever thread drops the last reference.
std::atomic<int> g_live_views{0};
std::atomic<int> g_live_browser_objects{0};

}  // namespace

WebKitFrame::WebKitFrame(WebKitBrowser* browser) : browser_(browser) { ++g_live_browser_objects; }
WebKitFrame::~WebKitFrame() { --g_live_browser_objects; }

CefString WebKitFrame::GetURL() {
  if (!browser_) return {};
  const char* uri = webkit_web_view_get_uri(browser_->view());
  return uri ? uri : "";
}

void WebKitFrame::LoadURL(const CefString& url) {
  if (!browser_ || browser_->closed()) return;
  WebKitWebView* view = browser_->view();
  auto load = [view, url] { webkit_web_view_load_uri(view, url.c_str()); };
  LoadForClient(browser_, load, load);
}

void WebKitFrame::LoadString(const CefString& html, const CefString& url) {
  if (!browser_ || browser_->closed()) return;
  WebKitWebView* view = browser_->view();
  // The address is the base too; otherwise location.href is about:blank.
  auto load = [view, html, url] { webkit_web_view_load_alternate_html(view, html.c_str(), url.c_str(), url.c_str()); };
  LoadForClient(browser_, load, load);
}

void WebKitFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  if (!browser_ || browser_->closed()) return;
  webkit_web_view_evaluate_javascript(browser_->view(), code.data(), static_cast<gssize>(code.size()), nullptr,
                                      script_url.empty() ? nullptr : script_url.c_str(), nullptr, nullptr,
                                      nullptr);
}

CefRefPtr<CefBrowser> WebKitFrame::GetBrowser() { return browser_; }

WebKitHost::WebKitHost(WebKitBrowser* browser) : browser_(browser) { ++g_live_browser_objects; }
WebKitHost::~WebKitHost() { --g_live_browser_objects; }

CefRefPtr<CefBrowser> WebKitHost::GetBrowser() { return browser_; }

void WebKitHost::CloseBrowser(bool force_close) {
  if (browser_) browser_->Close(force_close);
}

void WebKitHost::SetMouseCursorChangeDisabled(bool disabled) {
  if (browser_ && !browser_->closed()) SetCursorChangesDisabled(browser_->view(), disabled);
}

CefWindowHandle WebKitHost::GetWindowHandle() {
  if (!browser_ || browser_->closed()) return nullptr;
  // A windowless browser answers with the window it is drawn in.
  if (browser_->offscreen_window) return browser_->offscreen_parent;
  return platform::gtk::HandleOf(GTK_WIDGET(browser_->view()));
}

bool WebKitHost::IsWindowRenderingDisabled() { return browser_ && browser_->offscreen_window; }

WebKitBrowser::WebKitBrowser(WebKitWebView* view, CefRefPtr<CefClient> client, GtkWidget* popup_window)
    : view_(view), client_(client), popup_window_(popup_window), host_(new WebKitHost(this)),
      frame_(new WebKitFrame(this)) {
  ++g_live_browser_objects;
  g_object_ref(view_);
  id_ = static_cast<int>(webkit_web_view_get_page_id(view_));
}

WebKitBrowser::~WebKitBrowser() {
  g_object_unref(view_);
  --g_live_browser_objects;
}

void WebKitBrowser::Connect() {
  AddRef();  // released when the view is gone
  ConnectViewEvents(this);
  ConnectLoadEvents(this);
  ConnectMessageRouting(this);
  ConnectRequestSignals(this);
  ConnectScriptDialogs(this);
  ConnectKeys(this);
  ConnectContextMenu(this);
  ConnectDrags(this);
  ConnectGeolocation(this);
  ConnectPrinting(this);
  ConnectInspector(this);
  ConnectNotifications(this);
  ConnectZoom(this);
  ConnectDownloads(this);
  ConnectResponsiveness(this);
  g_signal_connect_data(
      view_, "destroy", G_CALLBACK(+[](GtkWidget*, WebKitBrowser* browser) { browser->OnClosed(); }), this,
      [](gpointer data, GClosure*) { static_cast<WebKitBrowser*>(data)->Release(); }, GConnectFlags(0));
}

void WebKitBrowser::Reload() {
  if (closed_) return;
  // A new web process has no page to reload: it loads the address again.
  const char* uri = webkit_web_view_get_uri(view_);
  std::string address = uri ? uri : "";
  WebKitWebView* view = view_;
  LoadForClient(
      this, [view] { webkit_web_view_reload(view); },
      [view, address] {
        if (!address.empty()) webkit_web_view_load_uri(view, address.c_str());
      });
}

void WebKitBrowser::OnClosed() {
  if (closed_) return;
  closed_ = true;
  CefRefPtr<CefBrowser> self = this;
  // Also drops the reference the view held, with the destroy handler.
  g_signal_handlers_disconnect_by_data(view_, this);
  // Closed while its page was unloading: nothing to wait for any more.
  if (unload_timeout) g_source_remove(std::exchange(unload_timeout, 0));
  EndScriptDialogs(this, true);
  if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler()) life->OnBeforeClose(this);
  host_->Detach();
  frame_->Detach();
}

void TrackView(WebKitWebView* view) {
  ++g_live_views;
  // Data is dropped when the object is finalized; weak references would
  // already be told when the widget is destroyed, while others still hold it.
  g_object_set_data_full(G_OBJECT(view), "qv-live-view", view, [](gpointer) { --g_live_views; });
}

void CountBrowserObject(int delta) { g_live_browser_objects += delta; }

LiveObjects CountLiveObjects() { return {g_live_views.load(), g_live_browser_objects.load()}; }

WebKitWebView* ViewOf(const CefRefPtr<CefBrowser>& browser) {
  auto* webkit_browser = dynamic_cast<WebKitBrowser*>(browser.get());
  return webkit_browser ? webkit_browser->view() : nullptr;
}

}  // namespace quorvel::webkit
