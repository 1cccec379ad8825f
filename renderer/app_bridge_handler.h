// The native side of the page's app object.
#pragma once

#include <string>

#include "cef/cef_v8.h"

class ClientProcessApp;

inline constexpr char kInvalidArguments[] = "Invalid method arguments";

class AppBridgeHandler : public CefV8Handler {
 public:
  explicit AppBridgeHandler(CefRefPtr<ClientProcessApp> app) : app_(app) {}
  // Always handled; bad arguments and unknown names set the exception.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  CefRefPtr<ClientProcessApp> app_;
};

// An http or https address (scheme in any case) with "://" and a host.
bool IsAbsoluteWebAddress(const std::string& text);
