// Running the real engine inside a test: a main loop that the test spins
// until a condition holds, and scripts evaluated in a real web view.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace engine_test {

// Starts the engine once per process, as the client's entry point does.
void StartEngineOnce();

// How much longer every wait may take: QUORVEL_TEST_TIME_SCALE (at least 1),
// set for builds that run slower, such as the sanitized one.
double TimeScale();

// Iterates the main loop until done() or the timeout (stretched by
// TimeScale()); returns done().
bool SpinUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// Evaluates script in the view's page and returns the result as a string
// (JSON for objects); "<exception: ...>" when it throws.
std::string Evaluate(WebKitWebView* view, const std::string& script);

}  // namespace engine_test
