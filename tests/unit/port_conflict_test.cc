#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "callerid/port_conflict.h"

namespace {

TEST(PortConflict, FormatsNamesWithoutExeAndWithoutContainedRepeats) {
  struct Case {
    std::vector<std::string> names;
    std::string list;
  };
  const std::vector<Case> cases = {
      {{"notepad.exe", "notepad"}, "notepad\n"},
      {{"setup.exe.exe"}, "setup\n"},
      {{"qvcaller", "caller"}, "qvcaller\n"},
      {{"caller", "qvcaller"}, "caller\nqvcaller\n"},  // containment is not symmetric
      {{"a", "b", "a"}, "a\nb\n"},
      {{".exe", "x"}, "x\n"},  // nothing is left of the first name
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPortHolders(c.names), c.list) << c.list;
}

// The real /proc: a TCP listener this process opens names this process.
TEST(PortConflict, FindsThisProcessOnTheRealProc) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);

  std::string result;
  EXPECT_TRUE(FindPortHolders(ntohs(addr.sin_port), &result));
  EXPECT_EQ(result, comm + "\n");
  close(fd);
}

}  // namespace
