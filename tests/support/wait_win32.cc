#include "tests/support/wait.h"

#include <windows.h>

#include <cstdlib>

namespace test_support {

double TimeScale() {
  static const double scale = [] {
    const char* text = std::getenv("QUORVEL_TEST_TIME_SCALE");
    const double value = text ? std::strtod(text, nullptr) : 1.0;
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms * TimeScale());
  // The thread's messages are handled as they come (there is no other loop
  // in the tests); the condition and the deadline are looked at every few
  // milliseconds meanwhile.
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace test_support
