// Names the engine gives its user messages between the UI process and the
// web-process extension. Page messages travel inside kPageMessage under
// their own names, so no page can send one of the others.
#pragma once

namespace quorvel::webkit {

// both ways: (aysav) a page message: its name (any bytes), the origin of the
// frame it concerns (see CefProcessMessage::GetFrameOrigin), its arguments
inline constexpr char kPageMessage[] = "\x01qv.page";
// extension -> UI: (aysu) a console message of a page: its text (any bytes),
// the address of its source and its line (0 when unknown)
inline constexpr char kConsoleMessage[] = "\x01qv.console";
// extension -> UI: (suxx) title of the window to post to, message, wParam, lParam
inline constexpr char kPostWindowMessage[] = "\x01qv.post";
// UI -> extension: (sss) failed address, the first address before any
// redirect, the page to show in the frame that failed to load it
inline constexpr char kFrameErrorPage[] = "\x01qv.frame-error-page";
// The scheme under which the UI process answers the requests the client
// answers itself: the web process puts it before the address it replaces
// ("quorvel-local:" + address).
inline constexpr char kLocalAnswerScheme[] = "quorvel-local";
inline constexpr char kLocalAnswerPrefix[] = "quorvel-local:";
// Initialization data keys (a{sv})
inline constexpr char kInitWindows[] = "windows";  // a(ss): class, title of each top-level window
// av: the list the browser process handler filled for the render process
// (see gvariant_values.h)
inline constexpr char kInitExtraInfo[] = "extra-info";

}  // namespace quorvel::webkit
