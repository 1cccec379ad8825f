// The application object and the process-wide engine functions.
#pragma once

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_command_line.h"
#include "cef/cef_dom.h"
#include "cef/cef_scheme.h"
#include "cef/cef_v8.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

class CefBrowserProcessHandler : public virtual CefBase {
 public:
  virtual void OnContextInitialized() {}
  // A render process is being started: what the handler puts into
  // extra_info reaches that process's OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
};

class CefRenderProcessHandler : public virtual CefBase {
 public:
  // extra_info: what the browser process's OnRenderProcessThreadCreated gave.
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser>) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
  virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

class CefApp : public virtual CefBase {
 public:
  // Declares the program's own schemes, before any page loads.
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar>) {}
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Returns -1 in the browser process; a sub-process runs to its end and
// returns its exit code.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> app);
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app);
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefShutdown();
void CefSetOSModalLoop(bool os_modal_loop);

// Whether the caller runs on that thread; TID_UI is the UI (main) thread.
bool CefCurrentlyOn(CefThreadId thread);
