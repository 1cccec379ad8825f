// The browser process's command line and the engine settings derived from it.
#pragma once

#include "cef/cef_app.h"
#include "cef/cef_command_line.h"
#include "cef/cef_types.h"

namespace switches {
inline constexpr char kMultiThreadedMessageLoop[] = "multi-threaded-message-loop";
inline constexpr char kCachePath[] = "cache-path";
inline constexpr char kOffScreenRenderingEnabled[] = "off-screen-rendering-enabled";
inline constexpr char kTransparentPaintingEnabled[] = "transparent-painting-enabled";
inline constexpr char kUrl[] = "url";
inline constexpr char kMouseCursorChangeDisabled[] = "mouse-cursor-change-disabled";
}  // namespace switches

inline constexpr int kRemoteDebuggingPort = 8080;

// Builds GlobalCommandLine() from the process's arguments, replacing any earlier one.
void InitGlobalCommandLine(int argc, const char* const* argv);
// Null until InitGlobalCommandLine has run.
CefRefPtr<CefCommandLine> GlobalCommandLine();
// Drops the command line again (tests).
void ResetGlobalCommandLine();

// Leaves the record untouched while there is no command line.
void FillCefSettings(CefSettings& settings);
bool IsOffscreenEnabled();
