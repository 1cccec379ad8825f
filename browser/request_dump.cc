/*
 * Builds the dump by appending to one string: address and method, then headers, then body
 * elements. The header and body sections get a title only when there is something to list. Header
 * names and file paths go through the helpers below before anything of them is written.
 */
#include "browser/request_dump.h"

#include <string>
#include <string_view>

#include "platform/files.h"

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, whatever the locale: 'C' is 67 - 65 + 97 = 99, 'c'.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The page asking for the dump must not learn secrets its script cannot
// read otherwise (HttpOnly cookies, credentials).
bool IsSecretHeader(std::string_view name) {
  // HTTP header names ignore case, so "cookie" must be hidden too.
  return EqualsIgnoringAsciiCase(name, "Cookie") || EqualsIgnoringAsciiCase(name, "Authorization");
}

// Where the user keeps the uploaded file is none of the page's business.
std::string FileName(std::string_view path) { return platform::BaseName(path); }

}  // namespace

std::string DumpRequestContents(CefRefPtr<CefRequest> request) {
  std::string out = "URL: ";
  // A null request still gives both labels, with nothing after them.
  if (!request) return out + "\nMethod: ";
  out += request->GetURL();
  out += "\nMethod: ";
  out += request->GetMethod();

  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  if (!headers.empty()) {
    out += "\nHeaders:";
    for (const auto& [name, value] : headers) {
      out += "\n\t";
      out += name;
      out += ": ";
      out += IsSecretHeader(name) ? std::string_view("(hidden)") : std::string_view(value);
    }
  }

  CefRefPtr<CefPostData> post_data = request->GetPostData();
  if (!post_data) return out;
  CefPostData::ElementVector elements;
  post_data->GetElements(elements);
  if (elements.empty()) return out;
  out += "\nPost Data:";
  for (const CefRefPtr<CefPostDataElement>& element : elements) {
    if (!element) continue;
    switch (element->GetType()) {
      case PDE_TYPE_BYTES: {
        out += "\n\tBytes: ";
        const size_t count = element->GetBytesCount();
        if (count == 0) {
          out += "(empty)";
          break;
        }
        const size_t start = out.size();
        out.resize(start + count);
        // GetBytes writes straight into the grown string, and this cuts off what it did not fill:
        // start 40, count 10 and 7 bytes copied leave 47.
        out.resize(start + element->GetBytes(count, out.data() + start));
        break;
      }
      case PDE_TYPE_FILE:
        out += "\n\tFile: ";
        out += FileName(element->GetFile());
        break;
      case PDE_TYPE_EMPTY:
        break;
    }
  }
  return out;
}
