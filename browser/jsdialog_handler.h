// Script dialogs as message boxes owned by the main window: alert and
// confirm as the page gave them, prompt refused with a box saying so.
// beforeunload keeps the engine's own dialog.
#pragma once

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
  explicit JSDialogHandler(BrowserHandlerState& state) : state_(state) {}

  // Shows the box and returns once the user has closed it, so the page waits.
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, cef_jsdialog_type_t type,
                  const CefString& message_text, const CefString& default_prompt_text,
                  CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;

 private:
  BrowserHandlerState& state_;
};
