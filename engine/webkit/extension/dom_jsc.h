// A frame's document for native code, through JavaScriptCore.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "cef/cef_dom.h"

namespace quorvel::renderer {

// Visits the frame's document now. The document is reached from a script
// world of the extension's own, so what the page did to the prototypes of
// its own world (getElementById, getSelection, addEventListener) changes
// nothing, and listeners live where the page cannot see or remove them.
void VisitDocument(WebKitFrame* frame, CefRefPtr<CefDOMVisitor> visitor);

}  // namespace quorvel::renderer
