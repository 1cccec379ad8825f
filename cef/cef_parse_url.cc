/*
 * Parses an address into its parts; when parsing fails, the caller's parts stay as they were.
 */
#include "cef/cef_parse_url.h"

#include "platform/url.h"

bool CefParseURL(const CefString& url, CefURLParts& parts) {
  platform::UrlParts p;
  if (!platform::ParseAbsoluteUrl(url, &p)) return false;
  parts = {url, p.scheme, p.user, p.password, p.host, p.port, p.path, p.query, p.fragment};
  return true;
}
