#include "shell/main_window.h"

#include "callerid/caller_id.h"
#include "callerid/phone_call_script.h"
#include "cef/cef_app.h"
#include "platform/message_box.h"
#include "shell/dialogs.h"
#include "shell/message_ids.h"
#include "shell/settings.h"
#include "support/firewall.h"
#include "support/log.h"

namespace {

HWND g_main_hwnd = nullptr;
HWND g_address_line = nullptr;
CefRefPtr<ClientBrowserHandler> g_handler;
LoadingDialog g_loading_dialog;
bool loading_dialog_shown = false;

// The main browser's own window, or null while there is none.
HWND BrowserWindow() {
  if (!g_handler) return nullptr;
  CefRefPtr<CefBrowser> browser = g_handler->GetBrowser();
  if (!browser) return nullptr;
  return browser->GetHost()->GetWindowHandle();
}

void ShowLoadingDialog(HWND hwnd) {
  if (loading_dialog_shown || g_loading_dialog.Window()) return;
  if (!g_loading_dialog.Create(hwnd)) return;
  RECT m = platform::GetWindowRect(hwnd);
  RECT d = platform::GetWindowRect(g_loading_dialog.Window());
  platform::MoveWindowTopmost(g_loading_dialog.Window(), m.left + (m.width() - d.width()) / 2,
                              m.top + (m.height() - d.height()) / 3);
  platform::ShowWindow(g_loading_dialog.Window(), SW_SHOW);
  loading_dialog_shown = true;
}

LRESULT OnCreate(HWND hwnd) {
  // Pages switch caller-ID capture from their web processes; nothing else from there.
  for (UINT message : {WM_CALLERID_START, WM_CALLERID_STOP}) platform::AllowCrossProcessMessage(hwnd, message);
  g_main_hwnd = hwnd;
  g_handler = new ClientBrowserHandler();
  g_handler->SetMainHwnd(hwnd);

  RECT work = platform::GetWorkArea();
  RECT client = platform::GetClientRect(hwnd);
  int sy = platform::ClientToScreen(hwnd, {client.right, client.bottom}).y;
  // Replaced by the client rectangle at the first WM_SIZE.
  RECT rect{work.left, work.top, work.right, client.bottom + 2 * (work.bottom - sy)};

  g_address_line = platform::CreateAddressLine(hwnd, {0, 0, work.right, 0});

  CefWindowInfo info;
  info.SetAsChild(hwnd, rect);
  CefBrowserSettings browser_settings;
  CefBrowserHost::CreateBrowser(info, g_handler.get(), g_handler->GetStartupUrl(), browser_settings);

  ShowLoadingDialog(hwnd);
  CheckFirewallFlag();
  PurgeOldLogs(30);
  return 0;
}

LRESULT OnCommand(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  int id = static_cast<int>(LOWORD(wparam));
  if (id < kFirstMainCommand || id > kLastMainCommand) return platform::DefWindowProc(hwnd, message, wparam, lparam);
  switch (id) {
    case ID_DOWNLOAD_ERROR:
      platform::MessageBox(nullptr, "文件下载出错", std::string("提示"), MB_OK);
      break;
    case ID_LOADING_DONE:
      if (g_loading_dialog.Window() && platform::IsWindowVisible(g_loading_dialog.Window())) g_loading_dialog.Destroy();
      break;
    default:
      break;
  }
  return 0;
}

// Hands the number waiting in a ring slot to the page. The sequence number
// tells a stale message (its slot reused since) from a fresh one.
void OnCallerNumber(WPARAM slot, LPARAM sequence) {
  if (slot >= 8 || !g_handler) return;
  CefRefPtr<CefBrowser> browser = g_handler->GetBrowser();
  if (!browser) return;
  std::string number;
  if (!TakeCallerNumber(slot, static_cast<uint64_t>(sequence), &number)) return;
  browser->GetMainFrame()->ExecuteJavaScript(BuildPhoneCallScript(number), "", 0);
}

}  // namespace

HWND MainWindowHandle() { return g_main_hwnd; }
CefRefPtr<ClientBrowserHandler> MainBrowserHandler() { return g_handler; }

void ResetMainWindowForTest() {
  g_main_hwnd = nullptr;
  g_address_line = nullptr;
  g_handler = nullptr;
  g_loading_dialog = LoadingDialog();
  loading_dialog_shown = false;
}

bool CreateMainWindow(const MainWindowTexts& texts) {
  platform::WindowClass cls{texts.class_name, MainWindowProc, "quorvel-client"};
  RECT work = platform::GetWorkArea();
  // Not offset by the work area's own corner: the window opens maximised anyway.
  int x = static_cast<int>(work.width() * 0.1), y = static_cast<int>(work.height() * 0.1);
  int w = static_cast<int>(work.width() * 0.8), h = static_cast<int>(work.height() * 0.8);
  HWND hwnd = platform::CreateTopLevelWindow(cls, texts.title, {x, y, x + w, y + h});
  if (!hwnd) return false;
  platform::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  platform::UpdateWindow(hwnd);
  return true;
}

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_COMMAND:
      return OnCommand(hwnd, message, wparam, lparam);
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) {
        if (HWND browser_window = BrowserWindow()) {
          RECT c = platform::GetClientRect(hwnd);
          platform::DeferWindowPos batch;
          if (g_address_line) batch.Defer(g_address_line, c.left, 0, c.right - c.left, 0);
          batch.Defer(browser_window, c.left, c.top, c.width(), c.height());
          batch.End();
        }
      }
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_SETFOCUS:
      if (HWND browser_window = BrowserWindow()) platform::PostMessage(browser_window, WM_SETFOCUS, wparam, 0);
      return 0;
    case WM_ERASEBKGND:
      // The browser covers the client area.
      if (BrowserWindow()) return 0;
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_PAINT:
      return 0;
    case WM_CLOSE:
      if (g_handler && !g_handler->IsClosing()) {
        if (CefRefPtr<CefBrowser> browser = g_handler->GetBrowser()) {
          // The page's unload handling runs first; the engine sends WM_CLOSE
          // again once the browser may close.
          browser->GetHost()->CloseBrowser(false);
          return 0;
        }
      }
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_DESTROY:
      // The loop ends when the last browser has closed, not here.
      return 0;
    case WM_CALLERID_START:
      StartCallerIdListener(hwnd);
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_CALLERID_STOP:
      StopCallerIdListener();
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_CALLERID_NUMBER:
      OnCallerNumber(wparam, lparam);
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_ENTERMENULOOP:
      if (wparam == 0) CefSetOSModalLoop(true);
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_EXITMENULOOP:
      if (wparam == 0) CefSetOSModalLoop(false);
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
  }
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}
