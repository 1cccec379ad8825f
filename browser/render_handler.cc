/*
 * Forwards the engine's windowless rendering callbacks to the off-screen window found through the
 * shared handler state. Each callback asks the state for the window anew and holds its own
 * reference until it returns. Nothing is cached here, so a window set or dropped between two
 * callbacks is noticed at the next one.
 */
#include "browser/render_handler.h"

bool RenderHandler::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow();
  // The null test comes first: without a window, rect stays as the caller passed it.
  return window && window->GetRootScreenRect(browser, rect);
}

bool RenderHandler::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow();
  return window && window->GetViewRect(browser, rect);
}

bool RenderHandler::GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                                   int& screen_y) {
  CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow();
  return window && window->GetScreenPoint(browser, view_x, view_y, screen_x, screen_y);
}

bool RenderHandler::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& info) {
  CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow();
  return window && window->GetScreenInfo(browser, info);
}

void RenderHandler::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow()) window->OnPopupShow(browser, show);
}

void RenderHandler::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  if (CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow()) window->OnPopupSize(browser, rect);
}

void RenderHandler::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const std::vector<CefRect>& dirty,
                            const void* buffer, int width, int height) {
  // No pixels are copied here; the window gets the engine's own buffer with the width and height
  // that describe it.
  if (CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow())
    window->OnPaint(browser, type, dirty, buffer, width, height);
}

void RenderHandler::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) {
  if (CefRefPtr<OffscreenWindow> window = state_.GetOffscreenWindow()) window->OnCursorChange(browser, cursor);
}
