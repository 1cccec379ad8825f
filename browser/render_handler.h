// The render callbacks of a windowless browser, passed on to the off-screen
// window when there is one.
#pragma once

#include "browser/handler_state.h"
#include "cef/cef_client.h"

class RenderHandler : public CefRenderHandler {
 public:
  explicit RenderHandler(BrowserHandlerState& state) : state_(state) {}

  // Without an off-screen window the bool callbacks answer false and the
  // others do nothing. OnScrollOffsetChanged is never passed on.
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                      int& screen_y) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const std::vector<CefRect>& dirty,
               const void* buffer, int width, int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override;

 private:
  BrowserHandlerState& state_;
};
