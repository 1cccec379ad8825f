#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "callerid/port_conflict.h"
#include "platform/udp.h"
#include "tests/support/os.h"

namespace {

// The system's own tables: a UDP socket this process binds names this
// process. Linux only: under Wine the IP Helper tables give every socket's
// owner as process 0 (Wine cannot tell which Windows process holds a host
// socket), so nobody is found there.
TEST(PortConflict, FindsThisProcessInTheSystemsTables) {
  ASSERT_TRUE(platform::StartSockets());
  platform::UdpSocket socket = platform::UdpOpen();
  ASSERT_NE(socket, platform::kInvalidUdpSocket);
  // A port nobody else holds: the first of a run of high ports that binds.
  uint16_t port = 0;
  for (uint16_t candidate = 47000; candidate < 47400 && !port; ++candidate)
    if (platform::UdpBindAny(socket, candidate)) port = candidate;
  ASSERT_NE(port, 0);

  std::string result;
  EXPECT_TRUE(FindPortHolders(port, &result));
  EXPECT_EQ(result, test_support::ThisProcessName() + "\n");
  platform::UdpClose(socket);
}

}  // namespace
