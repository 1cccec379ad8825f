// Address parsing.
#pragma once

#include <string>

namespace platform {

struct UrlParts {
  std::string scheme, user, password, host, port, path, query, fragment;
};

// Parses an absolute address (RFC 3986); false when it is not one.
bool ParseAbsoluteUrl(const std::string& url, UrlParts* parts);

// The registrable domain of a host name by the public-suffix list: the
// public suffix and one label before it ("a.b.example.com.cn" gives
// "example.com.cn"). Empty for an IP address, a public suffix itself
// ("com.cn", "localhost") and anything that is not a host name.
std::string RegistrableDomain(const std::string& host);

}  // namespace platform
