/*
 * Models script values, contexts and the engine's global calls as plain objects, so that handlers
 * can run without an engine. The CefV8Value factories build FakeV8Value objects, whose named
 * properties live in a map or, for keys declared to it, behind an accessor. Entering a context
 * pushes it on a stack in V8State and leaving pops it, which decides what GetCurrentContext
 * returns. V8State also gathers extensions, cookie settings and opened URIs for tests to inspect;
 * it is shared by the whole process and keeps them until its Reset.
 */
#include "tests/fakes/fake_v8.h"

#include "platform/shell.h"

namespace fake {

V8State& V8State::Get() {
  static V8State state;
  return state;
}

CefRefPtr<FakeV8Value> Str(const std::string& s) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kString);
  v->s = s;
  return v;
}
CefRefPtr<FakeV8Value> Int(int32_t i) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kInt);
  v->i = i;
  return v;
}
CefRefPtr<FakeV8Value> Dbl(double d) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kDouble);
  v->d = d;
  return v;
}
CefRefPtr<FakeV8Value> Bool(bool b) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kBool);
  v->b = b;
  return v;
}
CefRefPtr<FakeV8Value> Null() { return new FakeV8Value(FakeV8Value::kNull); }
CefRefPtr<FakeV8Value> Undefined() { return new FakeV8Value(FakeV8Value::kUndefined); }
CefRefPtr<FakeV8Value> Object() { return new FakeV8Value(FakeV8Value::kObject); }

// Callers start at depth 0 and each nested list adds one. A list found at kMaxListDepth becomes
// null, which bounds the recursion. Types without a case also become null rather than being
// skipped, so the entries keep their indexes.
CefRefPtr<CefV8Value> ArrayFromList(CefRefPtr<CefListValue> list, int depth) {
  if (!list) return nullptr;
  std::vector<CefRefPtr<CefV8Value>> entries;
  for (size_t i = 0; i < list->GetSize(); ++i) {
    switch (list->GetType(i)) {
      case VTYPE_BOOL: entries.push_back(Bool(list->GetBool(i))); break;
      case VTYPE_INT: entries.push_back(Int(list->GetInt(i))); break;
      case VTYPE_DOUBLE: entries.push_back(Dbl(list->GetDouble(i))); break;
      case VTYPE_STRING: entries.push_back(Str(list->GetString(i))); break;
      case VTYPE_LIST:
        if (depth < kMaxListDepth) {
          entries.push_back(ArrayFromList(list->GetList(i), depth + 1));
          break;
        }
        [[fallthrough]];
      default: entries.push_back(Null()); break;
    }
  }
  return FakeV8Value::Array(entries);
}

CefRefPtr<CefV8Value> FakeV8Value::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                              CefRefPtr<CefV8Value> object,
                                                              const CefV8ValueList& arguments) {
  // The context is current just while the function runs, so GetCurrentContext inside the body
  // returns it. Without a context the function is not called.
  if (!context || !context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
  context->Exit();
  return result;
}

CefRefPtr<CefV8Value> FakeV8Value::GetValue(const CefString& key) {
  // Declared keys go to the accessor even if a stored property has the same name. A refusal or an
  // exception gives null, while a getter that sets no value gives undefined, as a missing property
  // does.
  if (accessor && accessor_keys.count(key)) {
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    if (!accessor->Get(key, this, retval, exception) || !exception.empty()) return nullptr;
    return retval ? retval : CefRefPtr<CefV8Value>(Undefined());
  }
  auto it = properties.find(key);
  return it == properties.end() ? CefRefPtr<CefV8Value>(Undefined()) : it->second;
}

bool FakeV8Value::SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) {
  if (!value || (kind_ != kObject && kind_ != kFunction && kind_ != kArray)) return false;
  // Only a write without attributes reaches the accessor; one with attributes is stored in the map
  // below.
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE && accessor && accessor_keys.count(key)) {
    CefString exception;
    return accessor->Set(key, this, value, exception) && exception.empty();
  }
  // A read-only property keeps its value against plain assignments.
  auto old = attributes.find(key);
  // The write reports success although nothing changes, like an assignment in non-strict script. A
  // write that carries attributes passes this test and can replace a read-only value.
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE && old != attributes.end() &&
      (old->second & V8_PROPERTY_ATTRIBUTE_READONLY))
    return true;
  properties[key] = value;
  attributes[key] = attribute;
  return true;
}

