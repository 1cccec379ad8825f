// Typed list values carried by process messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cef/cef_base.h"

// Lists nest at most this deep; deeper entries are cut, so that a page cannot
// exhaust the stack with an array nested a million times.
inline constexpr int kMaxListDepth = 64;

enum CefValueType {
  VTYPE_INVALID = 0,
  VTYPE_NULL = 1,
  VTYPE_BOOL = 2,
  VTYPE_INT = 3,
  VTYPE_DOUBLE = 4,
  VTYPE_STRING = 5,
  VTYPE_LIST = 8,
};

class CefListValue : public virtual CefBase {
 public:
  static CefRefPtr<CefListValue> Create() { return new CefListValue(); }

  size_t GetSize() const { return entries_.size(); }
  bool SetSize(size_t size) {
    entries_.resize(size);
    return true;
  }
  bool Clear() {
    entries_.clear();
    return true;
  }
  CefValueType GetType(size_t index) const;
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;

  bool SetNull(size_t index) { return Set(index, VTYPE_NULL); }
  bool SetBool(size_t index, bool v) {
    At(index) = {VTYPE_BOOL, v, 0, 0, {}, nullptr};
    return true;
  }
  bool SetInt(size_t index, int v) {
    At(index) = {VTYPE_INT, false, v, 0, {}, nullptr};
    return true;
  }
  bool SetDouble(size_t index, double v) {
    At(index) = {VTYPE_DOUBLE, false, 0, v, {}, nullptr};
    return true;
  }
  bool SetString(size_t index, const CefString& v) {
    At(index) = {VTYPE_STRING, false, 0, 0, v, nullptr};
    return true;
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> v) {
    if (!v) return SetNull(index);
    At(index) = {VTYPE_LIST, false, 0, 0, {}, std::move(v)};
    return true;
  }

  bool IsEqual(const CefListValue& other) const;

 private:
  struct Entry {
    CefValueType type = VTYPE_NULL;
    bool b = false;
    int32_t i = 0;
    double d = 0;
    std::string s;
    CefRefPtr<CefListValue> list;
  };
  Entry& At(size_t index) {
    if (index >= entries_.size()) entries_.resize(index + 1);
    entries_[index] = Entry();
    return entries_[index];
  }
  bool Set(size_t index, CefValueType type) {
    At(index).type = type;
    return true;
  }
  std::vector<Entry> entries_;
};

enum CefProcessId {
  PID_BROWSER = 0,
  PID_RENDERER = 1,
};

class CefProcessMessage : public virtual CefBase {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name) {
    return new CefProcessMessage(name);
  }
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return args_; }

 private:
  explicit CefProcessMessage(CefString name) : name_(std::move(name)), args_(CefListValue::Create()) {}
  CefString name_;
  CefRefPtr<CefListValue> args_;
};
