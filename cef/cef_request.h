// Requests as the engine hands them to the program: address, method,
// headers and body. Plain data, filled by the engine or by tests.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "cef/cef_base.h"

enum cef_postdataelement_type_t {
  PDE_TYPE_EMPTY = 0,
  PDE_TYPE_BYTES,
  PDE_TYPE_FILE,
};

// One part of a request body: bytes, a file to upload, or nothing.
class CefPostDataElement : public virtual CefBase {
 public:
  static CefRefPtr<CefPostDataElement> Create() { return new CefPostDataElement(); }

  void SetToEmpty();
  void SetToFile(const CefString& file_name);
  void SetToBytes(size_t size, const void* bytes);

  cef_postdataelement_type_t GetType() const { return type_; }
  CefString GetFile() const { return type_ == PDE_TYPE_FILE ? file_ : CefString(); }
  size_t GetBytesCount() const { return type_ == PDE_TYPE_BYTES ? bytes_.size() : 0; }
  // Copies at most size bytes into bytes; returns how many were copied.
  size_t GetBytes(size_t size, void* bytes) const;

 private:
  CefPostDataElement() = default;
  cef_postdataelement_type_t type_ = PDE_TYPE_EMPTY;
  CefString file_;
  std::string bytes_;
};

class CefPostData : public virtual CefBase {
 public:
  using ElementVector = std::vector<CefRefPtr<CefPostDataElement>>;

  static CefRefPtr<CefPostData> Create() { return new CefPostData(); }

  size_t GetElementCount() const { return elements_.size(); }
  void GetElements(ElementVector& elements) const { elements = elements_; }
  bool AddElement(CefRefPtr<CefPostDataElement> element);
  bool RemoveElement(CefRefPtr<CefPostDataElement> element);
  void RemoveElements() { elements_.clear(); }

 private:
  CefPostData() = default;
  ElementVector elements_;
};

class CefRequest : public virtual CefBase {
 public:
  // Ordered by name (byte-wise, case-sensitive); values of one name keep the
  // order in which they were added.
  using HeaderMap = std::multimap<CefString, CefString>;

  // A GET request without address, headers or body.
  static CefRefPtr<CefRequest> Create() { return new CefRequest(); }

  CefString GetURL() const { return url_; }
  void SetURL(const CefString& url) { url_ = url; }
  CefString GetMethod() const { return method_; }
  void SetMethod(const CefString& method) { method_ = method; }
  // Null when the request has no body.
  CefRefPtr<CefPostData> GetPostData() const { return post_data_; }
  void SetPostData(CefRefPtr<CefPostData> post_data) { post_data_ = std::move(post_data); }
  void GetHeaderMap(HeaderMap& header_map) const { header_map = headers_; }
  void SetHeaderMap(const HeaderMap& header_map) { headers_ = header_map; }
  void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> post_data,
           const HeaderMap& header_map);

 private:
  CefRequest() = default;
  CefString url_;
  CefString method_ = "GET";
  CefRefPtr<CefPostData> post_data_;
  HeaderMap headers_;
};
