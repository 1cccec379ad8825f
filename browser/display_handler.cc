#include "browser/display_handler.h"

#include <algorithm>

#include "cef/cef_zoom.h"
#include "support/log.h"
#include "support/zoom_setting.h"

bool DisplayHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& message, const CefString&, int) {
  AppendLogLine(message);
  return false;
}

void DisplayHandler::OnZoomChange(CefRefPtr<CefBrowser> browser, double zoom_level) {
  const int percent = CefZoomPercentForLevel(zoom_level);
  const int allowed = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
  // Beyond the limits (a wheel turned on): back to the limit, which comes here again.
  if (allowed != percent) {
    browser->GetHost()->SetZoomLevel(CefZoomLevelForPercent(allowed));
    return;
  }
  if (percent != SavedZoomPercent()) SaveZoomPercent(percent);
}
