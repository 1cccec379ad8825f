// Script dialogs as boxes owned by the main window: alert and confirm as the
// page gave them, prompt refused with a box saying so. beforeunload keeps the
// engine's own dialog. A page that opens dialog after dialog is offered a way
// to stop them.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "browser/handler_state.h"
#include "cef/cef_client.h"

// The box shown for a dialog type; shown is false for types without one.
struct ScriptDialogBox {
  bool shown = false;
  std::string text;
  std::string caption;
  unsigned flags = 0;
};
ScriptDialogBox ScriptDialogBoxFor(cef_jsdialog_type_t type, const std::string& message_text);

class JSDialogHandler : public CefJSDialogHandler {
 public:
  using Clock = std::chrono::steady_clock;
  // A page's dialogs are in a row while each opens within kSoon of the one
  // before it closing. From the one after kInARowBeforeOffer in a row, the
  // box offers to stop the page's further dialogs (a page looping on alert()
  // would otherwise want one press per dialog).
  static constexpr int kInARowBeforeOffer = 3;
  static constexpr Clock::duration kSoon = std::chrono::seconds(3);

  explicit JSDialogHandler(BrowserHandlerState& state, std::function<Clock::time_point()> now = Clock::now)
      : state_(state), now_(std::move(now)) {}

  // Shows the box and returns at once; the page waits until the callback
  // hears the answer. A page whose dialogs were stopped gets the empty answer
  // at once (alert returns, confirm false, prompt null). UI thread only.
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, cef_jsdialog_type_t type,
                  const CefString& message_text, const CefString& default_prompt_text,
                  CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;
  // The page is gone or closing: its open boxes close, and what it did ends
  // with it (its dialogs in a row, its being stopped).
  void OnResetDialogState(CefRefPtr<CefBrowser> browser) override;

 private:
  struct Page {
    int in_a_row = 0;
    Clock::time_point last_closed;
    bool stopped = false;
    std::set<int> open_boxes;
  };
  void Answered(int browser_id, int box, bool stop);

  BrowserHandlerState& state_;
  const std::function<Clock::time_point()> now_;
  std::map<int, Page> pages_;  // by browser identifier; UI thread only
};
