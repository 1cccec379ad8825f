// The local page shown in a frame whose load failed.
#pragma once

#include <string>

// The vendor's contact data and a retry button that loads the service's
// client page (without the version query).
std::string BuildErrorPage();
