// The dialog tests: the dialog test page opens the native open, open-several
// and save dialogs and gets the chosen paths back in a message of the same
// name.
#pragma once

#include <string>
#include <vector>

#include "browser/browser_message_delegate.h"
#include "cef/cef_browser.h"

// What each request opens.
struct DialogTestRequest {
  const char* message;
  FileDialogMode mode;
  const char* title;
  const char* default_file_name;
};

// The request of that message name (exact), or null.
const DialogTestRequest* FindDialogTestRequest(const std::string& message);
// The accept filters of every dialog, in order.
std::vector<CefString> DialogTestAcceptFilters();

// Sends the chosen paths to the page under the request's name.
class DialogTestCallback : public CefRunFileDialogCallback {
 public:
  explicit DialogTestCallback(std::string message_name) : message_name_(std::move(message_name)) {}
  void OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                             const std::vector<CefString>& file_paths) override;

 private:
  const std::string message_name_;
};

// Acts only for a browser whose main frame shows the dialog test page.
class DialogTestDelegate : public BrowserMessageDelegate {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler> handler, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;
};

void CreateDialogTestDelegates(BrowserMessageDelegateSet& delegates);
