// Objects, accessors, functions with native handlers, dates and evaluation
// on JavaScriptCore.
#include "engine/webkit/extension/v8_jsc_objects.h"

#include <string>
#include <vector>

#include "engine/webkit/extension/renderer_objects.h"

namespace quorvel::renderer {
namespace {

// A thrown exception is the page's; the caller learns only that it failed.
bool ClearedException(JSCContext* js) {
  // Callers check right after the script operation, since page code may have run and thrown inside
  // it, and an exception left pending would be taken for the next operation's.
  if (!jsc_context_get_exception(js)) return false;
  jsc_context_clear_exception(js);
  return true;
}

// Runs fn with the script context of js entered, when it is one of the
// renderer's, so that native code sees it as current.
template <typename Fn>
void InContextOf(JSCContext* js, Fn fn) {
  // The entered context is used again when it wraps the same js; otherwise, also when nothing is
  // entered, ContextForJs looks one up.
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  auto* entered = dynamic_cast<ScriptContext*>(current.get());
  CefRefPtr<ScriptContext> context = entered && entered->js() == js ? entered : ContextForJs(js);
  // Exit must run only after an Enter that succeeded, or the two would get out of balance. fn runs
  // either way, even when no context was found.
  bool in = context && context->Enter();
  fn();
  if (in) context->Exit();
}

// An empty string stands for "no exception", so a handler cannot throw an error whose message is
// empty.
void ThrowOrIgnore(JSCContext* js, const CefString& exception) {
  if (!exception.empty()) jsc_context_throw(js, exception.c_str());
}

// ---- functions with native handlers ----

struct FunctionData {
  // Handed to Execute on each call, so that one handler can tell several functions apart.
  std::string name;
  // This reference keeps the handler alive until the destroy callback given in CreateFunction
  // deletes the struct.
  CefRefPtr<CefV8Handler> handler;
};

// Entered from script for functions made by CreateFunction. The handler fills retval and exception
// by reference: unhandled gives undefined, handled with an exception text throws, and otherwise
// retval is the result. JavaScriptCore takes over the returned reference.
JSCValue* CallHandler(GPtrArray* args, gpointer data) {
  auto* function = static_cast<FunctionData*>(data);
  JSCContext* js = jsc_context_get_current();
  CefV8ValueList arguments;
  arguments.reserve(args->len);
  for (guint i = 0; i < args->len; ++i) arguments.push_back(WrapValue(JSC_VALUE(args->pdata[i])));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = false;
  // No this-object: JavaScriptCore's native functions are not handed one.
  InContextOf(js, [&] { handled = function->handler->Execute(function->name, nullptr, arguments, retval, exception); });
  if (handled && !exception.empty()) {
    // The throw comes after InContextOf has left the context again. The undefined returned with it
    // only satisfies the signature, as script sees the exception.
    jsc_context_throw(js, exception.c_str());
    return jsc_value_new_undefined(js);
  }
  // UnwrapValue's pointer is only borrowed from the wrapper, hence the extra reference for the
  // caller. A null one becomes undefined.
  JSCValue* result = handled ? UnwrapValue(retval) : nullptr;
  return result ? JSC_VALUE(g_object_ref(result)) : jsc_value_new_undefined(js);
}

// ---- accessors ----

struct AccessorData {
  // One per defined property, deleted with it. It has its own reference to the accessor, so a
  // later SetAccessor on the wrapper does not change properties already defined.
  std::string name;
  CefRefPtr<CefV8Accessor> accessor;
};

// Runs when script reads a property defined through the accessor form of SetValue; a read that the
// accessor does not handle gives undefined.
JSCValue* AccessorGet(gpointer data) {
  auto* a = static_cast<AccessorData*>(data);
  JSCContext* js = jsc_context_get_current();
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = false;
  InContextOf(js, [&] { handled = a->accessor->Get(a->name, nullptr, retval, exception); });
  if (handled) ThrowOrIgnore(js, exception);
  // An exception wins over a value: if the accessor set both, retval is dropped.
  JSCValue* result = handled && exception.empty() ? UnwrapValue(retval) : nullptr;
  return result ? JSC_VALUE(g_object_ref(result)) : jsc_value_new_undefined(js);
}

// Runs on assignment from script, and is not installed for read-only properties. When the accessor
// returns false the assignment is dropped silently, even if it filled in an exception.
void AccessorSet(JSCValue* value, gpointer data) {
  auto* a = static_cast<AccessorData*>(data);
  JSCContext* js = jsc_context_get_current();
  CefString exception;
  bool handled = false;
  InContextOf(js, [&] { handled = a->accessor->Set(a->name, nullptr, WrapValue(value), exception); });
  if (handled) ThrowOrIgnore(js, exception);
}

// ---- dates ----

// The context's Date constructor, looked up once per context: the first
// date made in a context uses the constructor the page has then.
JSCValue* DateConstructor(JSCContext* js) {
  static const char kKey[] = "qv-date-constructor";
  if (auto* weak = static_cast<JSCWeakValue*>(g_object_get_data(G_OBJECT(js), kKey))) {
    // The weak value yields a new strong reference, or null once the constructor has been
    // collected, and then the lookup below runs again. The caller must release what this function
    // returns.
    if (JSCValue* date = jsc_weak_value_get_value(weak)) return date;
  }
  JSCValue* date = jsc_context_get_value(js, "Date");
  // The page can put anything in Date's place. A value that is no constructor is not remembered,
  // so the next call looks again.
  if (!date || !jsc_value_is_constructor(date)) {
    if (date) g_object_unref(date);
    return nullptr;
  }
  // Weak: a strong reference kept on the context would keep the page alive.
  g_object_set_data_full(G_OBJECT(js), kKey, jsc_weak_value_new(date), g_object_unref);
  return date;
}

}  // namespace

// Reading a property can run a page getter, so the exception check must follow the read. Null
// means that this is no object or that the read threw; a missing property is wrapped as undefined.
CefRefPtr<CefV8Value> ScriptValueBase::GetValue(const CefString& key) {
  JSCValue* v = value();
  if (!jsc_value_is_object(v)) return nullptr;
  JSCContext* js = jsc_value_get_context(v);
  g_autoptr(JSCValue) property = jsc_value_object_get_property(v, key.c_str());
  if (ClearedException(js)) return nullptr;
  return WrapValue(property);
}

bool ScriptValueBase::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                               cef_v8_propertyattribute_t attribute) {
  JSCValue* object = this->value();
  JSCValue* property = UnwrapValue(value);
  if (!property || !jsc_value_is_object(object)) return false;
  JSCContext* js = jsc_value_get_context(object);
  // Without attributes this is a plain assignment, which can run a setter of the page. With them
  // the property is defined anew: READONLY, for example, leaves out the writable flag, so later
  // assignments do not change it.
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    jsc_value_object_set_property(object, key.c_str(), property);
  } else {
    int flags = JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
    jsc_value_object_define_property_data(object, key.c_str(), static_cast<JSCValuePropertyFlags>(flags), property);
  }
  return !ClearedException(js);
}

