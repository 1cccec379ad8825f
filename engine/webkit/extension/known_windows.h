// The browser process's top-level windows as a web process knows them: the
// platform backend's window lookup there answers from them, and a post to
// one travels as a user message through the page whose script is running.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace quorvel::renderer {

// Gives the platform the windows entry of the extension's initialization
// data and the way a post reaches the browser process.
void SetKnownWindows(GVariant* data);
// The page whose script is running; posts travel through it (0: none).
void SetCurrentPage(guint64 page_id);

}  // namespace quorvel::renderer
