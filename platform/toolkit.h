// The window system's toolkit, started once by the program before anything
// shows a window.
#pragma once

#include <string>

namespace platform {

// Starts the toolkit on the user's display. Empty when it is up; otherwise
// one line saying why it cannot start (no display, display refused). Writes
// nothing itself, and the toolkit is left unstarted on failure.
std::string StartToolkit();

}  // namespace platform
