// Script dialogs of a browser's view: alert, confirm and prompt go to the
// client's dialog handler, which may answer later; beforeunload keeps
// WebKit's own dialog. While a dialog waits for its answer the view takes no
// input: the page could not take it before the answer anyway (WebKit would
// hand it over afterwards), and WebKit would take its silence meanwhile for
// a hung web process. A page being closed gets no dialogs: each is answered
// at once, and those still waiting when the close is asked are answered then.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

class ScriptDialogCallback;

// The dialogs of a view that wait for their answer, oldest first. Owned by
// the view; UI thread only.
struct WaitingDialogs {
  std::vector<ScriptDialogCallback*> dialogs;
};

WaitingDialogs& WaitingOf(WebKitWebView* view) {
  auto* waiting = static_cast<WaitingDialogs*>(g_object_get_data(G_OBJECT(view), "qv-waiting-dialogs"));
  if (!waiting) {
    waiting = new WaitingDialogs;
    g_object_set_data_full(G_OBJECT(view), "qv-waiting-dialogs", waiting,
                           [](gpointer p) { delete static_cast<WaitingDialogs*>(p); });
  }
  return *waiting;
}

// Keeps the dialog, and so the page, waiting until it is answered. Dropped
// unanswered, the dialog closes as cancelled. UI thread only.
//
// WebKit closes a dialog answered during the signal itself, as the signal
// returns; closing it earlier would leave WebKit a dialog already gone.
class ScriptDialogCallback final : public CefJSDialogCallback {
 public:
  explicit ScriptDialogCallback(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
  // The last reference closes the dialog if it is still open.
  ~ScriptDialogCallback() override {
    StopWaiting();
    Drop();
  }

  void Continue(bool success, const CefString& user_input) override {
    if (!dialog_ || answered_) return;
    answered_ = true;
    StopWaiting();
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

  // The signal has returned: an answer given during it is WebKit's to
  // deliver; without one, the dialog waits among the view's.
  void SignalReturned(WebKitWebView* view) {
    in_signal_ = false;
    if (answered_) {
      Drop();
      return;
    }
    waiting_ = &WaitingOf(view);
    waiting_->dialogs.push_back(this);
  }

 private:
  void StopWaiting() {
    if (!waiting_) return;
    auto& dialogs = std::exchange(waiting_, nullptr)->dialogs;
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
  }
  void Drop() {
    if (dialog_) webkit_script_dialog_unref(std::exchange(dialog_, nullptr));
  }

  WebKitScriptDialog* dialog_;
  WaitingDialogs* waiting_ = nullptr;  // set while among the view's waiting dialogs
  bool in_signal_ = true;
  bool answered_ = false;
};

bool Closing(WebKitBrowser* browser) {
  return browser->closed() || browser->close_requested || browser->unload != WebKitBrowser::Unload::kNone;
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, WebKitBrowser* browser) {
  cef_jsdialog_type_t type;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: type = JSDIALOGTYPE_ALERT; break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: type = JSDIALOGTYPE_CONFIRM; break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: type = JSDIALOGTYPE_PROMPT; break;
    default: return FALSE;  // beforeunload: WebKit's own dialog
  }
  if (Closing(browser)) {
    // The empty answer: confirm false, prompt null; WebKit closes the dialog
    // as the signal returns.
    if (type == JSDIALOGTYPE_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    return TRUE;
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
  if (handled) callback->SignalReturned(view);
  return handled;
}

// Input waits with the page while one of its dialogs is open: none reaches
// the view (nor the client's keys) meanwhile.
gboolean OnViewEvent(GtkWidget* view, GdkEvent* event, gpointer) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
      break;
    default:
      return FALSE;
  }
  auto* waiting = static_cast<WaitingDialogs*>(g_object_get_data(G_OBJECT(view), "qv-waiting-dialogs"));
  return waiting && !waiting->dialogs.empty();
}

// A new document in the main frame: the dialogs the client kept for the old
// page end with it. Not while closing: that page is not the client's any more.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitBrowser* browser) {
  if (event != WEBKIT_LOAD_COMMITTED || Closing(browser)) return;
  if (CefRefPtr<CefJSDialogHandler> handler = browser->client()->GetJSDialogHandler())
    handler->OnResetDialogState(browser);
}

}  // namespace

void ConnectScriptDialogs(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "script-dialog", G_CALLBACK(OnScriptDialog), browser);
  g_signal_connect(browser->view(), "event", G_CALLBACK(OnViewEvent), nullptr);
  g_signal_connect(browser->view(), "load-changed", G_CALLBACK(OnLoadChanged), browser);
}

void EndScriptDialogs(WebKitBrowser* browser, bool always_reset) {
  std::vector<CefRefPtr<ScriptDialogCallback>> waiting;
  if (auto* list = static_cast<WaitingDialogs*>(g_object_get_data(G_OBJECT(browser->view()), "qv-waiting-dialogs")))
    for (ScriptDialogCallback* dialog : list->dialogs) waiting.emplace_back(dialog);
  for (const CefRefPtr<ScriptDialogCallback>& dialog : waiting) dialog->Continue(false, "");
  if (waiting.empty() && !always_reset) return;
  if (CefRefPtr<CefJSDialogHandler> handler = browser->client()->GetJSDialogHandler())
    handler->OnResetDialogState(browser);
}

}  // namespace quorvel::webkit
