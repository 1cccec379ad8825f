// Absolute addresses split by RFC 3986's own grammar (appendix B), with the
// checks a URI parser makes: a scheme, a numeric port, a bracketed IPv6 host,
// whole escapes. Normalized as the Linux backend's parser does: escaped
// unreserved characters are decoded (nothing else is), and a host in other
// scripts is given in its ASCII form (IdnToAscii).
#include <cctype>

#include "platform/url.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// Splits an absolute URL into its parts by cutting from the outside in: the scheme first, then the
// fragment, the query, the authority and last the path. ParseAbsoluteUrl drives this on a local
// UrlParts, and SplitAuthority fills in user, password, host and port. Only after the split are
// escapes normalized part by part and the host turned to ASCII, so delimiters are found in the
// text as given. A failed check at any step returns false and leaves the caller's parts untouched.
bool ValidScheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool SplitAuthority(const std::string& authority, UrlParts* parts) {
  std::string hostport = authority;
  // The last '@' ends the user info, while the first ':' inside it ends the user: "u:p:q@h" gives
  // user "u", password "p:q" and host "h".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    const size_t colon = userinfo.find(':');
    parts->user = userinfo.substr(0, colon);
    if (colon != std::string::npos) parts->password = userinfo.substr(colon + 1);
  }
  std::string port;
  if (!hostport.empty() && hostport[0] == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string::npos) return false;
    // The host is kept without its brackets: "[::1]:80" gives host "::1" and port "80". After the
    // bracket only a ':' may follow.
    parts->host = hostport.substr(1, close - 1);
    const std::string rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    const size_t colon = hostport.rfind(':');
    parts->host = hostport.substr(0, colon);
    if (colon != std::string::npos) port = hostport.substr(colon + 1);
  }
  if (parts->host.find_first_of(" <>\"{}|\\^`") != std::string::npos) return false;
  if (port.empty()) return true;
  // At most five digits, so std::stoi below can neither throw nor overflow.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(port);
  if (number > 65535) return false;
  // The number is written back without leading zeros ("080" becomes "80"); port 0 leaves the field
  // as an absent port does.
  if (number > 0) parts->port = std::to_string(number);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%71" becomes "q"; "%20" stays. False for a '%' without two hex digits.
bool NormalizeEscapes(std::string* part) {
  std::string out;
  for (size_t i = 0; i < part->size(); ++i) {
    const char c = (*part)[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // In "%71" the digits give 7 * 16 + 1 = 113, 'q'. The bounds test covers both digits, and the
    // second is read only when the first was valid.
    const int high = i + 2 < part->size() ? HexValue((*part)[i + 1]) : -1;
    const int low = high >= 0 ? HexValue((*part)[i + 2]) : -1;
    if (low < 0) return false;
    const char decoded = static_cast<char>(high * 16 + low);
    if (std::isalnum(static_cast<unsigned char>(decoded)) || decoded == '-' || decoded == '.' || decoded == '_' ||
        decoded == '~') {
      out += decoded;
    } else {
      // Copied as written, so the case of the hex digits is kept.
      out.append(*part, i, 3);
    }
    i += 2;
  }
  *part = out;
  return true;
}

// The host's ASCII (punycode) form when it has other characters.
bool AsciiHost(std::string* host) {
  bool ascii = true;
  for (char c : *host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return true;
  const std::wstring wide = win32::Wide(*host);
  wchar_t out[256];
  const int n = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), out, 256);
  if (n <= 0) return false;
  *host = win32::Utf8(std::wstring_view(out, n));
  return true;
}

}  // namespace

bool ParseAbsoluteUrl(const std::string& url, UrlParts* parts) {
  // A URI holds no blanks or control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  // The ':' must come before any '/', '?' or '#'; "/a:b" has no scheme and fails.
  const size_t colon = url.find_first_of(":/?#");
  if (colon == std::string::npos || url[colon] != ':') return false;
  UrlParts out;
  out.scheme = url.substr(0, colon);
  if (!ValidScheme(out.scheme)) return false;
  for (char& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string rest = url.substr(colon + 1);
  // The fragment is cut before the query, since a '?' after the '#' belongs to the fragment.
  const size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    out.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    out.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.starts_with("//")) {
    const size_t slash = rest.find('/', 2);
    if (!SplitAuthority(rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2), &out))
      return false;
    // The path keeps its leading slash: "//host/p" leaves "/p", and "//host" leaves an empty path.
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  out.path = rest;
  // Scheme and port are not in the list: their checks already refuse a '%'.
  for (std::string* part : {&out.user, &out.password, &out.host, &out.path, &out.query, &out.fragment})
    if (!NormalizeEscapes(part)) return false;
  if (!AsciiHost(&out.host)) return false;
  *parts = out;
  return true;
}

}  // namespace platform
