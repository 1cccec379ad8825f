// Names the engine reserves for its own user messages between the UI process
// and the web-process extension. Pages can never send these: page messages
// travel under their own names and these start with a character that the
// bridge refuses in a name.
#pragma once

namespace quorvel::webkit {

// extension -> UI: (s) a console message of a page
inline constexpr char kConsoleMessage[] = "\x01qv.console";
// extension -> UI: (suxx) title of the window to post to, message, wParam, lParam
inline constexpr char kPostWindowMessage[] = "\x01qv.post";
// The scheme under which the UI process answers the requests the client
// answers itself: the web process puts it before the address it replaces
// ("quorvel-local:" + address).
inline constexpr char kLocalAnswerScheme[] = "quorvel-local";
inline constexpr char kLocalAnswerPrefix[] = "quorvel-local:";
// Initialization data keys (a{sv})
inline constexpr char kInitWindows[] = "windows";  // a(ss): class, title of each top-level window

}  // namespace quorvel::webkit
