#include "shell/main_window.h"

#include <memory>
#include <string>
#include <vector>

#include "builtin_pages/builtin_pages.h"
#include "callerid/caller_id_listener.h"
#include "callerid/caller_number_ring.h"
#include "callerid/phone_call_script.h"
#include "cef/cef_app.h"
#include "offscreen/offscreen_window.h"
#include "platform/attention.h"
#include "platform/message_box.h"
#include "resources/resource.h"
#include "shell/dialogs.h"
#include "shell/download_commands.h"
#include "shell/entry_point.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/upgrade.h"
#include "support/firewall.h"
#include "support/log.h"

namespace {

// Touched on the UI thread only: the window procedure runs there.
struct MainWindowState {
  HWND hwnd = nullptr;
  // Disabled, hidden and 0 high; only kept laid out along the top edge.
  HWND hidden_text_field = nullptr;
  CefRefPtr<ClientBrowserHandler> handler;
  LoadingDialog loading_dialog;
  bool loading_dialog_shown = false;  // once per process
  std::unique_ptr<CallerIdListener> caller_id;
};

MainWindowState& State() {
  static MainWindowState state;
  return state;
}

// The off-screen window's browser: the handler's main browser, once there is one.
class MainBrowserSource : public BrowserSource {
 public:
  CefRefPtr<CefBrowser> CurrentBrowser() override {
    MainWindowState& state = State();
    return state.handler ? state.handler->GetBrowser() : nullptr;
  }
};

MainBrowserSource& TheMainBrowserSource() {
  static MainBrowserSource source;
  return source;
}

// The main browser's own window, or null while there is none.
HWND BrowserWindow() {
  MainWindowState& state = State();
  if (!state.handler) return nullptr;
  CefRefPtr<CefBrowser> browser = state.handler->GetBrowser();
  if (!browser) return nullptr;
  return browser->GetHost()->GetWindowHandle();
}

void ShowLoadingDialog(HWND hwnd) {
  MainWindowState& state = State();
  LoadingDialog& dialog = state.loading_dialog;
  if (state.loading_dialog_shown || dialog.Window()) return;
  if (!dialog.Create(hwnd)) return;
  RECT main_rect = platform::GetWindowRect(hwnd);
  RECT dialog_rect = platform::GetWindowRect(dialog.Window());
  platform::MoveWindowTopmost(dialog.Window(), main_rect.left + (main_rect.width() - dialog_rect.width()) / 2,
                              main_rect.top + (main_rect.height() - dialog_rect.height()) / 3);
  platform::ShowWindow(dialog.Window(), SW_SHOW);
  state.loading_dialog_shown = true;
}

LRESULT OnCreate(HWND hwnd) {
  // Pages switch caller-ID capture from their web processes; nothing else from there.
  for (UINT message : {WM_CALLERID_START, WM_CALLERID_STOP}) platform::AllowCrossProcessMessage(hwnd, message);
  MainWindowState& state = State();
  state.hwnd = hwnd;
  BrowserMessageDelegateSet delegates;
  CreateBrowserMessageDelegates(delegates);
  state.handler = new ClientBrowserHandler(std::move(delegates), EndMainLoop);
  state.handler->SetMainHwnd(hwnd);
  state.caller_id = std::make_unique<CallerIdListener>(hwnd);

  RECT work = platform::GetWorkArea();
  RECT client = platform::GetClientRect(hwnd);
  int sy = platform::ClientToScreen(hwnd, {client.right, client.bottom}).y;
  // Replaced by the client rectangle at the first WM_SIZE.
  RECT rect{work.left, work.top, work.right, client.bottom + 2 * (work.bottom - sy)};

  CefWindowInfo info;
  if (IsOffscreenEnabled()) {
    bool transparent = GlobalCommandLine()->HasSwitch(switches::kTransparentPaintingEnabled);
    CefRefPtr<OffscreenWindow> window = OffscreenWindow::Create(&TheMainBrowserSource(), transparent);
    window->OpenWidget(hwnd, rect);
    info.SetAsWindowless(window->widget(), transparent);
    state.handler->SetOffscreenWindow(window);
  } else {
    info.SetAsChild(hwnd, rect);
  }
  CefBrowserSettings browser_settings;
  CefBrowserHost::CreateBrowser(info, state.handler.get(), state.handler->GetStartupUrl(), browser_settings);
  // After the browser, which starts its web process: the first text field
  // loads the fonts and input methods, and that can happen meanwhile. It is
  // disabled and never shown, so nobody sees the order.
  state.hidden_text_field = platform::CreateHiddenTextField(hwnd, {0, 0, work.right, 0});

  ShowLoadingDialog(hwnd);
  CheckFirewallFlag();
  PurgeOldLogs(30);
  return 0;
}

void HandOverCallerNumbers(uint64_t up_to);

LRESULT OnCommand(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  int id = static_cast<int>(LOWORD(wparam));
  if (id < kFirstMainCommand || id > kLastMainCommand) return platform::DefWindowProc(hwnd, message, wparam, lparam);
  LoadingDialog& loading = State().loading_dialog;
  switch (id) {
    case ID_DOWNLOAD_ERROR:
      OnDownloadErrorCommand(State().handler.get());
      break;
    case ID_UPGRADE_PROGRESS:
      OnUpgradeProgressCommand(State().handler.get());
      break;
    case ID_UPGRADE_INSTALL:
      OnUpgradeInstallCommand(State().handler.get(), hwnd);
      break;
    case ID_UPGRADE_CHECKED:
      OnUpgradeCheckedCommand(State().handler.get(), hwnd);
      break;
    case ID_LOADING_DONE:
      if (loading.Window() && platform::IsWindowVisible(loading.Window())) loading.Destroy();
      LoadWaitingLaterStartAddress();
      break;
    case ID_DOWNLOAD_DONE:
      OnDownloadDoneCommand(State().handler.get(), hwnd);
      break;
    case ID_MAIN_PAGE_SETTLED:
      if (State().caller_id) HandOverCallerNumbers(State().caller_id->LastSequence());
      break;
    default:
      break;
  }
  return 0;
}

// Hands the numbers waiting in the ring to the page, in order: all that came
// up to the sequence, so a loop that was busy catches up at once. The
// sequence number tells a stale message (its numbers taken since) from a
// fresh one. Callers' numbers are the service's: while the main frame shows
// another site, or a document on its way there, they stay in the ring and
// come when a page of the service is back (ID_MAIN_PAGE_SETTLED); what the
// ring could not hold meanwhile is lost, and said so.
void HandOverCallerNumbers(uint64_t up_to) {
  MainWindowState& state = State();
  if (!state.handler || !state.caller_id) return;
  CefRefPtr<CefBrowser> browser = state.handler->GetBrowser();
  if (!browser || !state.handler->ShowsServicePage()) return;
  if (size_t dropped = state.caller_id->TakeDropped())
    AppendLogLine("来电号码丢失 " + std::to_string(dropped) + " 个：服务的页面不在时来电超出了缓存");
  std::vector<std::string> numbers;
  if (!state.caller_id->TakeNumbersUpTo(up_to, &numbers)) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  for (const std::string& number : numbers) frame->ExecuteJavaScript(BuildPhoneCallScript(number), "", 0);
  // A call while the cashier works in another window: the task bar says so.
  if (!numbers.empty()) platform::RequestAttention(state.hwnd);
}

void OnCallerNumber(WPARAM slot, LPARAM sequence) {
  if (slot >= CallerNumberRing::kSlots) return;
  HandOverCallerNumbers(static_cast<uint64_t>(sequence));
}

}  // namespace

