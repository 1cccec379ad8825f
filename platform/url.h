// Address parsing.
#pragma once

#include <string>

namespace platform {

struct UrlParts {
  std::string scheme, user, password, host, port, path, query, fragment;
};

// Parses an absolute address (RFC 3986); false when it is not one.
bool ParseAbsoluteUrl(const std::string& url, UrlParts* parts);

}  // namespace platform
