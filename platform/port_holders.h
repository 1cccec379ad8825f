// Which running processes hold a local network port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Names of the processes that have a socket (UDP or TCP, IPv4 or IPv6) whose
// local port is `port`, in the locale's character set. Order: the socket
// tables udp, udp6, tcp, tcp6 in turn, each in its own line order; a socket
// shared by several processes gives them by process id. A process comes once
// per matching socket: dropping repeats is the caller's business. Only the
// processes whose descriptors this user may read can be found.
std::vector<std::string> PortHolderNames(int port);
// The same, reading proc_root (a tree laid out like /proc) instead of /proc.
std::vector<std::string> PortHolderNamesIn(const std::string& proc_root, int port);

// Text in the locale's character set to UTF-8; false when it is not valid there.
bool LocaleCharsetToUtf8(std::string_view text, std::string* utf8);

}  // namespace platform
