// The address the main browser opens first.
#pragma once

#include <string>

#include "cef/cef_command_line.h"

// The "url" switch or the service's client page, with "?version=" and the
// client version appended in every case.
std::string ComposeStartupUrl(const CefRefPtr<CefCommandLine>& command_line);
