// How often a browser whose web process has died is loaded again. A page
// that kills its web process every time it loads would otherwise be reloaded
// without end, whatever its address, its redirects or the scripts that
// navigate it; so the count is per browser, whatever it showed.
#pragma once

#include <chrono>
#include <deque>
#include <map>

class CrashReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxReloads = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(60);

  // Whether the browser may be reloaded at `now`: fewer than kMaxReloads
  // reloads in the kWindow before it. A reload allowed is counted.
  bool Take(int browser_id, Clock::time_point now);

 private:
  std::map<int, std::deque<Clock::time_point>> reloads_;  // per browser, oldest first
};
