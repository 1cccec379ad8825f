// The program's own folder: the log folder and the INI file live beside it.
#pragma once

#include <string>

// The folder of the running program, without a trailing separator.
std::string ModuleDirectory();
