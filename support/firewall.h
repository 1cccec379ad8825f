// Letting the caller-ID datagrams through the system firewall, once.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Main window creation: registers the firewall exception unless qvdesk.ini
// beside the program says it was done ([addFirewall] isAdd non-zero), then
// records it there.
void CheckFirewallFlag();
// The same for the INI file in `folder`, with `register_exception` standing in
// for RegisterFirewallException. Returns whether it was called. The flag is
// written whatever the registration did; when it cannot be stored the
// registration simply runs again next time.
bool CheckFirewallFlagIn(const std::string& folder, const std::function<void()>& register_exception);

// Opens UDP 53526 in the system's firewall front end: firewalld when
// firewall-cmd is on PATH (runtime and permanent rules), else ufw. Starts the
// tools and returns at once; their results are not examined. Nothing happens
// when neither tool is there. Needs administrator rights to take effect.
void RegisterFirewallException();
// The commands RegisterFirewallException starts, as argument vectors.
std::vector<std::vector<std::string>> FirewallCommands();
