// The process-wide cookie store.
#pragma once

#include <vector>

#include "cef/cef_base.h"

class CefCookieManager : public virtual CefBase {
 public:
  static CefRefPtr<CefCookieManager> GetGlobalManager();
  // Keeps cookies in files under path (created when missing).
  virtual bool SetStoragePath(const CefString& path, bool persist_session_cookies) = 0;
  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes) = 0;
};
