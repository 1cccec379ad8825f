// The tests' one way to wait: for a condition, never for a stretch of time.
#pragma once

#include <functional>

namespace test_support {

// How much longer every wait may take: QUORVEL_TEST_TIME_SCALE (at least 1),
// set for builds that run slower, such as the sanitized one.
double TimeScale();

// Runs the default GLib main context until done() holds or timeout_ms,
// stretched by TimeScale(), has passed; returns done(). done() is looked at
// after every event and at least every few milliseconds, so a condition that
// another thread makes true is seen as well. The thread that runs the
// program's main loop calls it (in tests without a loop, the test's thread).
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace test_support
