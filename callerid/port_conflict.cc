#include "callerid/port_conflict.h"

#include "platform/port_holders.h"

std::string FormatPortHolders(const std::vector<std::string>& names) {
  std::string list;
  for (std::string name : names) {
    size_t exe = name.find(".exe");
    if (exe != std::string::npos) name.resize(exe);
    // Containment, not whole lines: a name inside a longer one already listed
    // is not repeated (an empty name is "contained" in anything).
    if (list.find(name) != std::string::npos) continue;
    list += name;
    list += '\n';
  }
  return list;
}

bool FindPortHolders(int port, std::string* result) {
  *result = FormatPortHolders(platform::PortHolderNames(port));
  return !result->empty();
}
