#include "browser/geolocation_handler.h"

#include <algorithm>
#include <cctype>

#include "cef/cef_parse_url.h"

namespace {

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return text;
}

std::string DefaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

bool OriginOf(const std::string& url, Origin* origin) {
  // WHATWG parsers read a backslash as the end of the authority, the URI
  // parser does not: such an address may name two different hosts.
  const size_t authority = url.find("//");
  if (authority != std::string::npos) {
    const size_t end = url.find_first_of("/?#", authority + 2);
    if (url.substr(authority + 2, end == std::string::npos ? std::string::npos : end - authority - 2).find('\\') !=
        std::string::npos)
      return false;
  }
  CefURLParts parts;
  // The parser gives hosts in their ASCII form (IDNA) and schemes lowered.
  if (!CefParseURL(url, parts) || parts.host.empty()) return false;
  origin->scheme = Lowered(parts.scheme);
  origin->host = Lowered(parts.host);
  origin->port = parts.port.empty() ? DefaultPort(origin->scheme) : parts.port;
  return true;
}

}  // namespace

bool IsSameOrigin(const std::string& url, const std::string& origin_url) {
  Origin a, b;
  return OriginOf(url, &a) && OriginOf(origin_url, &b) && a == b;
}

void GeolocationHandler::OnRequestGeolocationPermission(CefRefPtr<CefBrowser>, const CefString& requesting_url, int,
                                                        CefRefPtr<CefGeolocationCallback> callback) {
  callback->Continue(IsSameOrigin(requesting_url, state_.GetStartupUrl()));
}
