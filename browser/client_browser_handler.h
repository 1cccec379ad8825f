// The one client of the browser process: tracks the main browser and its
// popups, ends the program when the last one closes, dispatches the pages'
// process messages, and reports to the main window by posted commands. The
// engine's other callbacks go to handler objects of their own (load_handler,
// display_handler, render_handler), which share this object's state through
// BrowserHandlerState.
#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "browser/browser_message_delegate.h"
#include "browser/display_handler.h"
#include "browser/download_handler.h"
#include "browser/handler_state.h"
#include "browser/load_handler.h"
#include "browser/render_handler.h"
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
  // The running upgrade package's percentage, and the path of the last
  // package that completed (what ID_UPGRADE_INSTALL is about).
  int GetDownloadPercent();
  std::string GetLastDownloadPath();
  // A package is downloading and its upgrade has not been cancelled.
  bool IsDownloadingPackage();

  // BrowserHandlerState
  int MainBrowserId() override;
  std::string GetStartupUrl() override { return startup_url; }
  CefRefPtr<OffscreenWindow> GetOffscreenWindow() override;
  void PostCommand(int id) override;

  // CefClient. Interfaces without behaviour yet keep the engine's defaults.
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return display_handler_; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return download_handler_; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return load_handler_; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return render_handler_; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // What the tracking holds, for tests.
  std::list<CefRefPtr<CefBrowser>> PopupBrowsers();
  int BrowserCount();

 private:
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

  // UI thread only, checked with RequireUiThread.
  std::set<std::string> open_devtools_urls;

  // Set by the constructor and never changed: read without the lock.
  const BrowserMessageDelegateSet message_delegates;
  const std::function<void()> end_main_loop;
  const std::string startup_url;
  const bool mouse_cursor_change_disabled;
  const CefRefPtr<LoadHandler> load_handler_;
  const CefRefPtr<DisplayHandler> display_handler_;
  const CefRefPtr<RenderHandler> render_handler_;
  // Keeps the state of each download under a lock of its own.
  const CefRefPtr<DownloadHandler> download_handler_;
};
