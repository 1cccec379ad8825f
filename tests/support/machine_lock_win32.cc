// On Windows the lock is a named mutex, shared by every process of the
// machine. Under Wine that is every Wine process of the prefix only, while
// Wine's sockets are the host's: no test of the Windows build binds a fixed
// port yet (caller_id_socket_test.cc is left out), and one that does must
// also take the Linux lock file that the Linux tests take.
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
