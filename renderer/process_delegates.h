// Small objects to which the application object passes its callbacks.
#pragma once

#include <set>

#include "cef/cef_app.h"

class ClientProcessApp;

class BrowserProcessDelegate : public virtual CefBase {
 public:
  virtual void OnContextInitialized(CefRefPtr<ClientProcessApp>) {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<ClientProcessApp>, CefRefPtr<CefCommandLine>) {}
  virtual void OnRenderProcessThreadCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefListValue>) {}
};

class RenderProcessDelegate : public virtual CefBase {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefListValue>) {}
  virtual void OnWebKitInitialized(CefRefPtr<ClientProcessApp>) {}
  virtual void OnBrowserCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>) {}
  virtual void OnBrowserDestroyed(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>) {}
  virtual bool OnBeforeNavigation(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                  const CefString& /*url*/, int /*navigation_type*/, bool /*is_redirect*/) {
    return false;
  }
  virtual void OnContextCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                 CefRefPtr<CefV8Context>) {}
  virtual void OnUncaughtException(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                   CefRefPtr<CefV8Context>, const CefString& /*exception*/,
                                   const CefString& /*stack_trace*/) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                    CefRefPtr<CefDOMNode>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

using BrowserProcessDelegateSet = std::set<CefRefPtr<BrowserProcessDelegate>>;
using RenderProcessDelegateSet = std::set<CefRefPtr<RenderProcessDelegate>>;
