/*
 * Names the processes that hold a local port by joining two parts of a proc tree on socket inode
 * numbers. MatchingInodes takes the inodes for the port from the tables under net/, and
 * PortHolderNamesIn then looks for them among the descriptor links of the numbered process folders
 * and reads the names of the owners. Nothing is kept between calls. The tree can change during a
 * look-up, so entries that vanish or cannot be read are skipped without an error.
 * LocaleCharsetToUtf8 is a separate conversion helper.
 */
#include "platform/port_holders.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/files.h"
#include "platform/linux/port_holders_proc.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Socket inodes whose local port matches, in table order then line order.
// Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
std::vector<unsigned long> MatchingInodes(const std::string& proc_root, int port) {
  std::vector<unsigned long> inodes;
  for (const char* table : {"udp", "udp6", "tcp", "tcp6"}) {
    std::ifstream in(proc_root + "/net/" + table);
    std::string line;
    std::getline(in, line);  // column headings
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode_text;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode_text))
        continue;
      size_t colon = local.rfind(':');
      if (colon == std::string::npos) continue;
      const char* first = local.data() + colon + 1;
      const char* last = local.data() + local.size();
      unsigned local_port = 0;
      auto [end, ec] = std::from_chars(first, last, local_port, 16);
      // The port is hexadecimal without a prefix: "0100007F:1F90" leaves "1F90", which is 8080.
      // Text left over after the digits rejects the line.
      if (ec != std::errc() || end != last || first == last || static_cast<int>(local_port) != port) continue;
      unsigned long inode = 0;
      // Unlike the port, the inode is decimal.
      auto [iend, iec] = std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), inode);
      // Inode 0: a socket no process owns any more (TIME_WAIT and the like).
      if (iec != std::errc() || iend != inode_text.data() + inode_text.size() || inode == 0) continue;
      // A linear search instead of a set, because the order of first appearance decides the order
      // of the names returned.
      if (std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) inodes.push_back(inode);
    }
  }
  return inodes;
}

// "socket:[123]" -> 123; anything else -> 0.
unsigned long SocketInode(const std::string& target) {
  static constexpr std::string_view kPrefix = "socket:[";
  // The 2 stands for at least one digit and the closing bracket, so the shortest match is ten
  // characters, such as "socket:[7]".
  if (target.size() < kPrefix.size() + 2 || target.compare(0, kPrefix.size(), kPrefix) != 0 || target.back() != ']')
    return 0;
  unsigned long inode = 0;
  const char* first = target.data() + kPrefix.size();
  const char* last = target.data() + target.size() - 1;
  auto [end, ec] = std::from_chars(first, last, inode);
  return ec == std::errc() && end == last ? inode : 0;
}

// The kernel's short name of the process (what ps and system monitors show).
std::string ProcessName(const std::string& proc_root, long pid) {
  // If the process has ended by now, the read fails and the name stays empty, which the caller
  // drops.
  std::ifstream in(proc_root + "/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

std::vector<std::string> PortHolderNamesIn(const std::string& proc_root, int port) {
  std::vector<unsigned long> inodes = MatchingInodes(proc_root, port);
  // Without a matching socket the costly walk over all processes is spared.
  if (inodes.empty()) return {};
  std::set<unsigned long> wanted(inodes.begin(), inodes.end());

  // The inner set counts a process once per socket, even with several descriptors on it, and keeps
  // the ids ascending.
  std::map<unsigned long, std::set<long>> holders;  // inode -> process ids
  std::error_code ec;
  for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string dir_name = it->path().filename().string();
    long pid = 0;
    auto [pend, pec] = std::from_chars(dir_name.data(), dir_name.data() + dir_name.size(), pid);
    // Process folders have wholly numeric names; entries such as "self" or "net" are passed over.
    if (pec != std::errc() || pend != dir_name.data() + dir_name.size()) continue;
    // Kept apart from ec, so that one unreadable fd folder does not end the outer walk.
    std::error_code fd_ec;  // processes come and go, and others' may be closed to us
    for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end; fd.increment(fd_ec)) {
      std::error_code link_ec;
      fs::path target = fs::read_symlink(fd->path(), link_ec);
      if (link_ec) continue;
      unsigned long inode = SocketInode(target.string());
      if (inode && wanted.count(inode)) holders[inode].insert(pid);
    }
  }

  std::vector<std::string> names;
  // Goes through inodes, not holders: the map is sorted by inode number and would lose the table
  // order. A process with two matching sockets, say one UDP and one TCP, is named twice.
  for (unsigned long inode : inodes) {
    auto found = holders.find(inode);
    if (found == holders.end()) continue;
    for (long pid : found->second) {
      std::string name = ProcessName(proc_root, pid);
      // Kernel names are bytes, UTF-8 on any current desktop.
      if (!name.empty()) names.push_back(Utf8ToLocaleCharset(name));
    }
  }
  return names;
}

std::vector<std::string> PortHolderNames(int port) { return PortHolderNamesIn("/proc", port); }

// On failure returns false and leaves *utf8 untouched. The length is passed along, so text needs
// no terminating NUL.
bool LocaleCharsetToUtf8(std::string_view text, std::string* utf8) {
  gsize written = 0;
  gchar* converted = g_locale_to_utf8(text.data(), static_cast<gssize>(text.size()), nullptr, &written, nullptr);
  if (!converted) return false;
  utf8->assign(converted, written);
  g_free(converted);
  return true;
}

}  // namespace platform
