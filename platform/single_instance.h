// One client per user's desktop session. The first start claims the session;
// a later start hands what it was asked for to the first and ends.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class InstanceClaim {
  kFirst,       // this process is the session's client: later starts reach it
  kHandedOver,  // another client runs and has taken the request
  kUnreachable, // another client holds the session but did not answer
};

struct InstanceResult {
  InstanceClaim claim = InstanceClaim::kFirst;
  // How the session was claimed or reached ("session bus", "runtime folder
  // socket"), or why it could not be ("...: reason"); for the program's output.
  std::string how;
};

// Claims the session for the application app_id ("cn.quorvel.Client"), or
// hands address (may be empty: just show the client) to the client that
// holds it and waits until that one has taken it. The first client keeps the
// claim for the life of the process; later starts then call on_later_start
// with their address on the UI thread, from the message loop. Call once, on
// the UI thread, before the message loop runs.
InstanceResult ClaimSessionInstance(const std::string& app_id, const std::string& address,
                                    std::function<void(const std::string& address)> on_later_start);

}  // namespace platform
