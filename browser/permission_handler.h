// Permission prompts of pages: desktop notifications for the service's own
// pages, nothing else; the user is never asked.
#pragma once

#include "browser/handler_state.h"
#include "cef/cef_client.h"

class PermissionHandler : public CefPermissionHandler {
 public:
  explicit PermissionHandler(BrowserHandlerState& state) : state_(state) {}

  bool OnShowPermissionPrompt(CefRefPtr<CefBrowser> browser, uint64_t prompt_id, const CefString& requesting_origin,
                              uint32_t requested_permissions,
                              CefRefPtr<CefPermissionPromptCallback> callback) override;

 private:
  BrowserHandlerState& state_;
};
