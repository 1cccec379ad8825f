// Schemes the UI process answers itself, and the engine's hooks for requests.
#pragma once

#include <string>

#include "cef/cef_app.h"

namespace quorvel::webkit {

// custom_scheme.cc: runs the application's scheme declarations against the
// web context (once, at start).
void RegisterCustomSchemes(CefRefPtr<CefApp> app);
// Whether a handler factory was registered for the scheme.
bool IsCustomScheme(const std::string& scheme);

// requests.cc: the internal scheme that serves the locally answered names
// (once, at start).
void StartLocalAnswers();

}  // namespace quorvel::webkit
