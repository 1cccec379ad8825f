// Locks shared by every test run on the machine: tests that bind a fixed
// port hold one, so that the test runs of several build trees (and the
// end-to-end tests, which take the same files) never bind it at once.
#pragma once

#include <string>

namespace test_support {

// The lock of UDP port 53526, the caller-ID port.
inline constexpr char kCallerIdPortLock[] = "quorvel-udp-53526.lock";

// Holds the file `name` in ${TMPDIR:-/tmp} with an exclusive flock(2) for its
// life (on Windows a mutex of that name); the constructor waits for whoever
// holds it now.
class MachineLock {
 public:
  explicit MachineLock(const std::string& name);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // False when the file could not be opened or locked (errno's text in why()).
  bool held() const { return fd_ >= 0 || handle_; }
  const std::string& why() const { return why_; }

 private:
  int fd_ = -1;
  void* handle_ = nullptr;  // Windows
  std::string why_;
};

}  // namespace test_support
