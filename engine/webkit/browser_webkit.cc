// Browsers on WebKitWebView: one view per browser, its signals turned into
// the client's callbacks.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "cef/cef_client.h"
#include "engine/webkit/engine_context.h"
#include "engine/webkit/gvariant_values.h"
#include "engine/webkit/protocol.h"
#include "platform/window.h"

namespace quorvel::webkit {
namespace {

class WebKitBrowser;

// The browser owns its frame through a counted pointer, so the pointer back is a plain one; a
// counted one would form a cycle and neither would be freed. OnClosed clears it through Detach. A
// client may hold the frame longer than that: GetURL and GetBrowser then answer empty, and the
// loading and script calls do nothing.
class WebKitFrame : public CefFrame {
 public:
  explicit WebKitFrame(WebKitBrowser* browser) : browser_(browser) {}
  bool IsMain() override { return true; }
  int64_t GetIdentifier() override { return 1; }
  CefString GetURL() override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& html, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void Detach() { browser_ = nullptr; }

 private:
  WebKitBrowser* browser_;
};

// Points back to the browser without a reference, for the same reason as WebKitFrame, and is
// detached at the same moment. Methods that use browser_ must check it for null.
class WebKitHost : public CefBrowserHost {
 public:
  explicit WebKitHost(WebKitBrowser* browser) : browser_(browser) {}
  CefRefPtr<CefBrowser> GetBrowser() override;
  void CloseBrowser(bool force_close) override;
  void ParentWindowWillClose() override {}
  CefWindowHandle GetWindowHandle() override;
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled_ = disabled; }
  bool IsMouseCursorChangeDisabled() override { return cursor_change_disabled_; }
  bool IsWindowRenderingDisabled() override { return false; }
  CefString GetDevToolsURL(bool http_scheme) override;
  void Detach() { browser_ = nullptr; }

 private:
  WebKitBrowser* browser_;
  bool cursor_change_disabled_ = false;
};

// Joins one view to one client. The browser holds a reference on the view, and Connect makes the
// view's signal connection hold one on the browser; OnClosed breaks that cycle when the widget is
// destroyed. After that closed_ is true and the object may live on in the client's hands, so calls
// that act on the page check closed_ first.
class WebKitBrowser : public CefBrowser {
 public:
  WebKitBrowser(WebKitWebView* view, CefRefPtr<CefClient> client, bool popup, GtkWidget* popup_window)
      : view_(view), client_(client), popup_(popup), popup_window_(popup_window), host_(new WebKitHost(this)),
        frame_(new WebKitFrame(this)) {
    // Keeps view_ a valid pointer after GTK has destroyed the widget, until the destructor gives
    // the reference back.
    g_object_ref(view_);
    // Read once and kept, so GetIdentifier and IsSame still work after the browser has closed.
    id_ = static_cast<int>(webkit_web_view_get_page_id(view_));
  }
  ~WebKitBrowser() override { g_object_unref(view_); }

  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  void Reload() override {
    if (!closed_) webkit_web_view_reload(view_);
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    // The view's page is the one destination here, so any target but the renderer is refused.
    if (target != PID_RENDERER || closed_) return false;
    WebKitUserMessage* m =
        webkit_user_message_new(message->GetName().c_str(), ListToVariant(*message->GetArgumentList()));
    // Sending takes over the new message's floating reference, so there is no unref here. No
    // callback is given: true means the message was handed to WebKit, not that the page has
    // handled it.
    webkit_web_view_send_message_to_page(view_, m, nullptr, nullptr, nullptr);
    return true;
  }

  WebKitWebView* view() const { return view_; }
  CefRefPtr<CefClient> client() const { return client_; }
  GtkWidget* popup_window() const { return popup_window_; }
  bool closed() const { return closed_; }

  void Connect();
  void Close(bool force);
  void OnClosed();

  // Links two signals of one load: OnLoadFailed sets it, and the FINISHED event that follows
  // clears it and skips OnLoadEnd.
  bool load_failed = false;

