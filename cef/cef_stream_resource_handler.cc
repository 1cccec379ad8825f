/*
 * Answers a request from a stream: it continues at once, gives a fixed 200 head, then copies the
 * stream out one buffer at a time until nothing is left.
 */
#include "cef/cef_stream_resource_handler.h"

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream)
    : mime_type_(mime_type), stream_(std::move(stream)) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) {
  // Nothing needs preparing, so Continue is called before this method has returned.
  if (callback) callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                                  CefString& redirect_url) {
  response->SetStatus(200);
  response->SetStatusText("OK");
  response->SetMimeType(mime_type_);
  response_length = -1;
  redirect_url.clear();
}

bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                            CefRefPtr<CefCallback>) {
  bytes_read = 0;
  if (!stream_ || !data_out || bytes_to_read <= 0) return false;
  auto* out = static_cast<unsigned char*>(data_out);
  while (bytes_read < bytes_to_read) {
    // An item size of 1 makes the result a byte count, so the tail of the stream is not held back
    // as an incomplete item.
    const size_t n = stream_->Read(out + bytes_read, 1, static_cast<size_t>(bytes_to_read - bytes_read));
    if (n == 0) break;
    bytes_read += static_cast<int>(n);
  }
  // A partly filled last buffer still returns true; the next call gets 0 bytes and ends the
  // response.
  return bytes_read > 0;
}
