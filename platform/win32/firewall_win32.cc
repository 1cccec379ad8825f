// The Windows firewall's allowed programs, through netsh: the entry lets the
// program receive on any port, the caller-ID one included.
#include "platform/firewall.h"

namespace platform {

std::vector<std::vector<std::string>> FirewallCommands(int, const std::string& program,
                                                       const std::string& rule_name) {
  return {{"netsh", "firewall", "add", "allowedprogram", "program=" + program, "name=" + rule_name, "mode=ENABLE",
           "scope=ALL", "profile=CURRENT"}};
}

std::string FirewallByHandHint(int port) {
  return "quorvel-client: the firewall was not changed (it needs administrator rights); caller-ID needs UDP port " +
         std::to_string(port) + " open. To open it, run as administrator: netsh advfirewall firewall add rule "
         "name=quorvelDesk dir=in action=allow protocol=UDP localport=" + std::to_string(port);
}

}  // namespace platform
