// Which running processes hold a local network port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Names of the processes that have a socket (UDP or TCP, IPv4 or IPv6) whose
// local port is `port`, in the locale's character set (the ANSI code page on
// Windows). Order: UDP before TCP, IPv4 before IPv6, each table in the
// system's order. A process comes once per matching socket: dropping repeats
// is the caller's business. Only the processes this user may inspect are
// found.
std::vector<std::string> PortHolderNames(int port);

// Text in the locale's character set to UTF-8; false when it is not valid there.
bool LocaleCharsetToUtf8(std::string_view text, std::string* utf8);

}  // namespace platform
