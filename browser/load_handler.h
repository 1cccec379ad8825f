// Load events: the loading-done command, the error page, the reload after a
// renderer crash.
#pragma once

#include <string>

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
};

// Whether a renderer crash in a page showing current_url reloads startup_url.
bool ShouldReloadAfterCrash(const std::string& current_url, const std::string& startup_url);
