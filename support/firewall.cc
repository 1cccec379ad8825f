#include "support/firewall.h"

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/tools.h"
#include "resources/resource.h"
#include "support/log.h"
#include "support/places.h"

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

std::string FirewallByHandHint() {
  const std::string intro = "quorvel-client: the firewall was not changed; caller-ID needs UDP port " + PortRule() +
                            " open. To open it, run: ";
  if (!platform::FindTool("firewall-cmd").empty())
    return intro + "sudo firewall-cmd --permanent --add-port=" + PortRule() + " && sudo firewall-cmd --reload";
  if (!platform::FindTool("ufw").empty()) return intro + "sudo ufw allow " + PortRule();
  return {};
}

void RegisterFirewallExceptionAs(bool administrator, const std::function<void(const std::string&)>& log) {
  // Without a front end there is no firewall to open, and nothing to say.
  std::vector<std::vector<std::string>> commands = FirewallCommands();
  if (commands.empty()) return;
  if (!administrator) {
    log(FirewallByHandHint());
    return;
  }
  for (const std::vector<std::string>& argv : commands) platform::StartTool(argv);
}

void RegisterFirewallException() { RegisterFirewallExceptionAs(platform::RunningAsAdministrator(), AppendLogLine); }

bool CheckFirewallFlagAt(const std::string& ini, const std::function<void()>& register_exception) {
  if (platform::GetPrivateProfileInt(kSection, kKey, 0, ini) != 0) return false;
  register_exception();
  platform::WritePrivateProfileString(kSection, kKey, "1", ini);
  return true;
}

bool CheckFirewallFlagIn(const std::string& folder, const std::function<void()>& register_exception) {
  return CheckFirewallFlagAt(folder + "/" + kIniName, register_exception);
}

void CheckFirewallFlag() {
  DataPlaces places = CurrentDataPlaces();
  if (!places.beside_program) {
    // The user's own configuration folder is made on first use.
    const std::string& ini = places.ini_path;
    platform::EnsureDirectory(ini.substr(0, ini.rfind('/')), true);
  }
  CheckFirewallFlagAt(places.ini_path, RegisterFirewallException);
}
