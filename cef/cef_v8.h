// JavaScript values, contexts and native functions of a page.
#pragma once

#include <vector>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_time.h"
#include "cef/cef_values.h"

class CefV8Accessor;
class CefV8Context;
class CefV8Handler;
class CefV8Value;

enum cef_v8_accesscontrol_t {
  V8_ACCESS_CONTROL_DEFAULT = 0,
};

// NONE: a plain writable, enumerable, deletable property.
enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
};

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

class CefV8Value : public virtual CefBase {
 public:
  // Values are made in the context that is current (entered) on this thread.
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  // Scripts have one kind of number: an unsigned int is a number there.
  static CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateDate(const CefTime& date);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  // A new array of list's entries, made in one step where the engine can:
  // lists nested deeper than kMaxListDepth, and entries of types a script
  // has no value for, become null.
  static CefRefPtr<CefV8Value> CreateArrayFromList(CefRefPtr<CefListValue> list);
  // accessor may be null; it serves the keys later declared on this value
  // with the SetValue that takes an access control.
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
  // Calls of the function reach handler->Execute with this name.
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual int32_t GetIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;

  virtual int GetArrayLength() = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;

  // Object properties. Undefined when the key is absent; null when its
  // getter threw.
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  // With no attributes a plain assignment (an accessor's set runs); with
  // attributes the property is defined with them. False when that failed.
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) = 0;
  // Declares key as served by the accessor the object was created with;
  // false when it has none.
  virtual bool SetValue(const CefString& key, cef_v8_accesscontrol_t settings,
                        cef_v8_propertyattribute_t attribute) = 0;

  // Calls a function; null when it threw.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) = 0;
  // The same with context entered for the call.
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
};

class CefV8Context : public virtual CefBase {
 public:
  // The context whose script is running on this thread, or null.
  static CefRefPtr<CefV8Context> GetCurrentContext();

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The frame of the context's document; null once the context is released.
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // The origin of the context's document, as text: equal texts, same origin.
  // Each opaque origin (a sandboxed frame, a data: address) has its own.
  virtual CefString GetOrigin() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs code in this context. True with its value in retval, or false with
  // the text of what it threw in exception.
  virtual bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

class CefV8Accessor : public virtual CefBase {
 public:
  // True when handled. A non-empty exception is thrown to the page; a null
  // retval reads as undefined. object may be null.
  virtual bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                   CefString& exception) = 0;
  virtual bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                   CefString& exception) = 0;
};

class CefV8Handler : public virtual CefBase {
 public:
  // True when handled; a non-empty exception is thrown to the page.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// Installs the script in every page context of the process; calls to its
// native functions reach handler->Execute by name.
bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler);
