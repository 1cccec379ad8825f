// The service's site: which frames speak for the service. Whatever a page may
// do only for the service (switch caller-ID capture, open the desktop's
// browser, save upgrade packages, receive callers' numbers) asks this one
// rule.
#pragma once

#include <string>
#include <string_view>

// The scheme of the client's built-in pages; they count as the service's.
inline constexpr char kBuiltInPageScheme[] = "client";

// Whether address (a page's address or its origin, "http://host:port")
// belongs to the service whose start address is service_address: the same
// scheme and the same registrable domain by the public-suffix list, so
// "a.saas.example.com.cn" and "b.example.com.cn:8080" are one site while
// "other.com.cn" is not. A host without a registrable domain (an IP address,
// "localhost", a single label) must be the start address's host itself.
// Ports do not count. client:// addresses always belong; a blob: address
// belongs when the origin inside it does; anything else without a host
// (about:, data:, an opaque origin) never does.
bool IsServiceSite(std::string_view address, std::string_view service_address);

// "scheme://host[:port]" of an absolute address with a host, as a page's
// location.origin reads for it; empty otherwise.
std::string OriginOfAddress(std::string_view address);
