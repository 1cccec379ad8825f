// A resource handler that answers with a fixed MIME type and the bytes of a
// stream.
#pragma once

#include "cef/cef_resource_handler.h"
#include "cef/cef_stream.h"

class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);

  // Status 200 with the MIME type; the length is left to the stream's end.
  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                          CefString& redirect_url) override;
  // Fills the buffer from the stream, reading again after a short read, until
  // it is full or the stream has given all of its bytes.
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) override;
  void Cancel() override {}

 private:
  const CefString mime_type_;
  const CefRefPtr<CefStreamReader> stream_;
};
