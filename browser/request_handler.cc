/*
 * Answers the engine's callbacks about a request: what headers it carries, whether a local handler
 * serves it, whether storage may grow and whether the system may open its address. Header and
 * quota answers are fixed rules, while desktop launches also depend on the earlier launches of the
 * same browser.
 */
#include "browser/request_handler.h"

#include "browser/local_resources.h"
#include "browser/quota_rule.h"
#include "resources/version.h"
#include "support/log.h"

bool RequestHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request) {
  if (!request) return false;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  // Added beside a header of the same name, never instead of it.
  headers.emplace(kClientHeaderName, kClientHeaderValue);
  headers.emplace(kVersionHeaderName, kClientVersion);
  // GetHeaderMap filled a copy, so the additions reach the request only here.
  request->SetHeaderMap(headers);
  return false;
}

CefRefPtr<CefResourceHandler> RequestHandler::GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                 CefRefPtr<CefRequest> request) {
  return LocalResourceHandler(request);
}

bool RequestHandler::OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString&, int64_t new_size,
                                    CefRefPtr<CefQuotaCallback> callback) {
  if (callback) callback->Continue(IsQuotaGranted(new_size));
  return true;
}

void RequestHandler::OnProtocolExecution(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefString& url, bool user_gesture, bool& allow_os_execution) {
  // Returning early leaves allow_os_execution as the caller set it.
  if (!OpensOnTheDesktop(url)) return;
  // A frame below the main frame (an advertisement, say) does not start
  // programs unless the user clicked.
  if (!user_gesture && !(frame && frame->IsMain())) return;
  // Take comes after both checks, so addresses turned away above use up no budget. Calls without a
  // browser share the key 0.
  switch (launches_.Take(browser ? browser->GetIdentifier() : 0, clock())) {
    case LaunchBudget::Verdict::kAllowed:
      allow_os_execution = true;
      return;
    case LaunchBudget::Verdict::kRefused:
      (log ? log : AppendLogLine)("已拒绝：页面在 10 秒内打开桌面程序超过 3 次（" + std::string(url) + "）");
      return;
    case LaunchBudget::Verdict::kRefusedAgain:
      // Silent, so a page that keeps trying cannot fill the log.
      return;
  }
}
