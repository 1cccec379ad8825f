#include "shell/session_end.h"

#include "platform/end_requests.h"
#include "platform/window.h"
#include "shell/main_window.h"

bool EndRequestPolicy::EndsAtOnce(Clock::time_point now) {
  bool hurried = last_ && now - *last_ < kHurry;
  last_ = now;
  return hurried;
}

namespace {

void OnEndRequest(int signal_number) {
  static EndRequestPolicy policy;
  if (policy.EndsAtOnce(EndRequestPolicy::Clock::now())) {
    platform::EndProcessBySignal(signal_number);
    return;
  }
  // As the close box: the main window closes its popups too. Popups left
  // after it (their pages refused to close) are asked again.
  HWND main = MainWindowHandle();
  if (main && platform::IsWindow(main)) {
    platform::PostMessage(main, WM_CLOSE, 0, 0);
    return;
  }
  if (CefRefPtr<ClientBrowserHandler> handler = MainBrowserHandler())
    for (const CefRefPtr<CefBrowser>& popup : handler->PopupBrowsers()) popup->GetHost()->CloseBrowser(false);
}

}  // namespace

void HandleSessionEnd() { platform::WatchEndRequests(OnEndRequest); }
