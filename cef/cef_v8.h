// JavaScript values, contexts and native functions of a page.
#pragma once

#include <vector>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"

class CefV8Context;
class CefV8Handler;
class CefV8Value;

using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

class CefV8Value : public virtual CefBase {
 public:
  // Values are made in the context that is current (entered) on this thread.
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateArray(int length);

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

  // Calls a function; null when it threw.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) = 0;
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
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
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
