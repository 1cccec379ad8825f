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
  // A popup left open would keep the program running (it ends with the last
  // browser): the popups are asked too, each running its page's unload.
  if (CefRefPtr<ClientBrowserHandler> handler = MainBrowserHandler())
    for (const CefRefPtr<CefBrowser>& popup : handler->PopupBrowsers()) popup->GetHost()->CloseBrowser(false);
  HWND main = MainWindowHandle();
  if (main && platform::IsWindow(main)) platform::PostMessage(main, WM_CLOSE, 0, 0);
}

}  // namespace

void HandleSessionEnd() { platform::WatchEndRequests(OnEndRequest); }
