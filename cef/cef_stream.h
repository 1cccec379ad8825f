// Readable byte streams: what resource handlers hand out as response bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "cef/cef_base.h"

// The source behind a stream reader. Read, Seek and Tell follow fread,
// fseek and ftell; Eof is non-zero at the end.
class CefReadHandler : public virtual CefBase {
 public:
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  // True when reading may block (a file or a network source).
  virtual bool MayBlock() = 0;
};

class CefStreamReader : public virtual CefBase {
 public:
  // A reader over a copy of the bytes; the caller's buffer may go away.
  static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);
  static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

// Reads bytes that someone else owns, without copying them. source, when
// given, is held so that the bytes outlive the handler's use of them.
class CefByteReadHandler : public CefReadHandler {
 public:
  CefByteReadHandler(const unsigned char* bytes, size_t size, CefRefPtr<CefBase> source);

  size_t Read(void* ptr, size_t size, size_t n) override;
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Eof() override;
  bool MayBlock() override { return false; }

 private:
  const unsigned char* const bytes_;
  const int64_t size_;
  int64_t offset_ = 0;
  CefRefPtr<CefBase> source_;
  std::mutex lock_;
};
