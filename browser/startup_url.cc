#include "browser/startup_url.h"

#include "resources/build_settings.h"
#include "resources/switches.h"
#include "resources/version.h"

std::string ComposeStartupUrl(const CefRefPtr<CefCommandLine>& command_line) {
  std::string url;
  if (command_line && command_line->HasSwitch(switches::kUrl)) url = command_line->GetSwitchValue(switches::kUrl);
  if (url.empty()) url = kServiceClientUrl;
  // Appended even after an existing query: the service reads it that way.
  return url + "?version=" + kClientVersion;
}
