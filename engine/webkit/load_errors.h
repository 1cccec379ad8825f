// WebKit's load errors as the engine's error codes.
#pragma once

#include <glib.h>

#include "cef/cef_types.h"

namespace quorvel::webkit {

// The code OnLoadError reports for an error of this domain and code. Loads
// stopped on purpose (cancelled, turned into a download, refused by policy)
// are ERR_ABORTED; an address of a scheme nothing handles ("foo:",
// "spotify:") is ERR_UNKNOWN_URL_SCHEME; what has no closer code is ERR_FAILED.
cef_errorcode_t MapLoadError(GQuark domain, int code);

}  // namespace quorvel::webkit
