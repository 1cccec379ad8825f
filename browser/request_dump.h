// The plain-text description of a request that the diagnostic pages show.
#pragma once

#include <string>

#include "cef/cef_request.h"

// "URL: ", the address, "\nMethod: ", the method, then the headers in the
// map's order and the body's elements, one per line after a tab. Body bytes
// are copied unchanged. Values of Cookie and Authorization headers read
// "(hidden)", and a file element shows only the file's name.
std::string DumpRequestContents(CefRefPtr<CefRequest> request);
