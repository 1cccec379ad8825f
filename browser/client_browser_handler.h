// The one client of the browser process: tracks the main browser and its
// popups, ends the program when the last one closes, dispatches the pages'
// process messages, and reports to the main window by posted commands. The
// engine's other callbacks go to handler objects of their own; those that
// need this object's state (load, render, download, script dialogs, keys,
// location) read it through BrowserHandlerState.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "browser/browser_message_delegate.h"
#include "browser/context_menu_handler.h"
#include "browser/display_handler.h"
#include "browser/drag_handler.h"
#include "browser/geolocation_handler.h"
#include "browser/permission_handler.h"
#include "browser/download_handler.h"
#include "browser/handler_state.h"
#include "browser/jsdialog_handler.h"
#include "browser/keyboard_handler.h"
#include "browser/load_handler.h"
#include "browser/print_handler.h"
#include "browser/render_handler.h"
#include "browser/request_handler.h"
#include "cef/cef_client.h"
#include "offscreen/offscreen_window.h"

class ClientBrowserHandler : public CefClient, public CefLifeSpanHandler, public BrowserHandlerState {
 public:
  // message_delegates: asked in turn about every page message but the focus
  // report. end_main_loop: called once the last browser has closed. The start
  // address and the cursor switch come from the engine's global command line.
  ClientBrowserHandler(BrowserMessageDelegateSet message_delegates, std::function<void()> end_main_loop);
  ~ClientBrowserHandler() override;

  // Operations of the main window.
  void SetMainHwnd(HWND hwnd);
  CefRefPtr<CefBrowser> GetBrowser();
  bool IsClosing();
  void SetOffscreenWindow(CefRefPtr<OffscreenWindow> window);
  // The running upgrade package's percentage.
  int GetDownloadPercent();
  // The next completed package to check (what ID_UPGRADE_INSTALL is about),
  // and the end of its check (DownloadHandler).
  std::optional<std::string> TakeCompletedPackage();
  void EndPackageCheck(bool installer_started);
  // The next download failure to tell the user of (ID_DOWNLOAD_ERROR).
  std::optional<DownloadHandler::Failure> TakeDownloadFailure();
  // A package is downloading and its upgrade has not been cancelled.
  bool IsDownloadingPackage();
  // The main browser's main frame shows a page of the service's site
  // (IsServiceSite) that has finished loading, and no other is on its way.
  bool ShowsServicePage();

  // BrowserHandlerState
  int MainBrowserId() override;
  std::string GetStartupUrl() override { return startup_url; }
  CefRefPtr<OffscreenWindow> GetOffscreenWindow() override;
  void PostCommand(int id) override;
  HWND GetMainHwnd() override;
  // The engine's own developer tools for browser, at most once per browser:
  // while its tools are open, nothing happens. UI thread only.
  void ShowDevTools(CefRefPtr<CefBrowser> browser) override;

  // CefClient. Interfaces without behaviour yet keep the engine's defaults.
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return context_menu_handler_; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return display_handler_; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return drag_handler_; }
  CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return geolocation_handler_; }
  CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return permission_handler_; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return jsdialog_handler_; }
  CefRefPtr<CefPrintHandler> GetPrintHandler() override { return print_handler_; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return keyboard_handler_; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return download_handler_; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return load_handler_; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return render_handler_; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return request_handler_; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  // Refused for windowless browsers, without the user's action, and while
  // kMaxPopups popup windows are open (logged once until one closes);
  // otherwise the popup opens in a window of its own, tracked like any
  // browser of this handler.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, bool user_gesture) override;
  static constexpr size_t kMaxPopups = 20;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // What the tracking holds.
  std::list<CefRefPtr<CefBrowser>> PopupBrowsers();
  int BrowserCount();

 private:
  class DevToolsClient;

  // One lock (downloads keep theirs in download_handler_). It guards every
  // member below up to the next comment, whoever touches them.
  std::recursive_mutex lock_;
  CefRefPtr<CefBrowser> main_browser;
  std::list<CefRefPtr<CefBrowser>> popup_browsers;
  HWND main_hwnd = nullptr;
  int main_browser_id = 0;  // not cleared when the main browser closes
  bool is_closing = false;  // never reset
  CefRefPtr<OffscreenWindow> offscreen_window;
  int browser_count = 0;  // created through this handler and not yet closed
  size_t popups_coming = 0;     // allowed by OnBeforePopup, not yet created
  bool popup_cap_logged = false;  // since the last popup allowed

  // UI thread only, checked with RequireUiThread. The browsers whose
  // developer tools are open, by identifier: the engine's own tools have no
  // address of their own. An entry is made once the tools' window exists and
  // removed when it has closed.
  std::set<int> open_devtools_urls;

  // Set by the constructor and never changed: read without the lock.
  const BrowserMessageDelegateSet message_delegates;
  const std::function<void()> end_main_loop;
  const std::string startup_url;
  const bool mouse_cursor_change_disabled;
  const CefRefPtr<LoadHandler> load_handler_;
  const CefRefPtr<DisplayHandler> display_handler_;
  const CefRefPtr<RenderHandler> render_handler_;
  const CefRefPtr<RequestHandler> request_handler_;
  const CefRefPtr<ContextMenuHandler> context_menu_handler_;
  const CefRefPtr<DragHandler> drag_handler_;
  const CefRefPtr<GeolocationHandler> geolocation_handler_;
  const CefRefPtr<PermissionHandler> permission_handler_;
  const CefRefPtr<JSDialogHandler> jsdialog_handler_;
  const CefRefPtr<KeyboardHandler> keyboard_handler_;
  // Keeps the state of each download under a lock of its own.
  const CefRefPtr<DownloadHandler> download_handler_;
  // Pages' silent prints; UI thread only.
  const CefRefPtr<PrintHandler> print_handler_;
};
