#include "browser/request_handler.h"

#include "browser/local_resources.h"
#include "browser/quota_rule.h"
#include "resources/version.h"

bool RequestHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request) {
  if (!request) return false;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  // Added beside a header of the same name, never instead of it.
  headers.emplace(kClientHeaderName, kClientHeaderValue);
  headers.emplace(kVersionHeaderName, kClientVersion);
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

void RequestHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow_os_execution) {
  if (OpensOnTheDesktop(url)) allow_os_execution = true;
}
