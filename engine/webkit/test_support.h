// What tests of the real engine ask of this backend.
#pragma once

#include <webkit2/webkit2.h>

#include "cef/cef_browser.h"

namespace quorvel::webkit {

// Views and browser objects (browsers, hosts, frames) of this backend that
// exist right now. Tests check that none of theirs outlive them.
struct LiveObjects {
  int views = 0;
  int browser_objects = 0;
};
LiveObjects CountLiveObjects();

// The view behind a browser of this backend; null for any other browser.
WebKitWebView* ViewOf(const CefRefPtr<CefBrowser>& browser);

}  // namespace quorvel::webkit
