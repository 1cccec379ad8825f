/*
 * Serves a test page and its picture from memory under a custom scheme. ProcessRequest builds the
 * full body and picks its type, GetResponseHeaders then reports type and size, and repeated
 * ReadResponse calls copy the body out piece by piece. Body, type and read position are shared
 * between these calls under one lock, and the position only moves forward, so a handler object
 * serves a single response.
 */
#include "builtin_pages/client_scheme_handler.h"

#include <algorithm>
#include <cstring>

#include "browser/request_dump.h"
#include "resources/named_resources.h"

namespace {

constexpr char kPageHead[] =
    "<html><head><title>Client Scheme Handler</title></head><body>"
    "This contents of this page page are served by the ClientSchemeHandler class handling the client:// "
    "protocol.<br/>You should see an image:<br/><img src=\"client://tests/client.png\"><pre>";
constexpr char kPageTail[] =
    "</pre><br/>Try the test form:<form method=\"POST\" action=\"handler.html\">"
    "<input type=\"text\" name=\"field1\"><input type=\"text\" name=\"field2\">"
    "<input type=\"submit\"></form></body></html>";

// Works in one pass over the input, so the ampersand of an entity just written is not escaped a
// second time.
void AppendHtmlEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

void RegisterClientScheme(CefRefPtr<CefSchemeRegistrar> registrar) {
  registrar->AddCustomScheme(kClientSchemeName, true, false, false);
}

std::string BuildHandlerPage(const std::string& request_dump) {
  std::string page = kPageHead;
  AppendHtmlEscaped(page, request_dump);
  page += kPageTail;
  return page;
}

bool ClientSchemeHandler::ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const std::string url = request->GetURL();
    // The whole address counts, query included; the page wins over the picture.
    if (url.find("handler.html") != std::string::npos) {
      data_ = BuildHandlerPage(DumpRequestContents(request));
      mime_type_ = "text/html";
    } else if (url.find("client.png") != std::string::npos && ReadNamedResource("logo.png", data_)) {
      mime_type_ = "image/png";
    } else {
      return false;
    }
  }
  // Outside the lock: an engine may call ReadResponse from inside Continue.
  if (callback) callback->Continue();
  return true;
}

void ClientSchemeHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                             CefString& redirect_url) {
  std::lock_guard<std::mutex> hold(lock_);
  response->SetMimeType(mime_type_);
  response->SetStatus(200);
  // The body is complete by now, so its exact size can be announced.
  response_length = static_cast<int64_t>(data_.size());
  redirect_url.clear();
}

bool ClientSchemeHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback>) {
  bytes_read = 0;
  std::lock_guard<std::mutex> hold(lock_);
  // False with bytes_read at 0 ends the response. The check on bytes_to_read also keeps a negative
  // count from turning into a huge size_t below.
  if (offset_ >= data_.size() || bytes_to_read <= 0) return false;
  // A 10-byte body read 4 bytes at a time gives 4, 4 and 2, and the next call returns false.
  const size_t n = std::min(data_.size() - offset_, static_cast<size_t>(bytes_to_read));
  std::memcpy(data_out, data_.data() + offset_, n);
  offset_ += n;
  bytes_read = static_cast<int>(n);
  return true;
}
