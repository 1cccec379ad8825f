// Error pages inside frames below the main frame, written by the web process
// on the UI process's word.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace quorvel::renderer {

// Starts following the frames of every page of this process.
void StartFrameErrors();
// Puts the error page of a kFrameErrorPage message into the frame that
// failed; false for any other message.
bool HandleFrameErrorMessage(WebKitUserMessage* message);

}  // namespace quorvel::renderer
