// firewalld or ufw, whichever is installed; both open the port itself.
#include "platform/firewall.h"

#include "platform/tools.h"

namespace platform {
namespace {

std::string PortRule(int port) { return std::to_string(port) + "/udp"; }

}  // namespace

std::vector<std::vector<std::string>> FirewallCommands(int port, const std::string&, const std::string&) {
  std::string firewall_cmd = FindTool("firewall-cmd");
  if (!firewall_cmd.empty()) {
    const std::string add_port = "--add-port=" + PortRule(port);
    // firewalld keeps runtime and permanent rules apart: set both, so the
    // port is open now and after a reboot.
    return {{firewall_cmd, add_port}, {firewall_cmd, "--permanent", add_port}};
  }
  std::string ufw = FindTool("ufw");
  if (!ufw.empty()) return {{ufw, "allow", PortRule(port)}};
  return {};
}

std::string FirewallByHandHint(int port) {
  const std::string intro = "quorvel-client: the firewall was not changed; caller-ID needs UDP port " +
                            PortRule(port) + " open. To open it, run: ";
  if (!FindTool("firewall-cmd").empty())
    return intro + "sudo firewall-cmd --permanent --add-port=" + PortRule(port) + " && sudo firewall-cmd --reload";
  if (!FindTool("ufw").empty()) return intro + "sudo ufw allow " + PortRule(port);
  return {};
}

}  // namespace platform
