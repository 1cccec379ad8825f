#include "browser/drag_handler.h"

bool DragHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> drag_data) {
  // A dropped link would take the page away from the service.
  return drag_data->IsLink();
}
