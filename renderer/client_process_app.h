// The application object of every process role.
#pragma once

#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "platform/win_types.h"
#include "renderer/process_delegates.h"

class ClientProcessApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  ClientProcessApp();

  // CefApp
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

  // CefRenderProcessHandler
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  HWND MainWindow() const { return main_window; }
  const std::vector<CefString>& CookieSchemes() const { return cookie_schemes; }

 private:
  BrowserProcessDelegateSet browser_process_delegates;
  RenderProcessDelegateSet render_process_delegates;
  std::vector<CefString> cookie_schemes;
  HWND main_window = nullptr;
};

// Render-process delegates of the focused-node report and the test pages.
void CreateRenderProcessDelegates(RenderProcessDelegateSet& delegates);
