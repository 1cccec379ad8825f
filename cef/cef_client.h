// The client and its handler interfaces. Every callback has the engine's
// default behaviour unless a subclass overrides it.
#pragma once

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_download_handler.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

class CefDisplayHandler : public virtual CefBase {
 public:
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& /*message*/,
                                const CefString& /*source*/, int /*line*/) {
    return false;
  }
};

class CefLifeSpanHandler : public virtual CefBase {
 public:
  virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
  // Return false to let the engine close the browser's window its default way.
  virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler : public virtual CefBase {
 public:
  virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*http_status_code*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t /*error_code*/,
                           const CefString& /*error_text*/, const CefString& /*failed_url*/) {}
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
};

struct CefScreenInfo {
  float device_scale_factor = 1;
  int depth = 24;
  int depth_per_component = 8;
  bool is_monochrome = false;
  CefRect rect;
  CefRect available_rect;
};

using CefCursorHandle = void*;

enum PaintElementType { PET_VIEW = 0, PET_POPUP };

class CefRenderHandler : public virtual CefBase {
 public:
  virtual bool GetRootScreenRect(CefRefPtr<CefBrowser>, CefRect&) { return false; }
  virtual bool GetViewRect(CefRefPtr<CefBrowser>, CefRect&) { return false; }
  virtual bool GetScreenPoint(CefRefPtr<CefBrowser>, int, int, int&, int&) { return false; }
  virtual bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo&) { return false; }
  virtual void OnPopupShow(CefRefPtr<CefBrowser>, bool /*show*/) {}
  virtual void OnPopupSize(CefRefPtr<CefBrowser>, const CefRect&) {}
  virtual void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const std::vector<CefRect>& /*dirty*/,
                       const void* /*buffer*/, int /*width*/, int /*height*/) {}
  virtual void OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle) {}
};

class CefClient : public virtual CefBase {
 public:
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  // Without a download handler every download is cancelled.
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};
