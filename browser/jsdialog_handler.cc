/*
 * Shows script dialogs without blocking the UI thread and passes each answer to the engine's
 * callback later. Per browser it counts dialogs that follow closely on one another and remembers
 * whether the user stopped them. Closing a box updates that record through Answered before the
 * page hears the answer, and a reset drops the record and closes the open boxes.
 */
#include "browser/jsdialog_handler.h"

#include <memory>

#include "browser/ui_thread.h"
#include "platform/message_box.h"

namespace {

constexpr char kCaption[] = "提示";
constexpr char kPromptText[] = "输入框，不支持...";
constexpr char kPromptCaption[] = "输入框";
constexpr char kStopLabel[] = "禁止此页再显示对话框(_S)";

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

bool JSDialogHandler::OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString&, cef_jsdialog_type_t type,
                                 const CefString& message_text, const CefString&,
                                 CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) {
  RequireUiThread("JSDialogHandler::OnJSDialog");
  const ScriptDialogBox shown = ScriptDialogBoxFor(type, message_text);
  // Types without a box, such as beforeunload, are left to the engine and create no page entry.
  if (!shown.shown) return false;
  const int id = browser->GetIdentifier();
  Page& page = pages_[id];
  if (page.stopped) {
    // A stopped confirm is answered false through its callback; alert and prompt are suppressed
    // instead, and their callback is not used.
    if (type == JSDIALOGTYPE_CONFIRM) {
      callback->Continue(false, "");
      return true;
    }
    suppress_message = true;
    return false;
  }
  const Clock::time_point now = now_();
  // An open box counts as soon whatever the time. last_closed is read only once in_a_row is above
  // 0, so its initial value is not used. Dialogs in quick succession count 1, 2, 3, 4, and the
  // fourth is the first to carry the stop label.
  const bool soon = !page.open_boxes.empty() || (page.in_a_row > 0 && now - page.last_closed <= kSoon);
  page.in_a_row = soon ? page.in_a_row + 1 : 1;

  platform::PageBox box;
  box.owner = state_.GetMainHwnd();
  box.text = shown.text;
  box.caption = shown.caption;
  box.flags = shown.flags;
  if (page.in_a_row > kInARowBeforeOffer) box.check_label = kStopLabel;
  struct Shown {
    int box = 0;
    bool answered = false;
  };
  // Shared with the answer callback, which may run before ShowPageBox returns. The answered flag
  // then keeps a finished box out of open_boxes, where nothing would remove it.
  auto state = std::make_shared<Shown>();
  // Keeps the handler alive for as long as the box's callback exists.
  CefRefPtr<JSDialogHandler> self(this);
  state->box = platform::ShowPageBox(box, [self, id, type, callback, state](platform::PageBoxAnswer answer) {
    state->answered = true;
    self->Answered(id, state->box, answer.checked);
    // Cancel, Esc and closing the box answer confirm with false; prompt
    // never gets text.
    callback->Continue(type != JSDIALOGTYPE_PROMPT && answer.button == IDOK, "");
  });
  if (!state->answered) page.open_boxes.insert(state->box);
  suppress_message = false;
  return true;
}

void JSDialogHandler::Answered(int browser_id, int box, bool stop) {
  auto it = pages_.find(browser_id);
  if (it == pages_.end()) return;  // reset meanwhile
  Page& page = it->second;
  page.open_boxes.erase(box);
  page.last_closed = now_();
  if (stop) page.stopped = true;
}

void JSDialogHandler::OnResetDialogState(CefRefPtr<CefBrowser> browser) {
  RequireUiThread("JSDialogHandler::OnResetDialogState");
  auto it = pages_.find(browser->GetIdentifier());
  if (it == pages_.end()) return;
  // The set is moved out and the entry erased before any box closes. An answer that arrives during
  // the loop then finds no page in Answered, and cannot change the set being walked.
  const std::set<int> open = std::move(it->second.open_boxes);
  pages_.erase(it);
  // Each box's answer goes to the page, if the engine still waits for one.
  for (int box : open) platform::EndPageBox(box);
}
