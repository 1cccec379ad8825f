#include "builtin_pages/dom_test.h"

bool DomTestStartDelegate::OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser> browser,
                                                    CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() != kDomTestMessage) return false;
  // What the listener does stays inside the asking page's own document, so
  // any page may ask.
  browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(kDomTestMessage));
  return true;
}

void CreateDomTestStartDelegates(BrowserMessageDelegateSet& delegates) {
  delegates.insert(new DomTestStartDelegate());
}
