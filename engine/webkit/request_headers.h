// Request headers between WebKit (libsoup header lists) and the engine's
// request objects. Shared by the UI process and the web-process extension.
#pragma once

#include <libsoup/soup.h>

#include <string>
#include <utility>
#include <vector>

#include "cef/cef_request.h"

namespace quorvel::webkit {

// WebKit keeps one value per header name (names compared without case): the
// values of one name are joined with ", " in the map's order, which HTTP
// reads as the same list. The first spelling of a name is kept.
std::vector<std::pair<std::string, std::string>> FoldHeaders(const CefRequest::HeaderMap& headers);

CefRequest::HeaderMap ReadHeaders(SoupMessageHeaders* headers);
// Makes headers hold the folded map: changed names are replaced, names the
// map lacks are removed, the rest stay as they were.
void WriteHeaders(const CefRequest::HeaderMap& map, SoupMessageHeaders* headers);

}  // namespace quorvel::webkit
