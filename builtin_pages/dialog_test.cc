/*
 * Runs native file dialogs for a test page. An incoming message name is looked up in a fixed
 * table, the row found sets the dialog's mode, title and default name, and the callback later
 * sends the chosen paths back under that same name. The delegate does not wait for the user, so
 * the reply depends only on the name the callback carries and the browser host it is given.
 */
#include "builtin_pages/dialog_test.h"

#include "builtin_pages/test_page_address.h"
#include "resources/build_settings.h"

namespace {

constexpr DialogTestRequest kRequests[] = {
    {"DialogTest.FileOpen", FILE_DIALOG_OPEN, "My Open Dialog", "test.txt"},
    {"DialogTest.FileOpenMultiple", FILE_DIALOG_OPEN_MULTIPLE, "My Open Multiple Dialog", ""},
    {"DialogTest.FileSave", FILE_DIALOG_SAVE, "My Save Dialog", "test.txt"},
};

}  // namespace

const DialogTestRequest* FindDialogTestRequest(const std::string& message) {
  // Whole names are compared because "DialogTest.FileOpen" is also the start of
  // "DialogTest.FileOpenMultiple".
  for (const DialogTestRequest& r : kRequests)
    if (message == r.message) return &r;
  return nullptr;
}

std::vector<CefString> DialogTestAcceptFilters() { return {"text/*", ".log", ".patch"}; }

void DialogTestCallback::OnFileDialogDismissed(CefRefPtr<CefBrowserHost> browser_host,
                                               const std::vector<CefString>& file_paths) {
  // The browser may have closed while the dialog was open: nobody to tell.
  CefRefPtr<CefBrowser> browser = browser_host ? browser_host->GetBrowser() : nullptr;
  if (!browser) return;
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(message_name_);
  CefRefPtr<CefListValue> paths = CefListValue::Create();
  // An empty selection, as after a cancelled dialog, still sends a reply, with an empty list.
  for (size_t i = 0; i < file_paths.size(); ++i) paths->SetString(i, file_paths[i]);
  // The paths travel as one nested list in argument 0, however many there are.
  reply->GetArgumentList()->SetList(0, paths);
  browser->SendProcessMessage(PID_RENDERER, reply);
}

bool DialogTestDelegate::OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser> browser,
                                                  CefProcessId, CefRefPtr<CefProcessMessage> message) {
  const DialogTestRequest* request = FindDialogTestRequest(message->GetName());
  if (!request) return false;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  // Checked on each message, since the main frame may have navigated since the last one.
  if (!frame || !IsTestPageAddress(frame->GetURL(), kDialogTestUrl)) return false;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  if (!host) return false;
  host->RunFileDialog(request->mode, request->title, request->default_file_name, DialogTestAcceptFilters(),
                      new DialogTestCallback(request->message));
  return true;
}

void CreateDialogTestDelegates(BrowserMessageDelegateSet& delegates) { delegates.insert(new DialogTestDelegate()); }
