// The browser process's command line and the engine settings derived from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_command_line.h"
#include "cef/cef_types.h"
#include "resources/switches.h"

// Builds GlobalCommandLine() from the process's arguments, replacing any earlier one.
void InitGlobalCommandLine(int argc, const char* const* argv);
// Null until InitGlobalCommandLine has run.
CefRefPtr<CefCommandLine> GlobalCommandLine();
// Drops the command line again (tests).
void ResetGlobalCommandLine();

// Leaves the record untouched while there is no command line.
void FillCefSettings(CefSettings& settings);
bool IsOffscreenEnabled();
// One line for each switch whose value is ignored because it is not valid.
// (--hardware-acceleration says so in the line on its choice.)
std::vector<std::string> InvalidSwitchLines();
// The value of --hardware-acceleration, when given.
std::optional<std::string> AccelerationSwitch();
