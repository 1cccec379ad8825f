/*
 * Clears the menu model before display, leaving nothing to show.
 */
#include "browser/context_menu_handler.h"

void ContextMenuHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                             CefRefPtr<CefMenuModel> model) {
  model->Clear();
}
