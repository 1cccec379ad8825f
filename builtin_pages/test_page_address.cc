/*
 * Splits both addresses with CefParseURL and compares them part by part, filling in defaults first
 * so that equivalent spellings match.
 */
#include "builtin_pages/test_page_address.h"

#include <algorithm>
#include <cctype>

#include "cef/cef_parse_url.h"

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string PortOf(const CefURLParts& parts) {
  if (!parts.port.empty()) return parts.port;
  const std::string scheme = Lower(parts.scheme);
  // An http address without a port gives 80 and so equals one with an explicit :80; other schemes
  // give an empty string.
  return scheme == "http" ? "80" : scheme == "https" ? "443" : "";
}

std::string PathOf(const CefURLParts& parts) { return parts.path.empty() ? "/" : parts.path; }

}  // namespace

bool IsTestPageAddress(const std::string& url, const std::string& page_address) {
  CefURLParts page, expected;
  if (!CefParseURL(url, page) || !CefParseURL(page_address, expected)) return false;
  // Without the host check, two addresses lacking a host could match.
  return Lower(page.scheme) == Lower(expected.scheme) && Lower(page.host) == Lower(expected.host) &&
         !expected.host.empty() && PortOf(page) == PortOf(expected) && PathOf(page) == PathOf(expected);
}
