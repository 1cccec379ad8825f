// Page values and contexts without an engine, for unit tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_cookie.h"
#include "cef/cef_v8.h"

namespace fake {

class FakeV8Value : public CefV8Value {
 public:
  enum Kind { kUndefined, kNull, kBool, kInt, kDouble, kString, kArray, kFunction, kObject };
  using Body = std::function<CefRefPtr<CefV8Value>(const CefV8ValueList&, bool* threw)>;

  explicit FakeV8Value(Kind kind) : kind_(kind) {}
  static CefRefPtr<FakeV8Value> Function(Body body) {
    CefRefPtr<FakeV8Value> f = new FakeV8Value(kFunction);
    f->body_ = std::move(body);
    return f;
  }
  static CefRefPtr<FakeV8Value> Array(std::vector<CefRefPtr<CefV8Value>> elements) {
    CefRefPtr<FakeV8Value> a = new FakeV8Value(kArray);
    a->elements_ = std::move(elements);
    return a;
  }
  // An array of this length holding only the given entries, as a page's
  // `a = []; a.length = n; a[i] = v` does.
  static CefRefPtr<FakeV8Value> SparseArray(int length, std::map<int, CefRefPtr<CefV8Value>> entries) {
    CefRefPtr<FakeV8Value> a = new FakeV8Value(kArray);
    a->sparse_length_ = length;
    a->sparse_ = std::move(entries);
    return a;
  }
  int reads = 0;  // of entries, by GetValue

  bool IsBool() override { return kind_ == kBool; }
  bool IsInt() override { return kind_ == kInt; }
  // As in the engine: every number is a double, whole ones are ints too.
  bool IsDouble() override { return kind_ == kInt || kind_ == kDouble; }
  bool IsString() override { return kind_ == kString; }
  bool IsArray() override { return kind_ == kArray; }
  bool IsFunction() override { return kind_ == kFunction; }
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
  bool GetBoolValue() override { return b; }
  int32_t GetIntValue() override { return i; }
  double GetDoubleValue() override { return kind_ == kInt ? i : d; }
  CefString GetStringValue() override { return s; }
  int GetArrayLength() override { return sparse_length_ >= 0 ? sparse_length_ : static_cast<int>(elements_.size()); }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    ++reads;
    if (sparse_length_ >= 0) return sparse_.count(index) ? sparse_[index] : nullptr;
    return index >= 0 && index < GetArrayLength() ? elements_[index] : nullptr;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (index < 0) return false;
    if (index >= GetArrayLength()) elements_.resize(index + 1);
    elements_[index] = value;
    return true;
  }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value>, const CefV8ValueList& arguments) override {
    bool threw = false;
    CefRefPtr<CefV8Value> result = body_ ? body_(arguments, &threw) : nullptr;
    return threw ? nullptr : result;
  }

  Kind kind() const { return kind_; }
  bool b = false;
  int32_t i = 0;
  double d = 0;
  std::string s;

 private:
  Kind kind_;
  std::vector<CefRefPtr<CefV8Value>> elements_;
  int sparse_length_ = -1;
  std::map<int, CefRefPtr<CefV8Value>> sparse_;
  Body body_;
};

// Shorthands for building page values in tests.
CefRefPtr<FakeV8Value> Str(const std::string& s);
CefRefPtr<FakeV8Value> Int(int32_t i);
CefRefPtr<FakeV8Value> Dbl(double d);
CefRefPtr<FakeV8Value> Bool(bool b);
CefRefPtr<FakeV8Value> Null();
CefRefPtr<FakeV8Value> Undefined();
CefRefPtr<FakeV8Value> Object();

// A context of the browser's main frame unless another frame is given.
class FakeV8Context : public CefV8Context {
 public:
  explicit FakeV8Context(CefRefPtr<CefBrowser> browser, std::string origin = "http://host",
                         CefRefPtr<CefFrame> frame = nullptr)
      : browser_(browser), frame_(frame ? frame : browser ? browser->GetMainFrame() : nullptr),
        origin_(std::move(origin)) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefString GetOrigin() override { return origin_; }
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  int enters = 0, exits = 0;

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  std::string origin_;
};

// The context the code under test sees as current; the test sets it.
struct V8State {
  CefRefPtr<CefV8Context> current;
  std::vector<CefRefPtr<CefV8Context>> entered;
  struct Extension {
    std::string name, code;
    CefRefPtr<CefV8Handler> handler;
  };
  std::vector<Extension> extensions;
  std::string cookie_path;
  std::vector<std::string> cookie_schemes;
  std::vector<std::string> opened_uris;
  bool open_result = true;

  static V8State& Get();
  void Reset() { *this = V8State(); }
};

}  // namespace fake
