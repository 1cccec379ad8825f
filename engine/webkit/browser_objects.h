// Browsers, hosts and frames on WebKitWebView: one view per browser. Each
// concern connects the view signals it handles (views.cc, load_events.cc,
// message_routing.cc); this file keeps the objects and their life span.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "cef/cef_client.h"

namespace quorvel::webkit {

class WebKitBrowser;

// The main frame. Frames below it are seen only when their load fails
// (load_events.cc).
class WebKitFrame final : public CefFrame {
 public:
  explicit WebKitFrame(WebKitBrowser* browser);
  ~WebKitFrame() override;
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

class WebKitHost final : public CefBrowserHost {
 public:
  explicit WebKitHost(WebKitBrowser* browser);
  ~WebKitHost() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_path,
                     const std::vector<CefString>& accept_filters,
                     CefRefPtr<CefRunFileDialogCallback> callback) override;  // file_chooser.cc
  void CloseBrowser(bool force_close) override;
  void ParentWindowWillClose() override {}
  CefWindowHandle GetWindowHandle() override;
  void SetMouseCursorChangeDisabled(bool disabled) override;
  bool IsWindowRenderingDisabled() override;
  void ShowDevTools(CefRefPtr<CefClient> client) override;  // inspector.cc
  // zoom.cc
  void Zoom(cef_zoom_command_t command) override;
  double GetZoomLevel() override;
  void SetZoomLevel(double level) override;
  void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                  CefRefPtr<CefPdfPrintCallback> callback) override;  // printing.cc
  // Windowless browsers (offscreen_views.cc).
  void WasResized() override;
  void Invalidate(const CefRect& dirty_rect, PaintElementType type) override;
  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendMouseClickEvent(const CefMouseEvent& event, cef_mouse_button_type_t type, bool mouse_up,
                           int click_count) override;
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouse_leave) override;
  void SendMouseWheelEvent(const CefMouseEvent& event, int delta_x, int delta_y) override;
  void SendFocusEvent(bool set_focus) override;
  void SendCaptureLostEvent() override;
  void Detach() { browser_ = nullptr; }

 private:
  WebKitBrowser* browser_;
};

class WebKitBrowser final : public CefBrowser {
 public:
  // Holds a reference on the view. popup_window is a popup's own top-level
  // window; null for a browser embedded in one of the program's windows.
  WebKitBrowser(WebKitWebView* view, CefRefPtr<CefClient> client, GtkWidget* popup_window);
  ~WebKitBrowser() override;

  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_window_ != nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  void Reload() override;

  WebKitWebView* view() const { return view_; }
  CefRefPtr<CefClient> client() const { return client_; }
  GtkWidget* popup_window() const { return popup_window_; }
  bool closed() const { return closed_; }

  // Connects the view's signals; the view keeps the browser alive until it
  // is destroyed.
  void Connect();
  // Runs the page's beforeunload first unless forced.
  void Close(bool force);
  // The view is gone: the client hears OnBeforeClose, host and frame let go.
  void OnClosed();

  // Set from a failed load until the FINISHED event that follows it.
  bool load_failed = false;
  // The client has asked the browser to close, and the page has not refused
  // (views.cc).
  bool close_requested = false;
  // Closing unloads the page first (views.cc); the load events of that step
  // are the engine's own, not the client's.
  enum class Unload { kNone, kRunning, kDone };
  Unload unload = Unload::kNone;
  guint unload_timeout = 0;
  bool page_cache_was_on = false;
  bool unload_page_started = false;  // the empty page's load has begun
  // A load the client asked for that has not started: asked again in a new
  // web process should this one be found hung meanwhile (responsiveness.cc).
  std::function<void()> pending_load;
  // The client's end of a hung web process, which is not reported as a crash.
  bool ending_hung_process = false;
  // An address of another scheme the client refused when the user asked
  // for it: its failed load is not offered again (requests.cc).
  std::string refused_desktop_uri;
  // Origins of the page messages being handled, innermost last: a message
  // sent meanwhile answers the frames of that origin.
  std::vector<std::string> handling_origins;
  // A windowless browser: the GtkOffscreenWindow its view lives in, and the
  // window its client draws it in (offscreen_views.cc).
  GtkWidget* offscreen_window = nullptr;
  HWND offscreen_parent = nullptr;

 private:
  WebKitWebView* view_;
  CefRefPtr<CefClient> client_;
  GtkWidget* popup_window_;
  CefRefPtr<WebKitHost> host_;
  CefRefPtr<WebKitFrame> frame_;
  int id_ = 0;
  bool closed_ = false;
};

// The view signals of each concern.
void ConnectViewEvents(WebKitBrowser* browser);       // views.cc: close, popups, destroy
void ConnectLoadEvents(WebKitBrowser* browser);       // load_events.cc
void ConnectMessageRouting(WebKitBrowser* browser);  // message_routing.cc
void ConnectRequestSignals(WebKitBrowser* browser);  // requests.cc
void ConnectScriptDialogs(WebKitBrowser* browser);   // script_dialogs.cc
// script_dialogs.cc: answers the dialogs of the browser still waiting as
// cancelled, and tells the client's dialog handler (OnResetDialogState) when
// there were any or always_reset.
void EndScriptDialogs(WebKitBrowser* browser, bool always_reset);
void ConnectKeys(WebKitBrowser* browser);            // keys.cc
void ConnectContextMenu(WebKitBrowser* browser);     // context_menu.cc
void ConnectDrags(WebKitBrowser* browser);           // drags.cc
void ConnectGeolocation(WebKitBrowser* browser);     // geolocation.cc
void ConnectPrinting(WebKitBrowser* browser);        // printing.cc: window.print()
void ConnectInspector(WebKitBrowser* browser);       // inspector.cc
void ConnectResponsiveness(WebKitBrowser* browser);  // responsiveness.cc
void ConnectNotifications(WebKitBrowser* browser);   // notifications.cc
void ConnectZoom(WebKitBrowser* browser);            // zoom.cc
// responsiveness.cc: asks for a load of the client's with `load`. When the
// view's web process does not answer, or is found not to before the load
// has started, that process is ended and the load asked again with `again`.
void LoadForClient(WebKitBrowser* browser, const std::function<void()>& load, std::function<void()> again);

// requests.cc: a main-frame load WebKit failed because it cannot show the
// address's scheme, offered to the desktop as the client decides.
void OfferFailedLoadToDesktop(WebKitBrowser* browser, const char* uri, const GError* error);

// popup_policy.cc: whether the opener's client refuses the popup a page asks for.
bool PopupRefused(WebKitBrowser* opener, WebKitNavigationAction* action);

// Counts browser objects that are not a view's (the developer tools') among
// the live ones: +1 when made, -1 when gone.
void CountBrowserObject(int delta);

// cursor.cc: keeps the view's cursor at the default whatever its page asks.
void SetCursorChangesDisabled(WebKitWebView* view, bool disabled);
void ConnectDownloads(WebKitBrowser* browser);       // downloads.cc

// Counts the view among the live ones until it is finalized.
void TrackView(WebKitWebView* view);

// views.cc: a new view with the program's settings (related: a popup's,
// sharing its opener's), and the client's OnAfterCreated from the loop.
WebKitWebView* NewBrowserView(WebKitWebView* related);
void AnnounceCreated(WebKitBrowser* browser);

// offscreen_views.cc: a windowless browser; false when it cannot be made.
bool CreateOffscreenBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url);

}  // namespace quorvel::webkit
