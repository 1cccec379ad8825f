// Page values, contexts and native functions on JavaScriptCore.
#include <cmath>
#include <vector>

#include "engine/webkit/extension/js_strings.h"
#include "engine/webkit/extension/known_windows.h"
#include "engine/webkit/extension/renderer_objects.h"
#include "engine/webkit/extension/v8_jsc_objects.h"

namespace quorvel::renderer {
namespace {

// Entered contexts and contexts of running native calls, innermost last.
std::vector<CefRefPtr<ScriptContext>>& Stack() {
  static std::vector<CefRefPtr<ScriptContext>> stack;
  return stack;
}

// A page value that owns one reference to its JSCValue and asks JavaScriptCore anew on each call.
class ScriptValue final : public ScriptValueBase {
 public:
  explicit ScriptValue(JSCValue* value) : value_(JSC_VALUE(g_object_ref(value))) {}
  ~ScriptValue() override { g_object_unref(value_); }

  bool IsBool() override { return jsc_value_is_boolean(value_); }
  // True for numbers an int32_t holds without loss: 3.0 passes, while 2.5, 2147483648 and NaN do
  // not. Negative zero is refused as well, because the conversion would drop its sign.
  bool IsInt() override {
    if (!jsc_value_is_number(value_)) return false;
    double d = jsc_value_to_double(value_);
    return d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d) && !(d == 0 && std::signbit(d));
  }
  // True for whole numbers too, so a caller that tells the two apart has to ask IsInt first.
  bool IsDouble() override { return jsc_value_is_number(value_); }
  bool IsString() override { return jsc_value_is_string(value_); }
  bool IsArray() override { return jsc_value_is_array(value_); }
  bool IsFunction() override { return jsc_value_is_function(value_); }
  // Wrappers are unique per script value within a context.
  bool IsSame(CefRefPtr<CefV8Value> that) override { return UnwrapValue(that) == value_; }
  bool GetBoolValue() override { return jsc_value_to_boolean(value_); }
  int32_t GetIntValue() override { return jsc_value_to_int32(value_); }
  double GetDoubleValue() override { return jsc_value_to_double(value_); }
  CefString GetStringValue() override { return WholeString(value_); }
  // Reads length from any object, not just arrays. A fraction is cut, so 2.7 gives 2; a missing,
  // negative or NaN length gives 0, and so does one above INT32_MAX.
  int GetArrayLength() override {
    if (!jsc_value_is_object(value_)) return 0;
    g_autoptr(JSCValue) length = jsc_value_object_get_property(value_, "length");
    double n = length ? jsc_value_to_double(length) : 0;
    return n > 0 && n <= INT32_MAX ? static_cast<int>(n) : 0;
  }
  // An index that holds nothing gives a wrapped undefined; a negative index or a value that is no
  // object gives null.
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (index < 0 || !jsc_value_is_object(value_)) return nullptr;
    g_autoptr(JSCValue) v = jsc_value_object_get_property_at_index(value_, static_cast<guint>(index));
    return v ? WrapValue(v) : nullptr;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    JSCValue* v = UnwrapValue(value);
    if (index < 0 || !v || !jsc_value_is_object(value_)) return false;
    jsc_value_object_set_property_at_index(value_, static_cast<guint>(index), v);
    return true;
  }
  // The receiver argument is ignored. Null means that the value is no function or that the call
  // threw; a function that returns nothing gives a wrapped undefined.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value>, const CefV8ValueList& arguments) override {
    if (!jsc_value_is_function(value_)) return nullptr;
    JSCContext* ctx = jsc_value_get_context(value_);
    std::vector<JSCValue*> args;
    for (const auto& a : arguments) args.push_back(UnwrapValue(a));
    for (JSCValue*& a : args)
      if (!a) a = jsc_value_new_undefined(ctx);
    // An exception left from earlier would otherwise be taken for one of this call in the test
    // below.
    jsc_context_clear_exception(ctx);
    g_autoptr(JSCValue) result = jsc_value_function_callv(value_, static_cast<guint>(args.size()), args.data());
    if (jsc_context_get_exception(ctx)) {
      // The page's exception is its own business; the caller only learns it threw.
      jsc_context_clear_exception(ctx);
      return nullptr;
    }
    return result ? WrapValue(result) : nullptr;
  }
  JSCValue* value() const override { return value_; }

 private:
  JSCValue* value_;
};

}  // namespace

