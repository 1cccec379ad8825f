// The windows of the UI process as the web-process extension knows them.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace platform::extension {

// Takes the "windows" entry of the extension's initialization data.
void SetInitializationData(WebKitWebExtension* extension, GVariant* data);
// The page whose script is running; posts travel through it (0: none).
void SetCurrentPage(guint64 page_id);

}  // namespace platform::extension
