// Letting the caller-ID datagrams through the system firewall, once.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Main window creation: registers the firewall exception unless qvdesk.ini
// (support/places.h) says it was done ([addFirewall] isAdd non-zero), then
// records it there.
void CheckFirewallFlag();
// The same for the INI file at `ini_path`, with `register_exception` standing
// in for RegisterFirewallException. Returns whether it was called. The flag is
// written whatever the registration did; when it cannot be stored the
// registration simply runs again next time.
bool CheckFirewallFlagAt(const std::string& ini_path, const std::function<void()>& register_exception);
// The same for qvdesk.ini in `folder`.
bool CheckFirewallFlagIn(const std::string& folder, const std::function<void()>& register_exception);

// Opens UDP 53526 to this program in the system's firewall
// (platform/firewall.h); nothing when it has no front end. Only with
// administrator rights: for anyone else the tools would ask for a password
// (firewalld through polkit), so nothing is started and the log says how to
// open the port by hand. Starts the tools and returns at once; their results
// are not examined.
void RegisterFirewallException();
// The same, with the rights and the log given.
void RegisterFirewallExceptionAs(bool administrator, const std::function<void(const std::string&)>& log);
// The commands RegisterFirewallException starts, as argument vectors.
std::vector<std::vector<std::string>> FirewallCommands();
// The log line saying how to open the port by hand with the front end there
// is; empty without one.
std::string FirewallByHandHint();
