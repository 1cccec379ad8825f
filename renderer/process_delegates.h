// Small objects to which the application object passes its callbacks.
#pragma once

#include <set>

#include "cef/cef_app.h"

// Only declared, because client_process_app.h itself includes this header.
class ClientProcessApp;

// CefBase supplies the reference count that the CefRefPtr sets depend on. The empty body lets a
// delegate override just what it needs.
class BrowserProcessDelegate : public virtual CefBase {
 public:
  // Runs after the cookie storage has been set up.
  virtual void OnContextInitialized(CefRefPtr<ClientProcessApp>) {}
};

class RenderProcessDelegate : public virtual CefBase {
 public:
  // The list may be null; the application passes it on unchecked.
  virtual void OnRenderThreadCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefListValue>) {}
  virtual void OnWebKitInitialized(CefRefPtr<ClientProcessApp>) {}
  virtual void OnBrowserCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>) {}
  virtual void OnBrowserDestroyed(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>) {}
  virtual void OnContextCreated(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                CefRefPtr<CefV8Context>) {}
  // Runs before the context's message callbacks are removed.
  virtual void OnContextReleased(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                 CefRefPtr<CefV8Context>) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                    CefRefPtr<CefDOMNode>) {}
  // True stops the message: neither the remaining delegates nor a page callback gets it. The
  // default false passes it on.
  virtual bool OnProcessMessageReceived(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

using BrowserProcessDelegateSet = std::set<CefRefPtr<BrowserProcessDelegate>>;
using RenderProcessDelegateSet = std::set<CefRefPtr<RenderProcessDelegate>>;
