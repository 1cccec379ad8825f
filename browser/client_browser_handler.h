// The one client of the browser process: tracks the main browser and its
// popups, ends the program when the last one closes, and reports to the main
// window by posted commands.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include "browser/browser_message_delegate.h"
#include "cef/cef_command_line.h"
#include "cef/cef_client.h"
#include "offscreen/offscreen_window.h"

inline constexpr char kClientVersion[] = "2.2.1";

// Browsers created through the handler and not yet closed.
extern std::atomic<int> browser_count;
// Set when the user cancels the upgrade download or declines the save dialog.
extern std::atomic<bool> upgrade_cancelled;

class ClientBrowserHandler : public CefClient,
                             public CefDisplayHandler,
                             public CefLifeSpanHandler,
                             public CefLoadHandler,
                             public CefRenderHandler {
 public:
  ClientBrowserHandler();
  ~ClientBrowserHandler() override;

  // Operations of the main window.
  void SetMainHwnd(HWND hwnd);
  CefRefPtr<CefBrowser> GetBrowser() { return main_browser; }
  bool IsClosing() { return is_closing; }
  void SetOffscreenWindow(CefRefPtr<OffscreenWindow> window);
  std::string GetStartupUrl() { return startup_url; }
  int GetDownloadPercent();
  std::string GetLastDownloadPath();

  void PostCommand(int id);

  // CefClient
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                   const CefString& error_text, const CefString& failed_url) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

  // CefRenderHandler: forwarded to the off-screen window when there is one.
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                      int& screen_y) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const std::vector<CefRect>& dirty,
               const void* buffer, int width, int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override;

  // For tests and the main window.
  std::list<CefRefPtr<CefBrowser>> PopupBrowsers() const { return popup_browsers; }
  int MainBrowserId() const { return main_browser_id; }
  const BrowserMessageDelegateSet& MessageDelegates() const { return message_delegates; }
  BrowserMessageDelegateSet& MutableMessageDelegatesForTest() { return message_delegates; }

 private:
  CefRefPtr<CefBrowser> main_browser;
  std::list<CefRefPtr<CefBrowser>> popup_browsers;
  HWND main_hwnd = nullptr;
  int main_browser_id = 0;
  bool is_closing = false;
  CefRefPtr<OffscreenWindow> offscreen_window;
  std::string last_download_path;
  int download_percent = 0;
  BrowserMessageDelegateSet message_delegates;
  std::set<std::string> open_devtools_urls;
  std::string startup_url;
  bool mouse_cursor_change_disabled = false;
  bool downloading_package = false;
  std::recursive_mutex lock_;
};

// The start address: the "url" switch or the service's client page, with
// "?version=" and the client version appended in every case.
std::string ComposeStartupUrl(const CefRefPtr<CefCommandLine>& command_line);
// The local page shown when a load fails.
std::string BuildErrorPage();
// Whether a renderer crash in a page showing current_url reloads startup_url.
bool ShouldReloadAfterCrash(const std::string& current_url, const std::string& startup_url);
