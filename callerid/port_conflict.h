// Which applications hold a port the listener could not bind.
#pragma once

#include <string>
#include <vector>

// The applications holding local port `port` (UDP or TCP, IPv4 or IPv6), in
// the locale's character set: each name without ".exe" (cut at its first
// ".exe"), followed by "\n", in the order found, a name left out when the
// list already contains it anywhere in its text. True when the list is not
// empty; otherwise the list is emptied.
bool FindPortHolders(int port, std::string* result);

// The list for names in the order found, by the rules above.
std::string FormatPortHolders(const std::vector<std::string>& names);
