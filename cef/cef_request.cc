/*
 * Fills and reads request bodies and their parts. An element holds a file name or bytes, not both:
 * each setter goes through SetToEmpty, so switching kinds drops the old content.
 */
#include "cef/cef_request.h"

#include <algorithm>
#include <cstring>

void CefPostDataElement::SetToEmpty() {
  type_ = PDE_TYPE_EMPTY;
  file_.clear();
  bytes_.clear();
}

void CefPostDataElement::SetToFile(const CefString& file_name) {
  SetToEmpty();
  type_ = PDE_TYPE_FILE;
  file_ = file_name;
}

void CefPostDataElement::SetToBytes(size_t size, const void* bytes) {
  SetToEmpty();
  type_ = PDE_TYPE_BYTES;
  // Null bytes or a zero size still leave an element of type bytes, with a count of 0.
  if (bytes && size > 0) bytes_.assign(static_cast<const char*>(bytes), size);
}

size_t CefPostDataElement::GetBytes(size_t size, void* bytes) const {
  if (type_ != PDE_TYPE_BYTES || !bytes) return 0;
  // Asking for 10 bytes of a 4-byte element copies 4 and leaves the rest of the buffer alone.
  const size_t n = std::min(size, bytes_.size());
  if (n > 0) std::memcpy(bytes, bytes_.data(), n);
  return n;
}

bool CefPostData::AddElement(CefRefPtr<CefPostDataElement> element) {
  if (!element) return false;
  elements_.push_back(std::move(element));
  return true;
}

bool CefPostData::RemoveElement(CefRefPtr<CefPostDataElement> element) {
  // Only the first match goes; an element added twice stays in the list once.
  auto it = std::find(elements_.begin(), elements_.end(), element);
  if (it == elements_.end()) return false;
  elements_.erase(it);
  return true;
}

void CefRequest::Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> post_data,
                     const HeaderMap& header_map) {
  url_ = url;
  method_ = method;
  post_data_ = std::move(post_data);
  headers_ = header_map;
}
