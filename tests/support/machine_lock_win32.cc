// On Windows (under Wine in the test runs) the lock is a named mutex, shared
// by every process of the machine's session. Under Wine that is every Wine
// process of the prefix; the test run that starts Wine holds the Linux lock
// file for the tests that bind a fixed port (tests/windows/wine_run.py).
#include "tests/support/machine_lock.h"

#include <windows.h>

namespace test_support {

MachineLock::MachineLock(const std::string& name) {
  const std::wstring wide = L"Global\\" + std::wstring(name.begin(), name.end());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
  if (!mutex) {
    why_ = name + ": CreateMutexW failed with " + std::to_string(GetLastError());
    return;
  }
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    why_ = name + ": waiting for the mutex failed";
    CloseHandle(mutex);
    return;
  }
  handle_ = mutex;
}

MachineLock::~MachineLock() {
  if (handle_) {
    ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
  }
}

}  // namespace test_support
