/*
 * Tracks the life of the client's browsers and routes what their pages send. OnBeforePopup admits
 * or refuses a popup, OnAfterCreated records the new browser, DoClose marks the main one as
 * closing, and OnBeforeClose forgets the browser and ends the main loop when the count reaches
 * zero. Developer tools go through the last three steps by way of a small client of their own.
 * Shared state sits behind lock_, and is copied or moved out of it before a command is posted or a
 * closing window is told.
 */
#include "browser/client_browser_handler.h"

#include <utility>

#include "browser/startup_url.h"
#include "browser/ui_thread.h"
#include "cef/cef_command_line.h"
#include "cef/cef_zoom.h"
#include "platform/window.h"
#include "resources/resource.h"
#include "resources/service_site.h"
#include "resources/switches.h"
#include "support/log.h"
#include "support/zoom_setting.h"

namespace {

// False without a global command line as well as without the switch.
bool CursorChangeDisabledBySwitch() {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  return line && line->HasSwitch(switches::kMouseCursorChangeDisabled);
}

bool KioskPrintingBySwitch() {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  return line && line->HasSwitch(switches::kKioskPrinting);
}

}  // namespace

// The client of one browser's developer tools: the tools are tracked as a
// popup of the handler, and their browser's entry is in open_devtools_urls
// from the moment their window exists until it has closed.
class ClientBrowserHandler::DevToolsClient : public CefClient, public CefLifeSpanHandler {
 public:
  // The counted reference keeps the handler alive as long as this client, so the closing calls
  // below can still reach it.
  DevToolsClient(CefRefPtr<ClientBrowserHandler> handler, int inspected_id)
      : handler_(std::move(handler)), inspected_id_(inspected_id) {}

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> tools) override {
    handler_->OnAfterCreated(tools);
    RequireUiThread("DevToolsClient::OnAfterCreated");
    handler_->open_devtools_urls.insert(inspected_id_);
  }
  bool DoClose(CefRefPtr<CefBrowser> tools) override { return handler_->DoClose(tools); }
  void OnBeforeClose(CefRefPtr<CefBrowser> tools) override {
    RequireUiThread("DevToolsClient::OnBeforeClose");
    // Erased before the handler is told, because its OnBeforeClose may end the main loop.
    handler_->open_devtools_urls.erase(inspected_id_);
    handler_->OnBeforeClose(tools);
  }

 private:
  const CefRefPtr<ClientBrowserHandler> handler_;
  const int inspected_id_;
};

// Members are initialised in the order the header declares them, whatever the order here:
// startup_url must stay declared before print_handler_, which is built from it. The handlers given
// *this receive an object still under construction; a call back from their constructors would find
// later members not yet built.
ClientBrowserHandler::ClientBrowserHandler(BrowserMessageDelegateSet message_delegates,
                                           std::function<void()> end_main_loop)
    : message_delegates(std::move(message_delegates)),
      end_main_loop(std::move(end_main_loop)),
      startup_url(ComposeStartupUrl(CefCommandLine::GetGlobalCommandLine())),
      mouse_cursor_change_disabled(CursorChangeDisabledBySwitch()),
      load_handler_(new LoadHandler(*this)),
      display_handler_(new DisplayHandler()),
      render_handler_(new RenderHandler(*this)),
      request_handler_(new RequestHandler()),
      context_menu_handler_(new ContextMenuHandler()),
      drag_handler_(new DragHandler()),
      geolocation_handler_(new GeolocationHandler(*this)),
      permission_handler_(new PermissionHandler(*this)),
      jsdialog_handler_(new JSDialogHandler(*this)),
      keyboard_handler_(new KeyboardHandler(*this)),
      download_handler_(new DownloadHandler(*this)),
      print_handler_(new PrintHandler(startup_url, KioskPrintingBySwitch())) {}

ClientBrowserHandler::~ClientBrowserHandler() = default;

void ClientBrowserHandler::SetMainHwnd(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  main_hwnd = hwnd;
}

CefRefPtr<CefBrowser> ClientBrowserHandler::GetBrowser() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return main_browser;
}

bool ClientBrowserHandler::IsClosing() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return is_closing;
}

void ClientBrowserHandler::SetOffscreenWindow(CefRefPtr<OffscreenWindow> window) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  offscreen_window = window;
}

// This and the other download calls go without lock_: the pointer is const, and the download
// handler locks its own state.
int ClientBrowserHandler::GetDownloadPercent() { return download_handler_->PackagePercent(); }

// Takes the path off the queue, so each is handed out once; nullopt when none is waiting.
std::optional<std::string> ClientBrowserHandler::TakeCompletedPackage() {
  return download_handler_->TakeCompletedPackage();
}

std::optional<DownloadHandler::Failure> ClientBrowserHandler::TakeDownloadFailure() {
  return download_handler_->TakeFailure();
}

// Must follow the check of a package taken: until then new package downloads are refused as busy.
// With false they are accepted again once no completed package waits; with true they stay refused.
void ClientBrowserHandler::EndPackageCheck(bool installer_started) {
  download_handler_->EndPackageCheck(installer_started);
}

bool ClientBrowserHandler::IsDownloadingPackage() { return download_handler_->IsDownloadingPackage(); }

bool ClientBrowserHandler::ShowsServicePage() {
  // GetBrowser returns a counted copy, so the browser object survives the calls below even if the
  // main browser closes meanwhile. Before creation and after closing it is null, and the answer is
  // false.
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  return frame && load_handler_->MainPageSettled() && IsServiceSite(std::string(frame->GetURL()), startup_url);
}

// 0 until the main browser exists. The value outlasts that browser, so callers cannot take it as a
// sign that one is open.
int ClientBrowserHandler::MainBrowserId() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return main_browser_id;
}

