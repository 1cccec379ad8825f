// Names of the command-line switches the program reads.
#pragma once

namespace switches {
inline constexpr char kMultiThreadedMessageLoop[] = "multi-threaded-message-loop";
inline constexpr char kCachePath[] = "cache-path";
inline constexpr char kOffScreenRenderingEnabled[] = "off-screen-rendering-enabled";
inline constexpr char kTransparentPaintingEnabled[] = "transparent-painting-enabled";
inline constexpr char kUrl[] = "url";
inline constexpr char kMouseCursorChangeDisabled[] = "mouse-cursor-change-disabled";
}  // namespace switches
