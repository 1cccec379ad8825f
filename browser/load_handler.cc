#include "browser/load_handler.h"

#include <charconv>

#include "browser/error_page.h"
#include "browser/request_handler.h"
#include "cef/cef_command_line.h"
#include "resources/resource.h"
#include "resources/switches.h"

namespace {

// The switch's seconds (1 to 3600), else the default.
unsigned HungPageAskAfterMs() {
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  if (!line || !line->HasSwitch(switches::kHungPageSeconds)) return HungPages::kDefaultAskAfterMs;
  const std::string text = line->GetSwitchValue(switches::kHungPageSeconds);
  unsigned seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
    return HungPages::kDefaultAskAfterMs;
  return seconds * 1000;
}

}  // namespace

LoadHandler::LoadHandler(BrowserHandlerState& state)
    : state_(state), hung_pages_(std::make_shared<HungPages>(state, HungPageAskAfterMs())) {}

bool LoadHandler::IsMainFrameOfMainBrowser(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  return browser && frame && browser->GetIdentifier() == state_.MainBrowserId() && frame->IsMain();
}

// The main window hands over the caller numbers held meanwhile.
void LoadHandler::MainPageSettles(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (!IsMainFrameOfMainBrowser(browser, frame)) return;
  main_page_settled_ = true;
  state_.PostCommand(ID_MAIN_PAGE_SETTLED);
}

void LoadHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (IsMainFrameOfMainBrowser(browser, frame)) main_page_settled_ = false;
}

void LoadHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  // The status is not looked at: an error answer, or the error page, counts as loaded.
  if (IsMainFrameOfMainBrowser(browser, frame)) state_.PostCommand(ID_LOADING_DONE);
  MainPageSettles(browser, frame);
}

void LoadHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                              const CefString&, const CefString& failed_url) {
  // Cancelled, or turned into a download; or handed to the desktop instead:
  // the document before it stays. Otherwise the error page's end settles it.
  if (error_code == ERR_ABORTED || (error_code == ERR_UNKNOWN_URL_SCHEME && OpensOnTheDesktop(frame->GetURL())))
    return MainPageSettles(browser, frame);
  // The main frame's page retries by itself; a frame's page is written into
  // the frame's own blank document, and the page around it goes on.
  frame->LoadString(frame->IsMain() ? BuildErrorPage(failed_url, ErrorRetryFirstDelayMs()) : BuildErrorPage(),
                    failed_url);
}

// A dead web process leaves a frozen view: load the start address again, but
// a few times a minute at most; then the error page, whose retry button is
// the user's to press.
void LoadHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t) {
  hung_pages_->Responsive(browser->GetIdentifier());  // a hung page is over too
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame) return;
  const std::string startup_url = state_.GetStartupUrl();
  if (crash_reloads_.Take(browser->GetIdentifier(), CrashReloadBudget::Clock::now())) {
    frame->LoadURL(startup_url);
    return;
  }
  std::string shown = frame->GetURL();
  frame->LoadString(BuildErrorPage(), shown.empty() ? startup_url : shown);
}

void LoadHandler::OnRenderProcessUnresponsive(CefRefPtr<CefBrowser> browser) { hung_pages_->Unresponsive(browser); }

void LoadHandler::OnRenderProcessResponsive(CefRefPtr<CefBrowser> browser) {
  hung_pages_->Responsive(browser->GetIdentifier());
}

void LoadHandler::BrowserClosed(int browser_id) { hung_pages_->Responsive(browser_id); }