// Defines key as a getter and setter served by this wrapper's accessor, so SetAccessor must have
// been called on this same wrapper first. The access control argument has no effect.
bool ScriptValueBase::SetValue(const CefString& key, cef_v8_accesscontrol_t, cef_v8_propertyattribute_t attribute) {
  JSCValue* object = value();
  if (!accessor_ || !jsc_value_is_object(object)) return false;
  JSCContext* js = jsc_value_get_context(object);
  // Ownership passes to JavaScriptCore, which runs the deleting callback below once the property's
  // functions are gone.
  auto* data = new AccessorData{key, accessor_};
  bool read_only = attribute & V8_PROPERTY_ATTRIBUTE_READONLY;
  jsc_value_object_define_property_accessor(
      object, key.c_str(), static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE),
      JSC_TYPE_VALUE, G_CALLBACK(AccessorGet), read_only ? nullptr : G_CALLBACK(AccessorSet), data,
      [](gpointer d) { delete static_cast<AccessorData*>(d); });
  return !ClearedException(js);
}

// Returns null without calling the function when the context is missing or cannot be entered.
CefRefPtr<CefV8Value> ScriptValueBase::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                                  CefRefPtr<CefV8Value> object,
                                                                  const CefV8ValueList& arguments) {
  if (!context || !context->Enter()) return nullptr;
  CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
  context->Exit();
  return result;
}

