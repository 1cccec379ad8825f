#include "tests/support/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {

MachineLock::MachineLock(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
  // Read access is enough for flock. The file may be another user's: in a
  // sticky folder, opening it with O_CREAT would then be refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    why_ = path + ": " + std::strerror(errno);
    return;
  }
  // A test that times out here was kept waiting by another run, not by
  // what it tests: say so in its output.
  int locked = flock(fd, LOCK_EX | LOCK_NB);
  if (locked != 0 && errno == EWOULDBLOCK) {
    std::fprintf(stderr, "waiting for %s: another test run holds it\n", path.c_str());
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
  }
  if (locked != 0) {
    why_ = path + ": " + std::strerror(errno);
    close(fd);
    return;
  }
  fd_ = fd;
}

MachineLock::~MachineLock() {
  if (fd_ >= 0) close(fd_);  // and with it the lock
}

}  // namespace test_support
