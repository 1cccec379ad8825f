// Page values exist only in web processes. In the browser process there is
// never a page context, so values cannot be made and no context is current.
#include "cef/cef_v8.h"

CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString&) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateArrayFromList(CefRefPtr<CefListValue>) { return nullptr; }
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return nullptr; }
bool CefRegisterExtension(const CefString&, const CefString&, CefRefPtr<CefV8Handler>) { return false; }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateDate(const CefTime&) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>) { return nullptr; }
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString&, CefRefPtr<CefV8Handler>) { return nullptr; }
