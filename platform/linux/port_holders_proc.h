// The port-holder look-up of port_holders_posix.cc on any tree laid out
// like /proc, so that its tests can give it one of their own.
#pragma once

#include <string>
#include <vector>

namespace platform {

// platform::PortHolderNames, reading proc_root instead of /proc. Order: the
// socket tables udp, udp6, tcp, tcp6 in turn, each in its own line order; a
// socket shared by several processes gives them by process id.
std::vector<std::string> PortHolderNamesIn(const std::string& proc_root, int port);

}  // namespace platform
