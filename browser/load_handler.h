// Load events: the loading-done command, the error page, the reload after a
// renderer crash (bounded, then the error page).
#pragma once

#include <string>

#include "browser/crash_reloads.h"
#include "browser/handler_state.h"
#include "cef/cef_client.h"

class LoadHandler : public CefLoadHandler {
 public:
  explicit LoadHandler(BrowserHandlerState& state) : state_(state) {}

  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                   const CefString& error_text, const CefString& failed_url) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

 private:
  BrowserHandlerState& state_;
  CrashReloadBudget crash_reloads_;  // the engine's UI thread only
};
