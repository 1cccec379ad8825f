#include "browser/resource_url.h"

#include "cef/cef_parse_url.h"

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

}  // namespace

bool ParseResourceUrl(const std::string& url, std::string& resource_name, std::string& mime_type) {
  CefURLParts parts;
  std::string path;
  // The address splitter stops at a NUL byte; what follows must not be lost.
  if (url.find('\0') == std::string::npos && CefParseURL(url, parts)) path = parts.path;
  if (path.size() < 2) return false;

  // A "/" in the name is a path below the root, which is not ours.
  std::string name = path.substr(1);
  for (char c : name) {
    if (!IsNameChar(c)) return false;
  }

  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    name += ".html";
    mime_type = "text/html";
  } else {
    const std::string extension = name.substr(dot + 1);
    if (extension == "html") {
      mime_type = "text/html";
    } else if (extension == "png") {
      mime_type = "image/png";
    } else {
      return false;
    }
  }
  resource_name = std::move(name);
  return true;
}
