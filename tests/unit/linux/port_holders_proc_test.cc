// The Linux look-up of port holders on a /proc of the test's own, through
// the list the listener shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callerid/port_conflict.h"
#include "platform/linux/port_holders_proc.h"

namespace {

bool FindIn(const std::string& proc_root, int port, std::string* result) {
  *result = FormatPortHolders(platform::PortHolderNamesIn(proc_root, port));
  return !result->empty();
}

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
    EXPECT_EQ(FindIn(FixtureProc(), c.port, &result), c.found);
    EXPECT_EQ(result, c.list);
  }
  std::string result = "stale";
  EXPECT_FALSE(FindIn(FixtureProc() + "/missing", 53526, &result));
  EXPECT_EQ(result, "");
}

}  // namespace
