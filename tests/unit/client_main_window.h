// The client's real main window opened as the program opens it, for tests
// on the fakes.
#pragma once

#include <vector>

#include "platform/win_types.h"

// The program's arguments (argv[0] first) become the command line, then the
// main window is created with the program's texts. Null when creation fails.
// The caller resets the fakes and the window's state first.
HWND OpenClientMainWindow(std::vector<const char*> argv);
