// State of the engine in the UI process.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "cef/cef_app.h"

namespace quorvel::webkit {

WebKitWebContext* Context();
CefRefPtr<CefApp> Application();
// How views draw, as the client chose at CefInitialize; none: the engine's default.
std::optional<WebKitHardwareAccelerationPolicy> AccelerationPolicy();

}  // namespace quorvel::webkit
