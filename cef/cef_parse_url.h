// Splitting addresses into their parts.
#pragma once

#include "cef/cef_base.h"

struct CefURLParts {
  CefString url, scheme, username, password, host, port, path, query, fragment;
};

// False when url is not an absolute address.
bool CefParseURL(const CefString& url, CefURLParts& parts);