 private:
  WebKitWebView* view_;
  CefRefPtr<CefClient> client_;
  bool popup_;
  GtkWidget* popup_window_;
  CefRefPtr<WebKitHost> host_;
  CefRefPtr<WebKitFrame> frame_;
  int id_ = 0;
  bool closed_ = false;
};

CefString WebKitFrame::GetURL() {
  if (!browser_) return {};
  const char* uri = webkit_web_view_get_uri(browser_->view());
  return uri ? uri : "";
}

void WebKitFrame::LoadURL(const CefString& url) {
  if (browser_ && !browser_->closed()) webkit_web_view_load_uri(browser_->view(), url.c_str());
}

void WebKitFrame::LoadString(const CefString& html, const CefString& url) {
  // The address is the base too; otherwise location.href is about:blank.
  if (browser_ && !browser_->closed())
    webkit_web_view_load_alternate_html(browser_->view(), html.c_str(), url.c_str(), url.c_str());
}

void WebKitFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  if (!browser_ || browser_->closed()) return;
  // The length is passed in bytes, so the script may contain null characters. The null after it
  // selects the page's own script world, and the nulls at the end mean that neither the result nor
  // an exception is reported back. The start line argument is not used.
  webkit_web_view_evaluate_javascript(browser_->view(), code.data(), static_cast<gssize>(code.size()), nullptr,
                                      script_url.empty() ? nullptr : script_url.c_str(), nullptr, nullptr,
                                      nullptr);
}

CefRefPtr<CefBrowser> WebKitFrame::GetBrowser() { return browser_; }
CefRefPtr<CefBrowser> WebKitHost::GetBrowser() { return browser_; }

void WebKitHost::CloseBrowser(bool force_close) {
  if (browser_) browser_->Close(force_close);
}

CefWindowHandle WebKitHost::GetWindowHandle() {
  return browser_ && !browser_->closed() ? platform::WindowFromNative(browser_->view()) : nullptr;
}

// The variable holds the inspector server's host and port; the scheme and the final slash are
// added here. The result is empty when the variable is unset or the browser has closed. The
// argument makes no difference.
CefString WebKitHost::GetDevToolsURL(bool) {
  const char* server = g_getenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (!server || !browser_) return {};
  return std::string("http://") + server + "/";
}

// Keeps the browser alive while GTK holds the view.
void ReleaseBrowser(gpointer data) { static_cast<WebKitBrowser*>(data)->Release(); }

// Translates a GLib error into the client's codes. The domain is compared first because code
// numbers have a meaning only within their domain. What no branch recognises becomes ERR_FAILED.
cef_errorcode_t MapError(GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
      default: return ERR_FAILED;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // A navigation turned into a download, or stopped by policy.
    if (error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) return ERR_ABORTED;
    // The one policy error reported as a failure; the others count as aborted.
    if (error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT) return ERR_FAILED;
    return ERR_ABORTED;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT: return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
      case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
      default: break;
    }
  }
  // The resolver's codes are not told apart: whatever went wrong there, the name was not resolved.
  if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
  return ERR_FAILED;
}

// Reports the start and the end of a main-frame load; the redirected and committed events in
// between are ignored. A successful load gives OnLoadStart then OnLoadEnd, a failed one
// OnLoadStart then OnLoadError from OnLoadFailed.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* b) {
  CefRefPtr<CefLoadHandler> load = b->client()->GetLoadHandler();
  if (!load) return;
  if (event == WEBKIT_LOAD_STARTED) {
    // A flag left from an earlier load would make this one's end go unreported.
    b->load_failed = false;
    load->OnLoadStart(b, b->GetMainFrame());
  } else if (event == WEBKIT_LOAD_FINISHED) {
    // A failed load ends here too; the engine reports it as an error only.
    if (b->load_failed) {
      b->load_failed = false;
      return;
    }
    // Stays 0 when the view has no main resource or the resource has no response.
    int status = 0;
    if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
      if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
        status = static_cast<int>(webkit_uri_response_get_status_code(response));
    load->OnLoadEnd(b, b->GetMainFrame(), status);
  }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, WebKitBrowser* b) {
  // Set even without a load handler, and before the client is called, so the state is already
  // right if the client calls back into the browser.
  b->load_failed = true;
  if (CefRefPtr<CefLoadHandler> load = b->client()->GetLoadHandler())
    load->OnLoadError(b, b->GetMainFrame(), MapError(error), error->message, uri ? uri : "");
  return TRUE;  // never the engine's own error page
}

// Any reason other than a crash, such as exceeding the memory limit, is reported as killed.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WebKitBrowser* b) {
  if (CefRefPtr<CefLoadHandler> load = b->client()->GetLoadHandler())
    load->OnRenderProcessTerminated(b, reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                                                                             : TS_PROCESS_WAS_KILLED);
}