// Declares the key as handled by the accessor, and stores no value. It fails if the object was
// created without one.
bool FakeV8Value::SetValue(const CefString& key, cef_v8_accesscontrol_t, cef_v8_propertyattribute_t) {
  if (!accessor) return false;
  accessor_keys.insert(key);
  return true;
}

// The code is recorded but not run, so a test wanting effects from it has to produce them itself.
bool FakeV8Context::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  evaluated.push_back(code);
  retval = Undefined();
  exception.clear();
  return true;
}

bool FakeV8Context::Enter() {
  ++enters;
  V8State::Get().entered.push_back(this);
  return true;
}

// Pops whichever context was entered last, without comparing it to this one, so Enter and Exit
// must nest properly.
bool FakeV8Context::Exit() {
  ++exits;
  auto& entered = V8State::Get().entered;
  if (!entered.empty()) entered.pop_back();
  return true;
}

namespace {

// Holds no state of its own: GetGlobalManager makes a new one per call, and all of them write to
// V8State.
class FakeCookieManager : public CefCookieManager {
 public:
  bool SetStoragePath(const CefString& path, bool) override {
    V8State::Get().cookie_path = path;
    return true;
  }
  void SetSupportedSchemes(const std::vector<CefString>& schemes) override {
    V8State::Get().cookie_schemes = schemes;
  }
};

}  // namespace
}  // namespace fake

using fake::FakeV8Value;
using fake::V8State;

CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return fake::Null(); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) { return fake::Bool(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) { return fake::Int(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) { return fake::Dbl(value); }
// Kept apart from kInt because values such as 3000000000 exceed int32_t; GetDoubleValue reads u
// for this kind.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kUInt);
  v->u = value;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateDate(const CefTime& date) {
  CefRefPtr<FakeV8Value> v = new FakeV8Value(FakeV8Value::kDate);
  v->d = date.GetJsTime();
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  CefRefPtr<FakeV8Value> v = fake::Object();
  v->accessor = accessor;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  if (!handler) return nullptr;
  // The lambda holds a reference to the handler, keeping it alive as long as the function value.
  // An unhandled call returns null without being marked as thrown; a handled one with an exception
  // text is marked, and ExecuteFunction then returns null too.
  CefRefPtr<FakeV8Value> f = FakeV8Value::Function([name, handler](const CefV8ValueList& arguments, bool* threw) {
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = handler->Execute(name, nullptr, arguments, retval, exception);
    *threw = handled && !exception.empty();
    return handled ? retval : nullptr;
  });
  f->s = name;
  return f;
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) { return fake::Str(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  // The slots start as null pointers, not undefined values, until SetValue fills them. A negative
  // length gives an empty array.
  return FakeV8Value::Array(std::vector<CefRefPtr<CefV8Value>>(length > 0 ? length : 0));
}
CefRefPtr<CefV8Value> CefV8Value::CreateArrayFromList(CefRefPtr<CefListValue> list) {
  return fake::ArrayFromList(list, 0);
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  auto& s = V8State::Get();
  // The innermost entered context wins; the one set by the test counts only while none is entered.
  return s.entered.empty() ? s.current : s.entered.back();
}

// Registration runs none of the script; tests take the handler from the list and call it directly.
bool CefRegisterExtension(const CefString& name, const CefString& code, CefRefPtr<CefV8Handler> handler) {
  V8State::Get().extensions.push_back({name, code, handler});
  return true;
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() { return new fake::FakeCookieManager(); }

namespace platform {
bool OpenWithDefaultApplication(const std::string& uri) {
  // Recorded before the result is chosen, so an attempt shows up even when the test makes it fail.
  V8State::Get().opened_uris.push_back(uri);
  return V8State::Get().open_result;
}
}  // namespace platform
