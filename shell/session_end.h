// The session asks the program to end (log-out, shutdown, Ctrl+C): that is a
// close request of every browser window, so the pages' unload handlers run
// and the engine shuts down in order, with exit code 0. Asked again within a
// few seconds, the program ends at once.
#pragma once

#include <chrono>
#include <optional>

class EndRequestPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kHurry = std::chrono::seconds(5);

  // Whether a request at `now` ends the program at once: it follows the
  // previous one within kHurry. Otherwise it is a close request.
  bool EndsAtOnce(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

// From now on, end requests close the main window and the popups of its
// browser handler. Call on the UI thread once the main window exists.
void HandleSessionEnd();
