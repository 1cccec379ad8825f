// Running the system's command-line tools.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Full path of the program `name` found on PATH; empty when there is none.
std::string FindTool(const std::string& name);

// Whether the program runs with administrator rights (as root), so that the
// system tools act without asking anyone for a password.
bool RunningAsAdministrator();

// Starts argv[0] (a path, or a name looked up on PATH) with the arguments
// argv[1..], without a shell, and returns at once. Its input is empty, its
// output is discarded, and neither its start nor its result is reported.
void StartTool(const std::vector<std::string>& argv);

}  // namespace platform
