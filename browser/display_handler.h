// What pages report for display: only their console messages are used, as
// lines of the day's log file.
#pragma once

#include "cef/cef_client.h"

class DisplayHandler : public CefDisplayHandler {
 public:
  // Writes the message to the log; the engine's own console handling goes on.
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;
};
