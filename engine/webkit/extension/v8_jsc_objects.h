// Page values beyond plain data on JavaScriptCore: object properties and
// accessors, calls in a given context.
#pragma once

#include <jsc/jsc.h>

#include "cef/cef_v8.h"

namespace quorvel::renderer {

// What every script value does with object properties, in terms of the one
// script value it wraps.
class ScriptValueBase : public CefV8Value {
 public:
  virtual JSCValue* value() const = 0;

  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override;
  bool SetValue(const CefString& key, cef_v8_accesscontrol_t settings, cef_v8_propertyattribute_t attribute) override;
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override;
  using CefV8Value::GetValue;
  using CefV8Value::SetValue;

  // The accessor of a value made by CreateObject; it travels with this
  // wrapper (and its references), not with other wrappers of the object.
  void SetAccessor(CefRefPtr<CefV8Accessor> accessor) { accessor_ = accessor; }

 private:
  CefRefPtr<CefV8Accessor> accessor_;
};

}  // namespace quorvel::renderer