HWND MainWindowHandle() { return State().hwnd; }
CefRefPtr<ClientBrowserHandler> MainBrowserHandler() { return State().handler; }

void ShutDownMainWindow() {
  if (State().caller_id) State().caller_id->Stop();
}

void ResetMainWindowForTest() { State() = MainWindowState(); }

bool CreateMainWindow(const MainWindowTexts& texts) {
  platform::WindowClass cls{texts.class_name, MainWindowProc, "quorvel-client"};
  RECT work = platform::GetWorkArea();
  // Not offset by the work area's own corner: the window opens maximised anyway.
  int x = static_cast<int>(work.width() * 0.1), y = static_cast<int>(work.height() * 0.1);
  int w = static_cast<int>(work.width() * 0.8), h = static_cast<int>(work.height() * 0.8);
  HWND hwnd = platform::CreateTopLevelWindow(cls, texts.title, {x, y, x + w, y + h});
  if (!hwnd) return false;
  platform::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  if (GlobalCommandLine() && GlobalCommandLine()->HasSwitch(switches::kKiosk)) platform::SetFullScreen(hwnd, true);
  platform::UpdateWindow(hwnd);
  return true;
}

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  MainWindowState& state = State();
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd);
    case WM_COMMAND:
      return OnCommand(hwnd, message, wparam, lparam);
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) {
        if (HWND browser_window = BrowserWindow()) {
          RECT client = platform::GetClientRect(hwnd);
          platform::DeferWindowPos batch;
          if (state.hidden_text_field) batch.Defer(state.hidden_text_field, client.left, 0, client.width(), 0);
          batch.Defer(browser_window, client.left, client.top, client.width(), client.height());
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
      if (state.handler && !state.handler->IsClosing()) {
        if (CefRefPtr<CefBrowser> browser = state.handler->GetBrowser()) {
          // The popups go with the main window: the program ends with the
          // last browser. Each page's unload handling runs first; the engine
          // sends WM_CLOSE again once the main browser may close.
          for (const CefRefPtr<CefBrowser>& popup : state.handler->PopupBrowsers())
            popup->GetHost()->CloseBrowser(false);
          browser->GetHost()->CloseBrowser(false);
          return 0;
        }
      }
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_DESTROY:
      // Nobody is left to hand numbers to. The loop ends when the last
      // browser has closed, not here.
      if (state.caller_id) state.caller_id->Stop();
      return 0;
    case WM_CALLERID_START:
      if (state.caller_id) state.caller_id->Start();
      return platform::DefWindowProc(hwnd, message, wparam, lparam);
    case WM_CALLERID_STOP:
      if (state.caller_id) state.caller_id->Pause();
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
