/*
 * Holds firewall registration back once a flag in the INI file reads non-zero. The flag is read
 * first, then the registration callback runs, then the flag is stored. Registration either starts
 * the platform's commands one after another or, without administrator rights, only logs a hint.
 * The variants that take a path, a callback or the rights hold the logic, and the plain ones fill
 * in the running program's own values.
 */
#include "support/firewall.h"

#include "platform/files.h"
#include "platform/firewall.h"
#include "platform/profile.h"
#include "platform/tools.h"
#include "resources/resource.h"
#include "support/log.h"
#include "support/places.h"

namespace {

constexpr char kIniName[] = "qvdesk.ini";
constexpr char kSection[] = "addFirewall";
constexpr char kKey[] = "isAdd";
// The firewall's name for the rule, where it names rules.
constexpr char kRuleName[] = "quorvelDesk";

}  // namespace

std::vector<std::vector<std::string>> FirewallCommands() {
  return platform::FirewallCommands(kCallerIdPort, platform::ModuleFileName(), kRuleName);
}

std::string FirewallByHandHint() { return platform::FirewallByHandHint(kCallerIdPort); }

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
  // A missing file or key reads as the default 0, so a first run goes on to register.
  if (platform::GetPrivateProfileInt(kSection, kKey, 0, ini) != 0) return false;
  register_exception();
  // Stored after the callback, so a process that ends during registration tries again at the next
  // start.
  platform::WritePrivateProfileString(kSection, kKey, "1", ini);
  return true;
}

bool CheckFirewallFlagIn(const std::string& folder, const std::function<void()>& register_exception) {
  return CheckFirewallFlagAt(platform::JoinPath(folder, kIniName), register_exception);
}

void CheckFirewallFlag() {
  DataPlaces places = CurrentDataPlaces();
  if (!places.beside_program) {
    // The user's own configuration folder is made on first use.
    platform::EnsureDirectory(platform::ParentFolder(places.ini_path), true);
  }
  CheckFirewallFlagAt(places.ini_path, RegisterFirewallException);
}
