// Whether a page is one of the configured test pages.
#pragma once

#include <string>

// True when url is page_address: same scheme and host (in any case), same
// port (the scheme's default when none is given) and same path; the query
// and fragment are not looked at. Anything that is not an absolute address
// is no test page.
bool IsTestPageAddress(const std::string& url, const std::string& page_address);