// Receives what the web process sends. Two names are the engine's own and are handled here when
// their parameters have the expected type; the rest goes to the client as a process message. Each
// path returns TRUE, which tells WebKit that the message was handled.
gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, WebKitBrowser* b) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (g_str_equal(name, kConsoleMessage) && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const char* text = nullptr;
    // The & borrows the string from params instead of copying it, so text must not be freed and is
    // valid only while the message is.
    g_variant_get(params, "(&s)", &text);
    if (CefRefPtr<CefDisplayHandler> display = b->client()->GetDisplayHandler())
      display->OnConsoleMessage(b, text, "", 0);
    return TRUE;
  }
  if (g_str_equal(name, kPostWindowMessage) && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(suxx)"))) {
    const char* title = nullptr;
    // g_variant_get writes through these pointers by the widths in the format string: u needs 32
    // bits and x needs 64. Changing a type here means changing the format, the type check above
    // and the sender together.
    guint32 msg = 0;
    gint64 wparam = 0, lparam = 0;
    g_variant_get(params, "(&suxx)", &title, &msg, &wparam, &lparam);
    // Only the windows the web process was told about, found again by title.
    platform::PostToTopLevelWindow(title, msg, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
    return TRUE;
  }
  // Page messages always carry a list.
  if (params && !g_variant_is_of_type(params, G_VARIANT_TYPE("av"))) return TRUE;
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  // Null params pass the check above, so a message without parameters gets here too.
  VariantToList(params, *m->GetArgumentList());
  b->client()->OnProcessMessageReceived(b, PID_RENDERER, m);
  return TRUE;
}

// The second half of closing, reached when the page agrees to close or closes itself, and directly
// from a forced Close. It does not mark the browser closed; that happens in OnClosed, once the
// widget is destroyed.
void OnCloseRequested(WebKitWebView*, WebKitBrowser* b) {
  CefRefPtr<CefLifeSpanHandler> life = b->client()->GetLifeSpanHandler();
  // True from DoClose means the client takes over the closing, so the window is left alone.
  if (life && life->DoClose(b)) return;
  if (GtkWidget* window = b->popup_window()) {
    // Destroying the window destroys the view in it, which runs OnClosed and can drop the last
    // reference to b. Nothing may use b after this call.
    gtk_widget_destroy(window);
    return;
  }
  // A child browser asks its top-level window to close, which now may.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(b->view()));
  // gtk_widget_get_toplevel returns the topmost ancestor even when that is not a window, for
  // example for a view that has been taken out of its parent, hence the check.
  if (gtk_widget_is_toplevel(top)) platform::PostMessage(platform::WindowFromNative(top), WM_CLOSE, 0, 0);
}

void OnViewDestroyed(GtkWidget*, WebKitBrowser* b) { b->OnClosed(); }

// Returns a view with a floating reference, which the caller must sink or pass to a container. A
// related view takes its settings and web context from the opener's, so they are set up only for a
// view that has none.
WebKitWebView* NewView(WebKitWebView* related) {
  WebKitWebView* view;
  if (related) {
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
  } else {
    WebKitSettings* settings = webkit_settings_new();
    // Software rendering is faster than emulated GL when there is no GPU.
    if (!g_file_test("/dev/dri", G_FILE_TEST_EXISTS))
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Pages open popups (and the developer tools) without a user gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", settings, nullptr));
    // The view holds its own reference on the settings by now.
    g_object_unref(settings);
  }
  return view;
}

void AnnounceCreated(WebKitBrowser* b) {
  // As with the real engine, the client hears of the browser from the loop.
  b->AddRef();
  // Runs at default priority, ahead of ordinary idle work such as redrawing, so a busy page does
  // not hold it back. ReleaseBrowser drops the reference taken above when the source is removed,
  // whether or not it has run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* browser = static_cast<WebKitBrowser*>(data);
        if (CefRefPtr<CefLifeSpanHandler> life = browser->client()->GetLifeSpanHandler())
          life->OnAfterCreated(browser);
        return G_SOURCE_REMOVE;
      },
      b, ReleaseBrowser);
}

void OnPopupReady(WebKitWebView*, GtkWidget* window) { gtk_widget_show_all(window); }

