#include "resources/service_site.h"

#include <algorithm>
#include <cctype>

#include "cef/cef_parse_url.h"
#include "platform/url.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct Site {
  std::string scheme, host, port;
};

// False for anything that is not an absolute address with a host.
bool SiteOf(std::string_view address, Site* site) {
  CefURLParts parts;
  if (!CefParseURL(std::string(address), parts)) return false;
  site->scheme = Lower(parts.scheme);
  site->host = Lower(parts.host);
  if (site->host.ends_with('.')) site->host.pop_back();  // "example.com." is example.com
  site->port = parts.port;
  return !site->host.empty();
}

}  // namespace

bool IsServiceSite(std::string_view address, std::string_view service_address) {
  // blob:http://host/uuid belongs to the origin that made it.
  constexpr std::string_view kBlob = "blob:";
  if (address.size() > kBlob.size() && Lower(std::string(address.substr(0, kBlob.size()))) == kBlob)
    return IsServiceSite(address.substr(kBlob.size()), service_address);
  Site page, service;
  if (!SiteOf(address, &page)) return false;
  if (page.scheme == kBuiltInPageScheme) return true;
  if (!SiteOf(service_address, &service) || page.scheme != service.scheme) return false;
  const std::string service_domain = platform::RegistrableDomain(service.host);
  if (service_domain.empty()) return page.host == service.host;
  return platform::RegistrableDomain(page.host) == service_domain;
}

std::string OriginOfAddress(std::string_view address) {
  Site site;
  if (!SiteOf(address, &site)) return "";
  CefURLParts parts;
  CefParseURL(std::string(address), parts);
  // The address's own host, not the lowered and trimmed one: the engine has
  // written it canonically already.
  std::string host = parts.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return site.scheme + "://" + host + (site.port.empty() ? "" : ":" + site.port);
}
