// Modal message boxes.
#pragma once

#include <optional>
#include <string>

#include "platform/win_types.h"

namespace platform {

// Shows a modal box and returns IDOK or IDCANCEL. No caption gives the
// system's default caption ("Error"). Callable from any thread: off the UI
// thread the box is shown on the UI thread and the caller waits for it.
int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption,
               unsigned flags);

}  // namespace platform
