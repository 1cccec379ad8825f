// The object that does the render-handler work of a windowless browser.
#pragma once

#include "cef/cef_client.h"

class OffscreenWindow : public CefRenderHandler {
 public:
  virtual void BrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
};
