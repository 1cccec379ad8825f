// Page values and contexts without an engine, for unit tests.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_cookie.h"
#include "cef/cef_v8.h"

namespace fake {

class FakeV8Value : public CefV8Value {
 public:
  enum Kind { kUndefined, kNull, kBool, kInt, kDouble, kString, kArray, kFunction, kObject, kUInt, kDate };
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
  bool IsDouble() override { return kind_ == kInt || kind_ == kDouble || kind_ == kUInt; }
  bool IsString() override { return kind_ == kString; }
  bool IsArray() override { return kind_ == kArray; }
  bool IsFunction() override { return kind_ == kFunction; }
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
  bool GetBoolValue() override { return b; }
  int32_t GetIntValue() override { return i; }
  double GetDoubleValue() override { return kind_ == kInt ? i : kind_ == kUInt ? u : d; }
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
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override;

  // Object properties; keys declared for the accessor go through it.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override;
  bool SetValue(const CefString& key, cef_v8_accesscontrol_t, cef_v8_propertyattribute_t) override;
  std::map<std::string, CefRefPtr<CefV8Value>> properties;
  std::map<std::string, cef_v8_propertyattribute_t> attributes;
  CefRefPtr<CefV8Accessor> accessor;
  std::set<std::string> accessor_keys;

  Kind kind() const { return kind_; }
  bool b = false;
  int32_t i = 0;
  uint32_t u = 0;
  double d = 0;  // doubles; milliseconds since 1970 for dates
  std::string s;  // strings; the name of functions made by CreateFunction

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
// The list as an array, entry by entry.
CefRefPtr<CefV8Value> ArrayFromList(CefRefPtr<CefListValue> list, int depth);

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
  CefRefPtr<CefV8Value> GetGlobal() override { return global; }
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  // Records the code; its value is undefined.
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  int enters = 0, exits = 0;
  CefRefPtr<FakeV8Value> global = new FakeV8Value(FakeV8Value::kObject);
  std::vector<std::string> evaluated;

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
