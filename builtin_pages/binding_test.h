// The binding test: a page's text comes back reversed through its callback.
#pragma once

#include <string>
#include <string_view>

#include "browser/browser_message_delegate.h"
#include "browser/client_browser_handler.h"

class BindingTestDelegate : public BrowserMessageDelegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler> handler, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;
};

void CreateBindingTestDelegates(BrowserMessageDelegateSet& delegates);

// Reverses the characters of UTF-8 text; a byte that starts no valid
// character counts as one character.
std::string ReverseCharacters(std::string_view utf8);
