// End requests through GLib's Unix signal sources: the handler only marks the
// signal, and the function runs from the main loop like any other event.
#include <glib-unix.h>
#include <glib.h>

#include <unistd.h>

#include <csignal>

#include "platform/end_requests.h"

namespace platform {
namespace {

std::function<void(int)>& OnRequest() {
  static std::function<void(int)> on_request;
  return on_request;
}

gboolean Dispatch(gpointer signal_number) {
  if (OnRequest()) OnRequest()(GPOINTER_TO_INT(signal_number));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchEndRequests(std::function<void(int)> on_request) {
  bool first = !OnRequest();
  OnRequest() = std::move(on_request);
  if (!first) return;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, Dispatch, GINT_TO_POINTER(number));
}

void EndProcessBySignal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace platform
