/*
 * Carries headers between libsoup lists and the engine's map. Writing folds the map first, then
 * uses a fresh read of the target list to find what must go before setting what differs.
 */
#include "engine/webkit/request_headers.h"

#include <glib.h>

#include <algorithm>

namespace quorvel::webkit {

std::vector<std::pair<std::string, std::string>> FoldHeaders(const CefRequest::HeaderMap& headers) {
  std::vector<std::pair<std::string, std::string>> folded;
  for (const auto& [name, value] : headers) {
    // Linear search keeps first-seen order: "Accept: a" followed by "accept: b" folds to "Accept:
    // a, b".
    auto same = std::find_if(folded.begin(), folded.end(),
                             [&](const auto& f) { return g_ascii_strcasecmp(f.first.c_str(), name.c_str()) == 0; });
    if (same == folded.end()) {
      folded.emplace_back(name, value);
    } else {
      same->second += ", ";
      same->second += value;
    }
  }
  return folded;
}

CefRequest::HeaderMap ReadHeaders(SoupMessageHeaders* headers) {
  CefRequest::HeaderMap map;
  if (!headers) return map;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<CefRequest::HeaderMap*>(data)->emplace(name, value);
      },
      &map);
  return map;
}

void WriteHeaders(const CefRequest::HeaderMap& map, SoupMessageHeaders* headers) {
  if (!headers) return;
  const auto folded = FoldHeaders(map);
  // Names are gathered from a copy and removed afterwards, so the list never changes while being
  // walked.
  std::vector<std::string> gone;
  for (const auto& [name, value] : ReadHeaders(headers)) {
    bool kept = std::any_of(folded.begin(), folded.end(), [&](const auto& f) {
      return g_ascii_strcasecmp(f.first.c_str(), name.c_str()) == 0;
    });
    if (!kept) gone.push_back(name);
  }
  for (const std::string& name : gone) soup_message_headers_remove(headers, name.c_str());
  for (const auto& [name, value] : folded) {
    // Repeated lines come back joined with ", ", so separate values a and b equal a folded "a, b"
    // and stay untouched; null means the name is absent.
    const char* current = soup_message_headers_get_list(headers, name.c_str());
    if (!current || value != current) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
}

}  // namespace quorvel::webkit
