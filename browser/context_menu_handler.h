// No context menu, anywhere, for any browser: every menu is emptied.
#pragma once

#include "cef/cef_client.h"

class ContextMenuHandler : public CefContextMenuHandler {
 public:
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefMenuModel> model) override;
};
