// Views: their creation and settings, the browsers embedded in the program's
// windows, popups in windows of their own, and closing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

#include "engine/webkit/browser_objects.h"
#include "engine/webkit/engine_context.h"
#include "platform/embedding.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"
#include "platform/window.h"

namespace quorvel::webkit {
namespace {

}  // namespace

// A popup shares its opener's web process and settings (related view).
WebKitWebView* NewBrowserView(WebKitWebView* related) {
  WebKitWebView* view;
  if (related) {
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
  } else {
    WebKitSettings* settings = webkit_settings_new();
    if (auto policy = AccelerationPolicy()) webkit_settings_set_hardware_acceleration_policy(settings, *policy);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // WebKit asks about every popup; the client refuses those without the
    // user's action and past its cap (popup_policy.cc).
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", settings, nullptr));
    g_object_unref(settings);
  }
  TrackView(view);
  return view;
}

void AnnounceCreated(WebKitBrowser* browser) {
  // As with the real engine, the client hears of the browser from the loop.
  platform::gtk::PostUiTask([created = CefRefPtr<WebKitBrowser>(browser)] {
    if (CefRefPtr<CefLifeSpanHandler> life = created->client()->GetLifeSpanHandler()) life->OnAfterCreated(created);
  });
}

namespace {

// The page is unloaded: the client may close the browser now.
void FinishClose(WebKitBrowser* browser) {
  CefRefPtr<CefLifeSpanHandler> life = browser->client()->GetLifeSpanHandler();
  if (life && life->DoClose(browser)) {
    browser->unload = WebKitBrowser::Unload::kNone;
    return;
  }
  if (GtkWidget* window = browser->popup_window()) {
    gtk_widget_destroy(window);
    return;
  }
  // A child browser asks its top-level window to close, which now may; a
  // windowless one the window it is drawn in.
  GtkWidget* anchor = GTK_WIDGET(browser->view());
  if (browser->offscreen_window) anchor = platform::gtk::WidgetOf(browser->offscreen_parent);
  if (!anchor) return;
  GtkWidget* top = gtk_widget_get_toplevel(anchor);
  if (gtk_widget_is_toplevel(top)) platform::PostMessage(platform::gtk::HandleOf(top), WM_CLOSE, 0, 0);
}

constexpr guint kUnloadSeconds = 3;  // a page that hangs in its unload handler
constexpr char kUnloadPage[] = "about:blank";

// The page has been unloaded (or could not be): the close goes on.
void PageUnloaded(WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kRunning || browser->closed()) return;
  browser->unload = WebKitBrowser::Unload::kDone;
  if (browser->unload_timeout) g_source_remove(std::exchange(browser->unload_timeout, 0));
  if (browser->page_cache_was_on)
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(browser->view()), TRUE);
  FinishClose(browser);
}

// The page agreed to close (its beforeunload ran). Its unload handlers run
// too before the view goes, as they would in a browser: WebKit does not wait
// for them when a view is destroyed, and the program would end before they
// have run or what they sent has left. Loading an empty page runs them: the
// empty page commits only after the old one has been unloaded.
void OnCloseRequested(WebKitWebView* view, WebKitBrowser* browser) {
  // Also emitted for the page's window.close(). As in browsers, script may
  // close only the windows that script opened (popups), never the one the
  // program opened.
  if (!browser->IsPopup() && !browser->close_requested) return;
  if (browser->unload != WebKitBrowser::Unload::kNone) return;
  browser->unload = WebKitBrowser::Unload::kRunning;
  browser->AddRef();
  browser->unload_timeout = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kUnloadSeconds,
      [](gpointer data) -> gboolean {
        auto* waiting = static_cast<WebKitBrowser*>(data);
        waiting->unload_timeout = 0;
        PageUnloaded(waiting);
        return G_SOURCE_REMOVE;
      },
      browser, [](gpointer data) { static_cast<WebKitBrowser*>(data)->Release(); });
  // A page kept in the back-forward cache is hidden, not unloaded. The
  // settings may be shared with related views: the cache comes back once
  // this page is gone.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  browser->page_cache_was_on = webkit_settings_get_enable_page_cache(settings);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_web_view_load_uri(view, kUnloadPage);
}

// Only the empty page's own load counts. The close can come straight from
// the view (WebKit does not ask a page whose unload handlers it has not yet
// heard of) before the view has heard the page's last load events; taken for the
// empty page's, they would end the close before the unload handlers had
// run. Those events are never a start: a page's load starts before the view
// has to answer for its response, so the view has heard that start already.
void OnUnloadLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kRunning) return;
  if (event == WEBKIT_LOAD_STARTED) browser->unload_page_started = true;
  if (browser->unload_page_started && (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) &&
      g_strcmp0(webkit_web_view_get_uri(view), kUnloadPage) == 0)
    PageUnloaded(browser);
}

