/*
 * Keeps a sliding window of launch times per key, under one lock.
 */
#include "resources/launch_budget.h"

LaunchBudget::Verdict LaunchBudget::Take(int key, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mu_);
  Entry& entry = entries_[key];
  while (!entry.launches.empty() && now - entry.launches.front() >= kWindow) entry.launches.pop_front();
  // Refused tries are not stored, so they do not prolong the wait.
  if (entry.launches.size() < static_cast<size_t>(kLaunches)) {
    entry.launches.push_back(now);
    entry.reported = false;
    return Verdict::kAllowed;
  }
  if (entry.reported) return Verdict::kRefusedAgain;
  entry.reported = true;
  return Verdict::kRefused;
}
