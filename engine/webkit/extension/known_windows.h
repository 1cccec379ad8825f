// The browser process's top-level windows as a web process knows them: the
// window lookup and posting of the platform's window functions, answered
// inside the web process.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace quorvel::renderer {

// Takes the windows entry of the extension's initialization data.
void SetKnownWindows(WebKitWebExtension* extension, GVariant* data);
// The page whose script is running; posts travel through it (0: none).
void SetCurrentPage(guint64 page_id);

}  // namespace quorvel::renderer
