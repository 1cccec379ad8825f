// Script dialogs of a browser's view: alert, confirm and prompt go to the
// client's dialog handler; beforeunload keeps WebKit's own dialog.
#include <webkit2/webkit2.h>

#include <utility>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

// Keeps the dialog, and so the page, waiting until it is answered. Dropped
// unanswered, the dialog closes as cancelled. UI thread only.
//
// WebKit closes a dialog answered during the signal itself, as the signal
// returns; closing it earlier would leave WebKit a dialog already gone.
class ScriptDialogCallback final : public CefJSDialogCallback {
 public:
  explicit ScriptDialogCallback(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
  // The last reference closes the dialog if it is still open.
  ~ScriptDialogCallback() override { Drop(); }

  void Continue(bool success, const CefString& user_input) override {
    if (!dialog_ || answered_) return;
    answered_ = true;
    switch (webkit_script_dialog_get_dialog_type(dialog_)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog_, success);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        if (success) webkit_script_dialog_prompt_set_text(dialog_, user_input.c_str());
        break;
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    if (!in_signal_) {
      webkit_script_dialog_close(dialog_);
      Drop();
    }
  }

  // The signal has returned: an answer given during it is WebKit's to deliver.
  void SignalReturned() {
    in_signal_ = false;
    if (answered_) Drop();
  }

 private:
  void Drop() {
    if (dialog_) webkit_script_dialog_unref(std::exchange(dialog_, nullptr));
  }

  WebKitScriptDialog* dialog_;
  bool in_signal_ = true;
  bool answered_ = false;
};

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, WebKitBrowser* browser) {
  cef_jsdialog_type_t type;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: type = JSDIALOGTYPE_ALERT; break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: type = JSDIALOGTYPE_CONFIRM; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: type = JSDIALOGTYPE_PROMPT; break;
    default: return FALSE;  // beforeunload: WebKit's own dialog
  }
  CefRefPtr<CefJSDialogHandler> handler = browser->client()->GetJSDialogHandler();
  if (!handler) return FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  const char* message = webkit_script_dialog_get_message(dialog);
  const char* default_text = type == JSDIALOGTYPE_PROMPT ? webkit_script_dialog_prompt_get_default_text(dialog) : "";
  CefRefPtr<ScriptDialogCallback> callback = new ScriptDialogCallback(dialog);
  bool suppress = false;
  gboolean handled = handler->OnJSDialog(browser, uri ? uri : "", type, message ? message : "",
                                         default_text ? default_text : "", callback, suppress);
  // Suppressed: no dialog, the page gets the empty answer.
  if (!handled && suppress) {
    callback->Continue(false, "");
    handled = TRUE;
  }
  callback->SignalReturned();
  return handled;
}

}  // namespace

void ConnectScriptDialogs(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "script-dialog", G_CALLBACK(OnScriptDialog), browser);
}

}  // namespace quorvel::webkit
