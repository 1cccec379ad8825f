// Debian packages on Windows: there is no installer to hand one to. The
// failure is told as the seam promises, later, on the calling thread: a
// thread timer's message reaches that thread's message loop.
#include "platform/win32/user32.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/package_installer.h"

namespace platform {
namespace {

std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}
std::map<UINT_PTR, std::function<void()>>& Pending() {
  static std::map<UINT_PTR, std::function<void()>> pending;
  return pending;
}

void CALLBACK RunPending(WinHWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> lock(PendingLock());
    auto it = Pending().find(timer);
    if (it == Pending().end()) return;
    run = std::move(it->second);
    Pending().erase(it);
  }
  run();
}

}  // namespace

void InstallDebianPackage(const std::string& path, const std::string&,
                          std::function<void(const PackageInstall&)> done) {
  const PackageInstall failed{false, PackageInstaller::kNone,
                              "Debian packages are not available on Windows: " + path};
  {
    std::lock_guard<std::mutex> lock(PendingLock());
    // The timer fires only from this thread's message loop, after this.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 0, RunPending);
    if (timer != 0) {
      Pending()[timer] = [done = std::move(done), failed] { done(failed); };
      return;
    }
  }
  // Without a timer the answer cannot wait: better now than never.
  done(failed);
}

}  // namespace platform
