// The windows of the UI process as the web-process extension knows them.
#pragma once

#include <glib.h>

namespace platform::extension {

// Takes the "windows" entry of the extension's initialization data.
void SetInitializationData(GVariant* data);

}  // namespace platform::extension
