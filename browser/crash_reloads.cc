/*
 * Keeps recent reload times for each browser, dropping expired ones before counting the rest.
 */
#include "browser/crash_reloads.h"

bool CrashReloadBudget::Take(int browser_id, Clock::time_point now) {
  std::deque<Clock::time_point>& times = reloads_[browser_id];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  // A refusal is not recorded: after reloads at 0, 10 and 20 s, 59 s is refused and 60 s allowed.
  if (static_cast<int>(times.size()) >= kMaxReloads) return false;
  times.push_back(now);
  return true;
}