CefRefPtr<OffscreenWindow> ClientBrowserHandler::GetOffscreenWindow() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return offscreen_window;
}

// A copy, so the caller can walk it while popups open and close; its references keep the browser
// objects alive until it is dropped.
std::list<CefRefPtr<CefBrowser>> ClientBrowserHandler::PopupBrowsers() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return popup_browsers;
}

int ClientBrowserHandler::BrowserCount() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return browser_count;
}

HWND ClientBrowserHandler::GetMainHwnd() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return main_hwnd;
}

void ClientBrowserHandler::ShowDevTools(CefRefPtr<CefBrowser> browser) {
  RequireUiThread("ClientBrowserHandler::ShowDevTools");
  const int id = browser->GetIdentifier();
  if (open_devtools_urls.count(id)) return;
  // Until the tools' window exists there is no entry: should they fail to
  // open, the key still works. A second request meanwhile raises the same
  // tools rather than opening others.
  browser->GetHost()->ShowDevTools(new DevToolsClient(this, id));
}

void ClientBrowserHandler::PostCommand(int id) {
  HWND target;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    target = main_hwnd;
  }
  // WM_COMMAND carries the command in the low word of WPARAM and a notification code in the high
  // word. The mask keeps that code 0: an id of 0x12345 would go out as 0x2345.
  platform::PostMessage(target, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), 0);
}

bool ClientBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                    CefRefPtr<CefProcessMessage> message) {
  // Focus reports only matter to the renderer; consuming them keeps them
  // away from the delegates.
  if (message->GetName() == "ClientRenderer.FocusedNodeChanged") return true;
  if (message->GetName() == kLogLineMessage) {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // A message of another shape is dropped without a log line, but still consumed, so no delegate
    // sees it.
    if (args->GetSize() == 1 && args->GetType(0) == VTYPE_STRING) AppendLogLine(args->GetString(0));
    return true;
  }
  if (message->GetName() == kPrintMessage) {
    print_handler_->OnPrintRequest(browser, message);
    return true;
  }
  // The first delegate to return true ends the search; those after it never see the message.
  for (const auto& delegate : message_delegates) {
    if (delegate->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}

bool ClientBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                         const CefString& target_url, const CefString&, bool user_gesture) {
  // A windowless browser has no window for a popup to belong to; a page
  // opens windows only when the user asked for one.
  if (browser->GetHost()->IsWindowRenderingDisabled() || !user_gesture) return true;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // Popups allowed but not yet created count too, or a burst of requests could pass before the
  // first window exists: with 18 open and 2 coming, the next is refused.
  if (popup_browsers.size() + popups_coming >= kMaxPopups) {
    // exchange returns the old value, so only the first refusal in a row is logged; the next popup
    // allowed resets the flag.
    if (!std::exchange(popup_cap_logged, true))
      AppendLogLine("已拒绝：弹出窗口已有 " + std::to_string(kMaxPopups) + " 个（" + std::string(target_url) + "）");
    return true;
  }
  // Holds a place under the cap until OnAfterCreated turns it into an entry of popup_browsers.
  ++popups_coming;
  popup_cap_logged = false;
  return false;
}

void ClientBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (mouse_cursor_change_disabled) browser->GetHost()->SetMouseCursorChangeDisabled(true);
  // The user's zoom, in every window of the client.
  if (int percent = SavedZoomPercent(); percent != 100) browser->GetHost()->SetZoomLevel(CefZoomLevelForPercent(percent));
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The first browser created through the handler is the main browser,
  // whatever its kind.
  if (!main_browser) {
    main_browser = browser;
    main_browser_id = browser->GetIdentifier();
  } else if (browser->IsPopup()) {
    popup_browsers.push_back(browser);
    // The test keeps the unsigned count from wrapping below 0 when a popup arrives that
    // OnBeforePopup did not count, such as developer tools.
    if (popups_coming) --popups_coming;
  }
  // Counts browsers of every kind, including one that is neither main nor popup and so is in no
  // list.
  ++browser_count;
}

bool ClientBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  // Only the main browser's closing sets is_closing; popups and developer tools come and go
  // without touching it.
  if (browser->GetIdentifier() == MainBrowserId()) {
    browser->GetHost()->ParentWindowWillClose();
    std::lock_guard<std::recursive_mutex> lock(lock_);
    is_closing = true;
  }
  // The engine goes on with its default closing.
  return false;
}

void ClientBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  const bool is_main = browser->GetIdentifier() == MainBrowserId();
  CefRefPtr<OffscreenWindow> closing_window;
  bool last;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (is_main) {
      main_browser = nullptr;
      // Taken out of the member under the lock, so GetOffscreenWindow stops handing it out while
      // the local reference keeps it alive for the call below.
      closing_window = std::move(offscreen_window);
      offscreen_window = nullptr;
    } else if (browser->IsPopup()) {
      for (auto it = popup_browsers.begin(); it != popup_browsers.end(); ++it) {
        // Asks the engine whether both stand for the same browser, rather than comparing pointers.
        if ((*it)->IsSame(browser)) {
          popup_browsers.erase(it);
          break;
        }
      }
    }
    // The main browser has no special weight here: if it closes with two popups open, the count
    // goes from 3 to 2 and the loop runs on until both have closed.
    last = --browser_count == 0;
  }
  // Outside the lock: neither may call back into a locked handler from
  // another thread and wait for it.
  if (closing_window) closing_window->BrowserClosing(browser);
  load_handler_->BrowserClosed(browser->GetIdentifier());
  // Comes last, when the tracking and the load handler have already let go of the browser. An
  // empty function is skipped, since calling one throws.
  if (last && end_main_loop) end_main_loop();
}
