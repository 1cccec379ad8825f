// How often a browser may hand something to another program of the desktop
// (its browser, the handler of a scheme): a page in a loop must not start
// them over and over.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>

class LaunchBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLaunches = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(10);

  enum class Verdict {
    kAllowed,
    kRefused,       // the first refusal since the last launch: worth a log line
    kRefusedAgain,  // further ones, not
  };
  // Counts a launch of the browser (key) at now if fewer than kLaunches
  // were counted within kWindow before it. Any thread.
  Verdict Take(int key, Clock::time_point now);

 private:
  struct Entry {
    std::deque<Clock::time_point> launches;  // within the window, oldest first
    bool reported = false;
  };
  std::mutex mu_;
  std::map<int, Entry> entries_;
};
