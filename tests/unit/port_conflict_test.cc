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

// Beside this file: tests/fixtures/port_holders_proc, a /proc with
//   udp  :53526 inode 1001 <- qvcaller (300) and qvhelper (301, a fork sharing it)
//   udp6 :53526 inode 1002 <- caller (120), contained in "qvcaller"
//   tcp  :50000 -> remote :53526 inode 1005 <- browser (400): remote port only
//   tcp  :53526 TIME_WAIT inode 0; :53526 listening inode 1003 <- qvcaller again
//   tcp6 :53526 inode 1004 <- syncd.exe (200)
//   udp  :53 inode 900, held by nobody
std::string FixtureProc() { return std::string(QUORVEL_FIXTURES_DIR) + "/port_holders_proc"; }

TEST(PortConflict, ListsHoldersOfTheLocalPortFromProc) {
  struct Case {
    int port;
    bool found;
    std::string list;
  };
  const std::vector<Case> cases = {
      // Table order (udp, udp6, tcp, tcp6) rather than process ids; one line
      // per process however many sockets it has; "caller" is in "qvcaller".
      {53526, true, "qvcaller\nqvhelper\nsyncd\n"},
      {50000, true, "browser\n"},
      {53, false, ""},     // a socket no process holds
      {8080, false, ""},   // nothing on the port
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::string result = "stale";
    EXPECT_EQ(FindPortHoldersIn(FixtureProc(), c.port, &result), c.found);
    EXPECT_EQ(result, c.list);
  }
  std::string result = "stale";
  EXPECT_FALSE(FindPortHoldersIn(FixtureProc() + "/missing", 53526, &result));
  EXPECT_EQ(result, "");
}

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
