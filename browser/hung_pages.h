// Pages whose render process has stopped answering (a script that never
// ends). After a while the user is asked, in a box owned by the main window,
// whether to wait or to reload the page; waiting asks again later. The box
// goes by itself when the page answers again, ends or closes.
#pragma once

#include <map>
#include <memory>

#include "browser/handler_state.h"
#include "cef/cef_browser.h"

class HungPages : public std::enable_shared_from_this<HungPages> {
 public:
  static constexpr unsigned kDefaultAskAfterMs = 10000;
  // "Wait" asks again after this many times the first wait.
  static constexpr unsigned kWaitFactor = 3;

  // ask_after_ms: how long a page stays hung before the user is asked.
  HungPages(BrowserHandlerState& state, unsigned ask_after_ms) : state_(state), ask_after_ms_(ask_after_ms) {}

  // The engine's reports; UI thread only.
  void Unresponsive(CefRefPtr<CefBrowser> browser);
  // The page answers again, or is gone: nothing to ask about any more.
  void Responsive(int browser_id);

 private:
  struct Page {
    CefRefPtr<CefBrowser> browser;
    int ask = 0;  // the one ask (timer or box) that still counts
    int box = 0;  // the open box, or 0
  };
  void AskLater(int browser_id, unsigned delay_ms);
  void Ask(int browser_id, int ask);
  void Answered(int browser_id, int ask, bool reload);

  BrowserHandlerState& state_;
  const unsigned ask_after_ms_;
  std::map<int, Page> pages_;  // by browser identifier
  int last_ask_ = 0;
};
