/*
 * Serves stream reads from memory or from a given handler. A reader passes its calls straight to
 * one CefReadHandler; for plain data that is a CefByteReadHandler over a private copy of the
 * bytes. The byte handler takes its lock for each call that uses the offset, so single calls may
 * come from several threads, but a Seek followed by a Read is two separate steps.
 */
#include "cef/cef_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Owns the copy that CreateForData reads from.
class DataCopy : public CefBase {
 public:
  DataCopy(const void* data, size_t size) {
    if (data && size > 0) bytes.assign(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

class HandlerStreamReader : public CefStreamReader {
 public:
  explicit HandlerStreamReader(CefRefPtr<CefReadHandler> handler) : handler_(std::move(handler)) {}
  size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return handler_->Seek(offset, whence); }
  int64_t Tell() override { return handler_->Tell(); }
  int Eof() override { return handler_->Eof(); }
  bool MayBlock() override { return handler_->MayBlock(); }

 private:
  CefRefPtr<CefReadHandler> handler_;
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size) {
  CefRefPtr<DataCopy> copy = new DataCopy(data, size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(copy->bytes.data());
  // The handler points into the copy's buffer, so it also gets the copy as its source, which keeps
  // the buffer alive.
  return CreateForHandler(new CefByteReadHandler(bytes, copy->bytes.size(), copy));
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (!handler) return nullptr;
  return new HandlerStreamReader(std::move(handler));
}

// Null bytes count as size 0, whatever size says, so reads return 0 without touching the pointer.
CefByteReadHandler::CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBase> source)
    : bytes_(bytes), size_(bytes ? static_cast<int64_t>(size) : 0), source_(std::move(source)) {}

size_t CefByteReadHandler::Read(void* ptr, size_t size, size_t n) {
  std::lock_guard<std::mutex> hold(lock_);
  // A zero size has to stop here because the item count below divides by it.
  if (!ptr || size == 0) return 0;
  // Whole items only, like fread; dividing first keeps size * n from overflowing.
  const size_t items = std::min(n, static_cast<size_t>(size_ - offset_) / size);
  if (items > 0) std::memcpy(ptr, bytes_ + offset_, items * size);
  // With 10 bytes left, size 4 and n 5, two items are copied and the offset moves by 8; the last 2
  // bytes stay unread.
  offset_ += static_cast<int64_t>(items * size);
  return items;
}

int CefByteReadHandler::Seek(int64_t offset, int whence) {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = offset_; break;
    case SEEK_END: base = size_; break;
    default: return -1;
  }
  // Stays inside [0, size] without overflowing on extreme offsets.
  if (offset < -base || offset > size_ - base) return -1;
  // At offset 4 of 10, SEEK_CUR accepts -4 to 6; a refused seek leaves the offset unchanged.
  offset_ = base + offset;
  return 0;
}

int64_t CefByteReadHandler::Tell() {
  std::lock_guard<std::mutex> hold(lock_);
  return offset_;
}

int CefByteReadHandler::Eof() {
  std::lock_guard<std::mutex> hold(lock_);
  // Unlike feof, this reports the end as soon as the offset reaches it, before a read has come up
  // short.
  return offset_ >= size_ ? 1 : 0;
}