// A popup's own window shows its page's title, as a browser window would.
void OnPopupTitle(WebKitWebView* view, GParamSpec*, GtkWidget* window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// TRUE stops GTK from destroying the window at once. The page gets its beforeunload first, and if
// it agrees, OnCloseRequested destroys the window.
gboolean OnPopupDelete(GtkWidget*, GdkEvent*, WebKitBrowser* b) {
  b->Close(false);
  return TRUE;
}

// Answers a page's request for a new window. Returning null refuses it, which is what a true from
// OnBeforePopup asks for. Otherwise WebKit loads the requested address into the returned view
// itself, so no load is started here.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WebKitBrowser* opener) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : "";
  CefRefPtr<CefLifeSpanHandler> life = opener->client()->GetLifeSpanHandler();
  if (life && life->OnBeforePopup(opener, opener->GetMainFrame(), uri ? uri : "", "")) return nullptr;

  // WebKit requires the view returned from "create" to be related to the one that asked.
  WebKitWebView* popup_view = NewView(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  // The window takes over the view's floating reference and so decides how long the widget lives.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup_view));
  auto* b = new WebKitBrowser(popup_view, opener->client(), true, window);
  // Takes the reference that keeps the popup's browser alive. The one AnnounceCreated takes ends
  // as soon as the client has been told.
  b->Connect();
  // The window stays hidden until WebKit says that the popup is ready to be shown.
  g_signal_connect(popup_view, "ready-to-show", G_CALLBACK(OnPopupReady), window);
  g_signal_connect(popup_view, "notify::title", G_CALLBACK(OnPopupTitle), window);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnPopupDelete), b);
  AnnounceCreated(b);
  return GTK_WIDGET(popup_view);
}

void WebKitBrowser::Connect() {
  AddRef();  // released when the view is gone
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnCloseRequested), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  // The reference is released by the closure's notifier, not by the handler. It therefore goes
  // when the connection does, including when OnClosed disconnects the handlers.
  g_signal_connect_data(view_, "destroy", G_CALLBACK(OnViewDestroyed), this,
                        [](gpointer data, GClosure*) { static_cast<WebKitBrowser*>(data)->Release(); },
                        GConnectFlags(0));
}

void WebKitBrowser::Close(bool force) {
  if (closed_) return;
  if (force) {
    // Force skips the page's beforeunload, but the client's DoClose is still asked and can still
    // keep the browser open.
    OnCloseRequested(view_, this);
    return;
  }
  // Runs the page's beforeunload; "close" follows if the page agrees.
  webkit_web_view_try_close(view_);
}

// Runs once, when the view is destroyed. closed_ is set before the client is called, so a Close or
// a load from within OnBeforeClose does nothing.
void WebKitBrowser::OnClosed() {
  if (closed_) return;
  closed_ = true;
  // Disconnecting can drop the reference Connect took, perhaps the last one; this one keeps the
  // object alive to the end of the function.
  CefRefPtr<CefBrowser> self = this;
  g_signal_handlers_disconnect_by_data(view_, this);
  // Called before the detaching below, so the client can still get from the host or the frame to
  // the browser while it cleans up.
  if (CefRefPtr<CefLifeSpanHandler> life = client_->GetLifeSpanHandler()) life->OnBeforeClose(this);
  host_->Detach();
  frame_->Detach();
}

}  // namespace
}  // namespace quorvel::webkit

using namespace quorvel::webkit;

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings&) {
  if (!Context() || !client) return false;
  WebKitWebView* view = NewView(nullptr);
  GtkWidget* widget = GTK_WIDGET(view);
  // Turns the floating reference into one held here while the view is embedded. The unref below
  // then frees the view if embedding failed and left no other reference.
  g_object_ref_sink(widget);
  // The rectangle is given by its edges, not its size: x 10 and width 300 make a right edge of
  // 310.
  bool embedded = platform::EmbedNativeChild(info.parent_window, widget,
                                             {info.x, info.y, info.x + info.width, info.y + info.height});
  g_object_unref(widget);
  if (!embedded) return false;
  auto* b = new WebKitBrowser(view, client, false, nullptr);
  // Must come before the load below, or the client could miss the first load events.
  b->Connect();
  gtk_widget_show(widget);
  webkit_web_view_load_uri(view, url.c_str());
  AnnounceCreated(b);
  return true;
}
