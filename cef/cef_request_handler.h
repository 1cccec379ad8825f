// What the client decides about the requests of its browsers.
#pragma once

#include <cstdint>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_request.h"
#include "cef/cef_resource_handler.h"

// Answers a storage quota request, now or later.
class CefQuotaCallback : public virtual CefBase {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

// The callbacks may run on any thread and for several requests at once. frame
// is null where the engine cannot tell which frame asked.
class CefRequestHandler : public virtual CefBase {
 public:
  // Before a request leaves; may change its headers. True cancels it.
  virtual bool OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>) {
    return false;
  }
  // A handler that answers the request inside the program; null lets it go
  // to the network.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                           CefRefPtr<CefRequest>) {
    return nullptr;
  }
  // A site asks for new_size bytes of storage. True when the callback has
  // been or will be called.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString& /*origin_url*/, int64_t /*new_size*/,
                              CefRefPtr<CefQuotaCallback>) {
    return false;
  }
  // A navigation to a scheme the browser cannot load itself. frame: the
  // frame it was to load in, where the engine knows it (null otherwise);
  // user_gesture: the user's action started it. Setting allow_os_execution
  // hands the address to the program the desktop has for that scheme;
  // otherwise the navigation fails.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> /*frame*/, const CefString& /*url*/,
                                   bool /*user_gesture*/, bool& /*allow_os_execution*/) {}
};
