#include "browser/display_handler.h"

#include "support/log.h"

bool DisplayHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int) {
  AppendLogLine(message);
  return false;
}
