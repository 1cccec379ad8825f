// What pages report for display: their console messages, as lines of the
// day's log file, and zoom changes, kept within the client's limits and
// remembered for the user.
#pragma once

#include "cef/cef_client.h"

class DisplayHandler : public CefDisplayHandler {
 public:
  // Writes the message to the log; the engine's own console handling goes on.
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;
  void OnZoomChange(CefRefPtr<CefBrowser> browser, double zoom_level) override;
};
