// File dialogs asked for through a browser's host.
#pragma once

#include <string>
#include <vector>

#include "cef/cef_browser.h"
#include "platform/file_dialog.h"

namespace quorvel::webkit {

// The platform dialog for a host's request: one filter per accept filter,
// in order (a MIME type as it is, an extension as the pattern "*.ext"); the
// default path's folder and name, when it has them.
platform::FileDialogOptions FileDialogOptionsFor(FileDialogMode mode, const std::string& title,
                                                 const std::string& default_file_path,
                                                 const std::vector<std::string>& accept_filters);

}  // namespace quorvel::webkit
