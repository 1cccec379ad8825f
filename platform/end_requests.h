// Requests from the session to end the program: SIGTERM (log-out, shutdown),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went away).
#pragma once

#include <functional>

namespace platform {

// From now on each request calls on_request with the signal's number on the
// UI thread, from the message loop, instead of ending the process. UI thread
// only; a later call replaces the function.
void WatchEndRequests(std::function<void(int signal_number)> on_request);

// Ends the process at once, the way the signal would have without the watch.
// Does not return (except in the unit tests' fake).
void EndProcessBySignal(int signal_number);

}  // namespace platform