// Also null when the innermost context was released while still entered, since Invalidate clears
// its js().
JSCContext* CurrentJs() { return Stack().empty() ? nullptr : Stack().back()->js(); }

CefRefPtr<CefV8Value> WrapValue(JSCValue* value) { return value ? new ScriptValue(value) : nullptr; }

// The result is borrowed and lasts as long as the wrapper does. A null value, or one that is not a
// ScriptValue, gives null.
JSCValue* UnwrapValue(const CefRefPtr<CefV8Value>& value) {
  auto* v = dynamic_cast<ScriptValue*>(value.get());
  return v ? v->value() : nullptr;
}

ScriptContext::ScriptContext(guint64 page_id, WebKitFrame* frame, JSCContext* context)
    : page_id_(page_id), frame_(frame), js_(JSC_CONTEXT(g_object_ref(context))) {
  // Has to come first: the origin below is read with WholeString, which uses the function stored
  // here.
  PrepareStrings(js_);
  // No page script has run in this global yet, so this is the document's own.
  g_autoptr(JSCValue) origin = jsc_context_evaluate(js_, "self.origin", -1);
  jsc_context_clear_exception(js_);
  origin_ = origin && jsc_value_is_string(origin) ? WholeString(origin) : "null";
  // Opaque origins (sandboxed frames, data: addresses) are each their own.
  static unsigned serial = 0;
  // Two sandboxed frames become null#1 and null#2, so comparing origins as text never takes one
  // for the other. An origin that could not be read is numbered the same way.
  if (origin_ == "null") origin_ = "null#" + std::to_string(++serial);
}

ScriptContext::~ScriptContext() { Invalidate(); }

// May be called again, as the destructor does after a release; the second call stops at the null
// js_. The string function goes first because it holds a reference to the context.
void ScriptContext::Invalidate() {
  valid_ = false;
  if (!js_) return;
  ForgetStrings(js_);
  g_clear_object(&js_);
}

// Each successful call adds an entry, even for a context already on the stack, and so needs its
// own Exit. The entry also keeps the context alive.
bool ScriptContext::Enter() {
  if (!valid_) return false;
  Stack().push_back(this);
  SetCurrentPage(page_id_);
  return true;
}

// Removes this context's innermost entry, wherever it stands, and makes the page of the new top
// current. It does not ask for validity, so a context released while entered can still leave.
bool ScriptContext::Exit() {
  for (auto it = Stack().rbegin(); it != Stack().rend(); ++it) {
    if (it->get() == this) {
      // A reverse iterator's base() lies one past its element, hence the step. In a stack of A, B,
      // A, leaving B finds index 1: base() is 2, and after next it is 1.
      Stack().erase(std::next(it).base());
      SetCurrentPage(Stack().empty() ? 0 : Stack().back()->page_id());
      return true;
    }
  }
  return false;
}

CallScope::CallScope(CefRefPtr<ScriptContext> context) : context_(context), entered_(context->Enter()) {}
CallScope::~CallScope() {
  if (entered_) context_->Exit();
}

// ---- extensions ----

