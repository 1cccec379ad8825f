// Load events: the loading-done command, the error page, the reload after a
// renderer crash (bounded, then the error page), and hung pages (the user is
// asked whether to wait or reload).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "browser/crash_reloads.h"
#include "browser/handler_state.h"
#include "browser/hung_pages.h"
#include "cef/cef_client.h"

class LoadHandler : public CefLoadHandler {
 public:
  // How long a page may hang before the user is asked comes from the
  // engine's global command line ("hung-page-seconds").
  explicit LoadHandler(BrowserHandlerState& state);

  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t error_code,
                   const CefString& error_text, const CefString& failed_url) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
  void OnRenderProcessUnresponsive(CefRefPtr<CefBrowser> browser) override;
  void OnRenderProcessResponsive(CefRefPtr<CefBrowser> browser) override;
  // The browser has closed: nothing more to ask about it.
  void BrowserClosed(int browser_id);

  // The main browser's main frame shows a document that has finished
  // loading: no load of another has started since (its address may already
  // be the next document's). False until its first load has ended.
  bool MainPageSettled() const { return main_page_settled_; }

 private:
  bool IsMainFrameOfMainBrowser(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  void MainPageSettles(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

  BrowserHandlerState& state_;
  std::atomic<bool> main_page_settled_{false};
  CrashReloadBudget crash_reloads_;  // the engine's UI thread only
  const std::shared_ptr<HungPages> hung_pages_;
};
