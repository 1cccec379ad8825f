#include "browser/jsdialog_handler.h"

#include "platform/message_box.h"

namespace {

constexpr char kCaption[] = "提示";
constexpr char kPromptText[] = "输入框，不支持...";
constexpr char kPromptCaption[] = "输入框";

}  // namespace

ScriptDialogBox ScriptDialogBoxFor(cef_jsdialog_type_t type, const std::string& message_text) {
  switch (type) {
    case JSDIALOGTYPE_ALERT:
      return {true, message_text, kCaption, MB_ICONINFORMATION};
    case JSDIALOGTYPE_CONFIRM:
      return {true, message_text, kCaption, MB_OKCANCEL | MB_ICONQUESTION};
    case JSDIALOGTYPE_PROMPT:
      // The page's default text is not offered: there is nowhere to edit it.
      return {true, kPromptText, kPromptCaption, MB_ICONINFORMATION};
  }
  return {};
}

bool JSDialogHandler::OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t type,
                                 const CefString& message_text, const CefString&,
                                 CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) {
  const ScriptDialogBox box = ScriptDialogBoxFor(type, message_text);
  if (!box.shown) return false;
  const int answer = platform::MessageBox(state_.GetMainHwnd(), box.text, box.caption, box.flags);
  if (type == JSDIALOGTYPE_CONFIRM) {
    // Cancel, Esc and closing the box all answer false.
    callback->Continue(answer == IDOK, "");
    suppress_message = false;
    return true;
  }
  // alert returns; prompt gets no text.
  suppress_message = true;
  return false;
}
