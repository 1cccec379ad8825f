// Typed list values carried by process messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cef/cef_base.h"

// Lists nest at most this deep; deeper entries are cut, so that a page cannot
// exhaust the stack with an array nested a million times.
inline constexpr int kMaxListDepth = 64;
// One conversion of a list (a page's array into a message, a message into its
// encoding and back) produces at most this many entries, nested ones and
// nulls included, and this many bytes of strings. An array that holds itself
// twice would otherwise nest 2^64 entries within the depth limit.
inline constexpr size_t kMaxListEntries = size_t{1} << 20;
inline constexpr size_t kMaxListBytes = size_t{256} << 20;

// What is left of one conversion's allowance.
class ListBudget {
 public:
  ListBudget() = default;
  ListBudget(size_t entries, size_t bytes) : entries_(entries), bytes_(bytes) {}
  // Takes entries and bytes; false, and nothing taken, when too few are left.
  bool Take(size_t entries, size_t bytes) {
    if (entries > entries_ || bytes > bytes_) return false;
    entries_ -= entries;
    bytes_ -= bytes;
    return true;
  }

 private:
  size_t entries_ = kMaxListEntries;
  size_t bytes_ = kMaxListBytes;
};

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
  // The same without a copy; valid while the entry stays as it is.
  std::string_view GetStringView(size_t index) const;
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
  bool SetString(size_t index, CefString v) {
    At(index) = {VTYPE_STRING, false, 0, 0, std::move(v), nullptr};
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

  // The origin of the frame a page message concerns. Arriving from a page:
  // the origin of the frame that sent it. Going to a page: the origin whose
  // page callbacks may receive it; empty means the main frame's only. A
  // message sent while one from a page is being handled (a reply) goes to
  // that message's origin unless set here.
  CefString GetFrameOrigin() const { return frame_origin_; }
  void SetFrameOrigin(CefString origin) { frame_origin_ = std::move(origin); }

 private:
  explicit CefProcessMessage(CefString name) : name_(std::move(name)), args_(CefListValue::Create()) {}
  CefString name_;
  CefRefPtr<CefListValue> args_;
  CefString frame_origin_;
};
