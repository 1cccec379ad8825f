// Running the real engine inside a test: started once, with scripts
// evaluated in a real web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "tests/support/wait.h"

namespace engine_test {

using test_support::WaitUntil;

// The start address of the service whose frames the engine tests' pages are
// (those at 127.0.0.1, the default page address, on any port).
inline constexpr char kServiceAddress[] = "http://127.0.0.1:9/client";

// Starts the engine once per process, as the client's entry point does.
void StartEngineOnce();

// Evaluates script in the view's page and returns the result as a string
// (JSON for objects); "<exception: ...>" when it throws.
std::string Evaluate(WebKitWebView* view, const std::string& script);

}  // namespace engine_test
