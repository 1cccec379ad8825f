#include "browser/permission_handler.h"

#include "resources/service_site.h"

bool PermissionHandler::OnShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t, const CefString& requesting_origin,
                                               uint32_t requested_permissions,
                                               CefRefPtr<CefPermissionPromptCallback> callback) {
  // Anything else keeps the engine's answer: refused.
  if (requested_permissions != CEF_PERMISSION_TYPE_NOTIFICATIONS) return false;
  // Only the service's site may show notifications.
  bool service = IsServiceSite(std::string(requesting_origin), state_.GetStartupUrl());
  callback->Continue(service ? CEF_PERMISSION_RESULT_ACCEPT : CEF_PERMISSION_RESULT_DENY);
  return true;
}
