/*
 * Turns a request's address into a resource name and answers with a dump or a named resource, or
 * with null.
 */
#include "browser/local_resources.h"

#include <string>

#include "browser/request_dump.h"
#include "browser/resource_url.h"
#include "resources/named_resources.h"
#include "cef/cef_stream_resource_handler.h"

CefRefPtr<CefResourceHandler> LocalResourceHandler(CefRefPtr<CefRequest> request) {
  if (!request) return nullptr;
  std::string name, mime_type;
  if (!ParseResourceUrl(request->GetURL(), name, mime_type)) return nullptr;
  // Sent as plain text whatever type was parsed, so markup inside the request is not rendered.
  if (name == "request.html") {
    const std::string dump = DumpRequestContents(request);
    return new CefStreamResourceHandler("text/plain", CefStreamReader::CreateForData(dump.data(), dump.size()));
  }
  CefRefPtr<CefStreamReader> reader = NamedResourceReader(name);
  if (!reader) return nullptr;
  return new CefStreamResourceHandler(mime_type, reader);
}