CefRefPtr<CefV8Value> ScriptContext::GetGlobal() {
  if (!valid_) return nullptr;
  g_autoptr(JSCValue) global = jsc_context_get_global_object(js_);
  return WrapValue(global);
}

// Both outputs are reset first, so no failure leaves an old value behind. On an invalid context
// the result is false with an empty exception text.
bool ScriptContext::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  retval = nullptr;
  exception.clear();
  if (!valid_) return false;
  // An older pending exception would otherwise be reported below as this script's.
  jsc_context_clear_exception(js_);
  g_autoptr(JSCValue) result = jsc_context_evaluate(js_, code.data(), static_cast<gssize>(code.size()));
  if (JSCException* thrown = jsc_context_get_exception(js_)) {
    const char* message = jsc_exception_get_message(thrown);
    // The message belongs to the exception, so it is copied before the clearing, and it may be
    // null, which a string cannot be assigned from.
    exception = message ? message : "";
    jsc_context_clear_exception(js_);
    return false;
  }
  retval = WrapValue(result);
  return true;
}

}  // namespace quorvel::renderer

using quorvel::renderer::CurrentJs;
using quorvel::renderer::ScriptValueBase;
using quorvel::renderer::WrapValue;

// Script numbers are doubles, which hold each 32-bit value exactly: 4294967295 stays that and does
// not turn into -1.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  JSCContext* js = CurrentJs();
  if (!js) return nullptr;
  g_autoptr(JSCValue) v = jsc_value_new_number(js, value);
  return WrapValue(v);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDate(const CefTime& date) {
  JSCContext* js = CurrentJs();
  JSCValue* constructor = js ? quorvel::renderer::DateConstructor(js) : nullptr;
  if (!constructor) return nullptr;
  // Same as new Date(ms) in script; G_TYPE_NONE ends the variable argument list.
  g_autoptr(JSCValue) v = jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, date.GetJsTime(), G_TYPE_NONE);
  // Released before the exception check, so that both ways out have given back DateConstructor's
  // reference.
  g_object_unref(constructor);
  if (quorvel::renderer::ClearedException(js)) return nullptr;
  return WrapValue(v);
}

// The accessor is only attached to the wrapper here; no property uses it until the accessor form
// of SetValue names one.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  JSCContext* js = CurrentJs();
  if (!js) return nullptr;
  g_autoptr(JSCValue) v = jsc_value_new_object(js, nullptr, nullptr);
  CefRefPtr<CefV8Value> object = WrapValue(v);
  if (accessor) {
    if (auto* base = dynamic_cast<ScriptValueBase*>(object.get())) base->SetAccessor(accessor);
  }
  return object;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  JSCContext* js = CurrentJs();
  if (!js || !handler) return nullptr;
  // Freed by the callback below when the script function is destroyed. Being variadic, the
  // function hands CallHandler its arguments as one array, however many the page passes.
  auto* data = new quorvel::renderer::FunctionData{name, handler};
  g_autoptr(JSCValue) f = jsc_value_new_function_variadic(
      js, name.c_str(), G_CALLBACK(quorvel::renderer::CallHandler), data,
      [](gpointer d) { delete static_cast<quorvel::renderer::FunctionData*>(d); }, JSC_TYPE_VALUE);
  return WrapValue(f);
}