gboolean OnUnloadLoadFailed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError*, WebKitBrowser* browser) {
  if (browser->unload == WebKitBrowser::Unload::kNone) return FALSE;
  if (g_strcmp0(failing_uri, kUnloadPage) == 0) PageUnloaded(browser);
  return TRUE;
}

void OnUnloadProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, WebKitBrowser* browser) {
  PageUnloaded(browser);
}

// The page has agreed to close, but the empty page's load asks it again:
// the user is not asked twice. Connected before the script dialogs' own
// handler (browser_objects.cc).
gboolean OnUnloadScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, WebKitBrowser* browser) {
  if (browser->unload != WebKitBrowser::Unload::kRunning ||
      webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  return TRUE;
}

void ShowPopupWindow(WebKitWebView*, GtkWidget* window) { gtk_widget_show_all(window); }

// A popup's own window shows its page's title, as a browser window would.
void OnPopupTitle(WebKitWebView* view, GParamSpec*, GtkWidget* window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

gboolean OnPopupWindowDelete(GtkWidget*, GdkEvent*, WebKitBrowser* browser) {
  browser->Close(false);
  return TRUE;
}

// The view's "create": a page opens a window. The popup gets a related view
// in a top-level window of its own, shown once WebKit says it is ready.
GtkWidget* CreatePopupBrowser(WebKitWebView* opener_view, WebKitNavigationAction* action, WebKitBrowser* opener) {
  if (PopupRefused(opener, action)) return nullptr;
  WebKitWebView* view = NewBrowserView(opener_view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  auto* popup = new WebKitBrowser(view, opener->client(), window);
  popup->Connect();
  g_signal_connect(view, "ready-to-show", G_CALLBACK(ShowPopupWindow), window);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnPopupTitle), window);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnPopupWindowDelete), popup);
  AnnounceCreated(popup);
  return GTK_WIDGET(view);
}

}  // namespace

void ConnectViewEvents(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "close", G_CALLBACK(OnCloseRequested), browser);
  g_signal_connect(browser->view(), "create", G_CALLBACK(CreatePopupBrowser), browser);
  g_signal_connect(browser->view(), "load-changed", G_CALLBACK(OnUnloadLoadChanged), browser);
  g_signal_connect(browser->view(), "load-failed", G_CALLBACK(OnUnloadLoadFailed), browser);
  g_signal_connect(browser->view(), "web-process-terminated", G_CALLBACK(OnUnloadProcessTerminated), browser);
  g_signal_connect(browser->view(), "script-dialog", G_CALLBACK(OnUnloadScriptDialog), browser);
}

void WebKitBrowser::Close(bool force) {
  if (closed()) return;
  close_requested = true;
  // A dialog the page waits on would hold up its close, and the page could
  // open one after the other: those waiting are answered, further ones get
  // no box (script_dialogs.cc).
  EndScriptDialogs(this, false);
  if (force) {
    // No beforeunload and no wait for unload handlers.
    unload = Unload::kDone;
    FinishClose(this);
    return;
  }
  // Runs the page's beforeunload; "close" follows if the page agrees.
  webkit_web_view_try_close(view());
  // The page answers a script only after its beforeunload has run and the
  // user has answered it; "close" has come by then if the page agreed.
  // Without it the page refused, and the request is over: a window.close()
  // of that page later is the page's own again.
  AddRef();
  webkit_web_view_evaluate_javascript(
      view(), "0", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(value);
        auto* browser = static_cast<WebKitBrowser*>(data);
        if (!browser->closed() && browser->unload == Unload::kNone) browser->close_requested = false;
        browser->Release();
      },
      this);
}

}  // namespace quorvel::webkit

using namespace quorvel::webkit;

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings&) {
  if (!Context() || !client) return false;
  if (info.windowless_rendering_enabled) return CreateOffscreenBrowser(info, client, url);
  WebKitWebView* view = NewBrowserView(nullptr);
  GtkWidget* widget = GTK_WIDGET(view);
  g_object_ref_sink(widget);
  HWND embedded = platform::EmbedNativeChild(info.parent_window, widget,
                                             {info.x, info.y, info.x + info.width, info.y + info.height});
  g_object_unref(widget);
  if (!embedded) return false;
  auto* browser = new WebKitBrowser(view, client, nullptr);
  browser->Connect();
  gtk_widget_show(widget);
  webkit_web_view_load_uri(view, url.c_str());
  AnnounceCreated(browser);
  return true;
}
