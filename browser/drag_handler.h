// Drags onto a browser: a link is refused, text and files may be dropped.
#pragma once

#include "cef/cef_client.h"

class DragHandler : public CefDragHandler {
 public:
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data) override;
};
