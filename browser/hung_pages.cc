/*
 * Follows each hung page from the engine's report to its recovery or reload, with one entry per
 * browser. A report starts a timer, the timer opens a box, and the box's answer either reloads the
 * page or starts a longer timer. Each round has its own number, so a timer or answer from an
 * earlier round is ignored.
 */
#include "browser/hung_pages.h"

#include "browser/ui_thread.h"
#include "platform/gl_widget.h"
#include "platform/message_box.h"

namespace {

constexpr char kCaption[] = "页面无响应";
constexpr char kText[] = "此页面没有响应。\n可以等待它恢复，或重新加载此页面。";
constexpr char kReload[] = "重新加载(_R)";
constexpr char kWait[] = "等待(_W)";

}  // namespace

void HungPages::Unresponsive(CefRefPtr<CefBrowser> browser) {
  RequireUiThread("HungPages::Unresponsive");
  const int id = browser->GetIdentifier();
  // A repeated report neither restarts the wait nor opens a second box.
  if (pages_.count(id)) return;
  pages_[id].browser = browser;
  AskLater(id, ask_after_ms_);
}

void HungPages::Responsive(int browser_id) {
  RequireUiThread("HungPages::Responsive");
  auto it = pages_.find(browser_id);
  if (it == pages_.end()) return;
  // The box number is copied because the erase destroys the entry. Erasing first also means that
  // an answer arriving as the box closes finds no page and reloads nothing.
  const int box = it->second.box;
  pages_.erase(it);  // a timer still running finds nothing
  if (box) platform::EndPageBox(box);
}

void HungPages::AskLater(int browser_id, unsigned delay_ms) {
  const int ask = ++last_ask_;
  pages_[browser_id].ask = ask;
  // The timer does not keep the watch (nor the handler behind it) alive.
  platform::PostDelayedUiTask(delay_ms, [weak = weak_from_this(), browser_id, ask] {
    if (std::shared_ptr<HungPages> self = weak.lock()) self->Ask(browser_id, ask);
  });
}

void HungPages::Ask(int browser_id, int ask) {
  auto it = pages_.find(browser_id);
  // The page may have recovered and hung again under the same identifier; the older timer then
  // carries a number that no longer matches.
  if (it == pages_.end() || it->second.ask != ask || it->second.box) return;
  platform::PageBox box;
  box.owner = state_.GetMainHwnd();
  box.text = kText;
  box.caption = kCaption;
  box.flags = MB_OKCANCEL | MB_ICONWARNING;
  box.ok_label = kReload;
  box.cancel_label = kWait;
  box.default_button = IDCANCEL;  // Enter, like Esc, waits
  it->second.box = platform::ShowPageBox(box, [weak = weak_from_this(), browser_id, ask](platform::PageBoxAnswer a) {
    if (std::shared_ptr<HungPages> self = weak.lock()) self->Answered(browser_id, ask, a.button == IDOK);
  });
}

void HungPages::Answered(int browser_id, int ask, bool reload) {
  auto it = pages_.find(browser_id);
  if (it == pages_.end() || it->second.ask != ask) return;  // ended by Responsive
  it->second.box = 0;
  if (!reload) {
    // With a first wait of 10000 ms the next box comes 30000 ms after this answer.
    AskLater(browser_id, ask_after_ms_ * kWaitFactor);
    return;
  }
  // The engine ends the hung process for the reload; it answers again then.
  CefRefPtr<CefBrowser> browser = std::move(it->second.browser);
  pages_.erase(it);
  browser->Reload();
}
