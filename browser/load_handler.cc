#include "browser/load_handler.h"

#include <algorithm>
#include <cctype>

#include "browser/error_page.h"
#include "resources/resource.h"

bool ShouldReloadAfterCrash(const std::string& current_url, const std::string& startup_url) {
  std::string lowered = current_url;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // A page that kills its renderer while at the start address is not reloaded
  // again and again.
  return lowered.rfind(startup_url, 0) != 0;
}

void LoadHandler::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}

void LoadHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  // The status is not looked at: an error answer, or the error page, counts as loaded.
  if (browser->GetIdentifier() == state_.MainBrowserId() && frame->IsMain()) state_.PostCommand(ID_LOADING_DONE);
}

void LoadHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                              const CefString&, const CefString& failed_url) {
  // Cancelled, or turned into a download.
  if (error_code == ERR_ABORTED) return;
  // Handed to the desktop instead.
  if (error_code == ERR_UNKNOWN_URL_SCHEME && frame->GetURL().rfind("spotify:", 0) == 0) return;
  frame->LoadString(BuildErrorPage(), failed_url);
}

void LoadHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  const std::string startup_url = state_.GetStartupUrl();
  if (frame && ShouldReloadAfterCrash(frame->GetURL(), startup_url)) frame->LoadURL(startup_url);
}