namespace {

struct RegisteredExtension {
  std::string code;
  CefRefPtr<CefV8Handler> handler;
};

std::vector<RegisteredExtension>& Extensions() {
  static std::vector<RegisteredExtension> extensions;
  return extensions;
}

// Belongs to one native function and is deleted with it. It keeps the context object after
// release, so a late call finds it invalid instead of dangling.
struct NativeData {
  CefRefPtr<CefV8Handler> handler;
  CefRefPtr<ScriptContext> context;
};

// (function name, arguments...) from the extension's script.
JSCValue* NativeCall(GPtrArray* args, gpointer data) {
  auto* native = static_cast<NativeData*>(data);
  // The caller's: the function's own context may be released already.
  JSCContext* ctx = jsc_context_get_current();
  if (args->len == 0 || !jsc_value_is_string(JSC_VALUE(args->pdata[0]))) return jsc_value_new_undefined(ctx);
  // Our own script names the function: a plain conversion is enough, and a
  // name cut short at a lone surrogate matches no function either.
  g_autofree char* text = jsc_value_to_string(JSC_VALUE(args->pdata[0]));
  const std::string name = text ? text : "";
  CefV8ValueList arguments;
  for (guint i = 1; i < args->len; ++i) {
    // A declared parameter the page left out arrives as undefined.
    arguments.push_back(WrapValue(JSC_VALUE(args->pdata[i])));
  }
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  {
    // Entered so that the handler can create values, which need a current context. The scope
    // closes before the result or exception goes back to the caller.
    CallScope scope(native->context);
    // A function kept from a document that is gone (a frame navigated since).
    if (!scope.entered()) exception = "The page of this function is gone";
    else native->handler->Execute(name, nullptr, arguments, retval, exception);
  }
  // An exception wins over a return value that the handler may also have set.
  if (!exception.empty()) {
    jsc_context_throw(ctx, exception.c_str());
    return jsc_value_new_undefined(ctx);
  }
  JSCValue* result = UnwrapValue(retval);
  // retval lets go of its value on return, so the caller is given a reference of its own.
  return result ? JSC_VALUE(g_object_ref(result)) : jsc_value_new_undefined(ctx);
}

}  // namespace

void InstallExtensions(CefRefPtr<ScriptContext> context) {
  JSCContext* ctx = context->js();
  for (const RegisteredExtension& e : Extensions()) {
    g_autoptr(JSCValue) install = jsc_context_evaluate(ctx, e.code.c_str(), static_cast<gssize>(e.code.size()));
    // An extension whose code fails or yields no function is skipped, and the rest are still
    // installed.
    if (!install || !jsc_value_is_function(install)) {
      jsc_context_clear_exception(ctx);
      continue;
    }
    auto* data = new NativeData{e.handler, context};
    g_autoptr(JSCValue) native = jsc_value_new_function_variadic(
        ctx, nullptr, G_CALLBACK(NativeCall), data, [](gpointer d) { delete static_cast<NativeData*>(d); },
        JSC_TYPE_VALUE);
    g_autoptr(JSCValue) result = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
    jsc_context_clear_exception(ctx);
  }
}

}  // namespace quorvel::renderer

using quorvel::renderer::CurrentJs;
using quorvel::renderer::Stack;
using quorvel::renderer::WrapValue;

namespace {

// Runs make in the current context and wraps the result; with no context entered the factories
// return null. WrapValue takes its own reference, and the one make returned is released here.
template <typename Make>
CefRefPtr<CefV8Value> Make_(Make make) {
  JSCContext* ctx = CurrentJs();
  if (!ctx) return nullptr;
  g_autoptr(JSCValue) v = make(ctx);
  return WrapValue(v);
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return Make_([](JSCContext* c) { return jsc_value_new_null(c); }); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool b) {
  return Make_([b](JSCContext* c) { return jsc_value_new_boolean(c, b); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t i) {
  return Make_([i](JSCContext* c) { return jsc_value_new_number(c, i); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double d) {
  return Make_([d](JSCContext* c) { return jsc_value_new_number(c, d); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& s) {
  return Make_([&s](JSCContext* c) { return quorvel::renderer::NewWholeString(c, s); });
}
// Sets only the length: CreateArray(3) has length 3 and no elements, and a negative length counts
// as 0.
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return Make_([length](JSCContext* c) {
    JSCValue* array = jsc_value_new_array(c, G_TYPE_NONE);
    g_autoptr(JSCValue) n = jsc_value_new_number(c, length > 0 ? length : 0);
    jsc_value_object_set_property(array, "length", n);
    return array;
  });
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return Stack().empty() ? nullptr : CefRefPtr<CefV8Context>(Stack().back());
}

// Only stores the code, which has to evaluate to a function taking the native one. Contexts
// created later get it through InstallExtensions; those that exist already do not.
bool CefRegisterExtension(const CefString&, const CefString& code, CefRefPtr<CefV8Handler> handler) {
  quorvel::renderer::Extensions().push_back({code, handler});
  return true;
}

// Cookies are kept by the browser process.
#include "cef/cef_cookie.h"
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager() { return nullptr; }
