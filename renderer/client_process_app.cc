#include "renderer/client_process_app.h"

#include "platform/window.h"
#include "resources/strings.h"

void CreateRenderProcessDelegates(RenderProcessDelegateSet& /*delegates*/) {}

ClientProcessApp::ClientProcessApp() {
  CreateRenderProcessDelegates(render_process_delegates);
  cookie_schemes = {"http", "https"};
  main_window = platform::FindWindow(LoadStringResource(IDC_CLIENT), LoadStringResource(IDS_APP_TITLE));
}

void ClientProcessApp::OnContextInitialized() {
  for (const auto& d : browser_process_delegates) d->OnContextInitialized(this);
}

void ClientProcessApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  for (const auto& d : browser_process_delegates) d->OnBeforeChildProcessLaunch(this, command_line);
}

void ClientProcessApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& d : browser_process_delegates) d->OnRenderProcessThreadCreated(this, extra_info);
}

void ClientProcessApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& d : render_process_delegates) d->OnRenderThreadCreated(this, extra_info);
}

void ClientProcessApp::OnWebKitInitialized() {
  for (const auto& d : render_process_delegates) d->OnWebKitInitialized(this);
}

void ClientProcessApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& d : render_process_delegates) d->OnBrowserCreated(this, browser);
}

void ClientProcessApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& d : render_process_delegates) d->OnBrowserDestroyed(this, browser);
}

bool ClientProcessApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                CefRefPtr<CefProcessMessage> message) {
  for (const auto& d : render_process_delegates)
    if (d->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  return false;
}
