// Names of the command-line switches the program reads.
#pragma once

namespace switches {
inline constexpr char kMultiThreadedMessageLoop[] = "multi-threaded-message-loop";
inline constexpr char kCachePath[] = "cache-path";
inline constexpr char kOffScreenRenderingEnabled[] = "off-screen-rendering-enabled";
inline constexpr char kTransparentPaintingEnabled[] = "transparent-painting-enabled";
inline constexpr char kUrl[] = "url";
inline constexpr char kMouseCursorChangeDisabled[] = "mouse-cursor-change-disabled";
// Opt-in: the engine's HTTP inspector on 127.0.0.1 at this port. Off without
// it: whoever reaches the port controls every page.
inline constexpr char kRemoteInspectorPort[] = "remote-inspector-port";
// never, always, on-demand or default (the engine's); without it the client
// chooses from the machine's GPU.
inline constexpr char kHardwareAcceleration[] = "hardware-acceleration";
// Seconds a page may stay hung before the user is asked to wait or reload
// (1 to 3600; 10 without it). Tests make it short.
inline constexpr char kHungPageSeconds[] = "hung-page-seconds";
// Starts full screen (a till's touch screen); F11 leaves it.
inline constexpr char kKiosk[] = "kiosk";
inline constexpr char kHelp[] = "help";
// window.print() prints to the default printer at once, with no dialog.
inline constexpr char kKioskPrinting[] = "kiosk-printing";
}  // namespace switches
