#include "support/firewall.h"

#include "platform/profile.h"
#include "platform/tools.h"
#include "resources/resource.h"
#include "support/module.h"

namespace {

constexpr char kIniName[] = "qvdesk.ini";
constexpr char kSection[] = "addFirewall";
constexpr char kKey[] = "isAdd";

// The caller-ID datagrams' port, as the firewall tools name it.
std::string PortRule() { return std::to_string(kCallerIdPort) + "/udp"; }

}  // namespace

std::vector<std::vector<std::string>> FirewallCommands() {
  std::string firewall_cmd = platform::FindTool("firewall-cmd");
  if (!firewall_cmd.empty()) {
    const std::string add_port = "--add-port=" + PortRule();
    // firewalld keeps runtime and permanent rules apart: set both, so the
    // port is open now and after a reboot.
    return {{firewall_cmd, add_port}, {firewall_cmd, "--permanent", add_port}};
  }
  std::string ufw = platform::FindTool("ufw");
  if (!ufw.empty()) return {{ufw, "allow", PortRule()}};
  return {};
}

void RegisterFirewallException() {
  for (const std::vector<std::string>& argv : FirewallCommands()) platform::StartTool(argv);
}

bool CheckFirewallFlagIn(const std::string& folder, const std::function<void()>& register_exception) {
  const std::string ini = folder + "/" + kIniName;
  if (platform::GetPrivateProfileInt(kSection, kKey, 0, ini) != 0) return false;
  register_exception();
  platform::WritePrivateProfileString(kSection, kKey, "1", ini);
  return true;
}

void CheckFirewallFlag() { CheckFirewallFlagIn(ModuleDirectory(), RegisterFirewallException); }
