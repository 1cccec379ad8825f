// Browser-side handlers of process messages sent by pages.
#pragma once

#include <set>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_values.h"

class ClientBrowserHandler;

class BrowserMessageDelegate : public virtual CefBase {
 public:
  // True when the delegate has handled the message.
  virtual bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler> handler, CefRefPtr<CefBrowser> browser,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) = 0;
};

// Ordered by identity; the order carries no meaning.
using BrowserMessageDelegateSet = std::set<CefRefPtr<BrowserMessageDelegate>>;
