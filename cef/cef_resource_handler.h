// Answering a request inside the program: the resource handler the engine
// asks for the response, and the response head it fills.
#pragma once

#include <cstdint>
#include <map>

#include "cef/cef_base.h"
#include "cef/cef_request.h"

struct CefCookie;

// Lets an asynchronous operation tell the engine it may go on.
class CefCallback : public virtual CefBase {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

// The head of a response: status, MIME type and headers.
class CefResponse : public virtual CefBase {
 public:
  using HeaderMap = std::multimap<CefString, CefString>;

  static CefRefPtr<CefResponse> Create() { return new CefResponse(); }

  int GetStatus() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  CefString GetStatusText() const { return status_text_; }
  void SetStatusText(const CefString& text) { status_text_ = text; }
  CefString GetMimeType() const { return mime_type_; }
  void SetMimeType(const CefString& mime_type) { mime_type_ = mime_type; }
  void GetHeaderMap(HeaderMap& header_map) const { header_map = headers_; }
  void SetHeaderMap(const HeaderMap& header_map) { headers_ = header_map; }

 private:
  CefResponse() = default;
  int status_ = 0;
  CefString status_text_;
  CefString mime_type_;
  HeaderMap headers_;
};

// One per request. The engine calls ProcessRequest; once the handler has
// called the callback's Continue, GetResponseHeaders, then ReadResponse
// until it returns false.
class CefResourceHandler : public virtual CefBase {
 public:
  // True when the handler takes the request and will call Continue (or
  // Cancel); false refuses it and the request fails.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // response_length is -1 when not known ahead; a non-empty redirect_url
  // sends the request there instead.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& response_length,
                                  CefString& redirect_url) = 0;
  // Copies at most bytes_to_read bytes into data_out and sets bytes_read;
  // false ends the response.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            CefRefPtr<CefCallback> callback) = 0;
  virtual bool CanGetCookie(const CefCookie&) { return true; }
  virtual bool CanSetCookie(const CefCookie&) { return true; }
  virtual void Cancel() = 0;
};
