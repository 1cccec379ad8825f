// What the client does with every request of its browsers: marks it as the
// client's, answers the request dump and the logo itself, grants storage up to
// the quota and lets the desktop open "spotify:" links. Its one state is the
// launch budget of those links, which only the browser process uses: the web
// processes build one too and ask it about the requests they send.
#pragma once

#include <functional>
#include <string_view>

#include "cef/cef_request_handler.h"
#include "resources/launch_budget.h"

inline constexpr char kClientHeaderName[] = "My-Header";
inline constexpr char kClientHeaderValue[] = "Mervik Client";
inline constexpr char kVersionHeaderName[] = "My-Version";

// Addresses the desktop opens instead of the browser: "spotify:" ones. A
// load of one fails in the browser (the engine does not know the scheme),
// and that failure shows no error page.
inline bool OpensOnTheDesktop(std::string_view url) { return url.starts_with("spotify:"); }

class RequestHandler : public CefRequestHandler {
 public:
  // Adds the client's two headers beside any of the same name; never cancels.
  bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefRequest> request) override;
  // "/request", "/request.html" and "/logo.png" on any address.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  // Answers at once: granted up to the quota limit.
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64_t new_size,
                      CefRefPtr<CefQuotaCallback> callback) override;
  // Only "spotify:" addresses go to the desktop: from the main frame, or
  // from any frame when the user asked; at most LaunchBudget::kLaunches in
  // its window per browser, the first refusal logged.
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                           bool user_gesture, bool& allow_os_execution) override;

  // The budget's clock and the log (tests).
  std::function<LaunchBudget::Clock::time_point()> clock = LaunchBudget::Clock::now;
  std::function<void(const std::string&)> log;

 private:
  LaunchBudget launches_;
};
