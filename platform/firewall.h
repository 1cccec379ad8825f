// The system's firewall: which commands let datagrams to a local UDP port
// reach this program.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The commands that open UDP `port` to the program at `program` (a full
// path) under the rule name `rule_name`, as argument vectors; empty when the
// system has no firewall front end to ask. On Linux: firewalld when
// firewall-cmd is on PATH (runtime and permanent rules, by port), else ufw;
// on Windows: netsh's allowed-program entry for the program.
std::vector<std::vector<std::string>> FirewallCommands(int port, const std::string& program,
                                                       const std::string& rule_name);

// One line for the log telling how to open the port by hand with the front
// end there is; empty without one.
std::string FirewallByHandHint(int port);

}  // namespace platform
