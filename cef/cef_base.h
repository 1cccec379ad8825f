// Reference counting shared by every object that crosses into the engine.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

// One atomic count per object; interfaces derive virtually so that an object
// implementing several of them still has a single count.
class CefBase {
 public:
  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }

 protected:
  CefBase() = default;
  virtual ~CefBase() = default;
  CefBase(const CefBase&) = delete;
  CefBase& operator=(const CefBase&) = delete;

 private:
  mutable std::atomic<int> ref_count_{0};
};

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& o) : CefRefPtr(o.ptr_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& o) : CefRefPtr(o.get()) {}
  CefRefPtr(CefRefPtr&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }
  CefRefPtr& operator=(CefRefPtr o) noexcept {
    std::swap(ptr_, o.ptr_);
    return *this;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  friend bool operator==(const CefRefPtr& a, const CefRefPtr& b) { return a.ptr_ == b.ptr_; }
  friend bool operator==(const CefRefPtr& a, std::nullptr_t) { return a.ptr_ == nullptr; }
  friend bool operator<(const CefRefPtr& a, const CefRefPtr& b) { return a.ptr_ < b.ptr_; }

 private:
  T* ptr_ = nullptr;
};

// UTF-8 everywhere on this side of the seam.
#include <string>
using CefString = std::string;
