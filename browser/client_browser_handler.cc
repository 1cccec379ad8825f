#include "browser/client_browser_handler.h"

#include "platform/window.h"
#include "shell/entry_point.h"
#include "shell/settings.h"

std::atomic<int> browser_count{0};
std::atomic<bool> upgrade_cancelled{false};

// Browser-side delegates of the built-in test pages; each adds one to the set.
void CreateBrowserMessageDelegates(BrowserMessageDelegateSet& delegates);

ClientBrowserHandler::ClientBrowserHandler() {
  CreateBrowserMessageDelegates(message_delegates);
  startup_url = ComposeStartupUrl(CefCommandLine::GetGlobalCommandLine());
  mouse_cursor_change_disabled =
      CefCommandLine::GetGlobalCommandLine()->HasSwitch(switches::kMouseCursorChangeDisabled);
}

ClientBrowserHandler::~ClientBrowserHandler() = default;

void ClientBrowserHandler::SetMainHwnd(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  main_hwnd = hwnd;
}

void ClientBrowserHandler::SetOffscreenWindow(CefRefPtr<OffscreenWindow> window) { offscreen_window = window; }

int ClientBrowserHandler::GetDownloadPercent() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return download_percent;
}

std::string ClientBrowserHandler::GetLastDownloadPath() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return last_download_path;
}

void ClientBrowserHandler::PostCommand(int id) {
  platform::PostMessage(main_hwnd, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), 0);
}

bool ClientBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                    CefRefPtr<CefProcessMessage> message) {
  // Focus reports only matter to the renderer; consuming them keeps them
  // away from the delegates.
  if (message->GetName() == "ClientRenderer.FocusedNodeChanged") return true;
  for (const auto& delegate : message_delegates) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}

void ClientBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (mouse_cursor_change_disabled) browser->GetHost()->SetMouseCursorChangeDisabled(true);
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!main_browser) {
    main_browser = browser;
    main_browser_id = browser->GetIdentifier();
  } else if (browser->IsPopup()) {
    popup_browsers.push_back(browser);
  }
  ++browser_count;
}

bool ClientBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  if (browser->GetIdentifier() == main_browser_id) {
    browser->GetHost()->ParentWindowWillClose();
    is_closing = true;
  }
  return false;
}

void ClientBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (browser->GetIdentifier() == main_browser_id) {
    main_browser = nullptr;
    if (offscreen_window) {
      offscreen_window->BrowserClosing(browser);
      offscreen_window = nullptr;
    }
  } else if (browser->IsPopup()) {
    open_devtools_urls.erase(browser->GetMainFrame()->GetURL());
    for (auto it = popup_browsers.begin(); it != popup_browsers.end(); ++it) {
      if ((*it)->IsSame(browser)) {
        popup_browsers.erase(it);
        break;
      }
    }
  }
  if (--browser_count == 0) EndMainLoop();
}

bool ClientBrowserHandler::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  return offscreen_window && offscreen_window->GetRootScreenRect(browser, rect);
}
bool ClientBrowserHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  return offscreen_window && offscreen_window->GetViewRect(browser, rect);
}
bool ClientBrowserHandler::GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                                          int& screen_y) {
  return offscreen_window && offscreen_window->GetScreenPoint(browser, view_x, view_y, screen_x, screen_y);
}
bool ClientBrowserHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) {
  return offscreen_window && offscreen_window->GetScreenInfo(browser, info);
}
void ClientBrowserHandler::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (offscreen_window) offscreen_window->OnPopupShow(browser, show);
}
void ClientBrowserHandler::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  if (offscreen_window) offscreen_window->OnPopupSize(browser, rect);
}
void ClientBrowserHandler::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                                   const std::vector<CefRect>& dirty, const void* buffer, int width, int height) {
  if (offscreen_window) offscreen_window->OnPaint(browser, type, dirty, buffer, width, height);
}
void ClientBrowserHandler::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) {
  if (offscreen_window) offscreen_window->OnCursorChange(browser, cursor);
}
