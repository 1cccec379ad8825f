// Which addresses the client answers itself, whatever their scheme and host.
#pragma once

#include <string>

// The address's path without its leading slash is the resource name: ASCII
// letters, digits, "_" and "." only. A name without an extension gets
// ".html"; the extension must be "html" (text/html) or "png" (image/png),
// in lower case. False for every other address.
bool ParseResourceUrl(const std::string& url, std::string& resource_name, std::string& mime_type);
