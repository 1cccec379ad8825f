// Context menus of a browser's view: the client's handler edits the menu
// before it is shown; an emptied menu is not shown at all.
#include <webkit2/webkit2.h>

#include "engine/webkit/browser_objects.h"

namespace quorvel::webkit {
namespace {

class ContextMenuModel final : public CefMenuModel {
 public:
  explicit ContextMenuModel(WebKitContextMenu* menu) : menu_(WEBKIT_CONTEXT_MENU(g_object_ref(menu))) {}
  ~ContextMenuModel() override { g_object_unref(menu_); }
  bool Clear() override {
    webkit_context_menu_remove_all(menu_);
    return true;
  }

 private:
  WebKitContextMenu* menu_;
};

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       WebKitBrowser* browser) {
  CefRefPtr<CefContextMenuHandler> handler = browser->client()->GetContextMenuHandler();
  if (!handler) return FALSE;
  handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), new ContextMenuModel(menu));
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void ConnectContextMenu(WebKitBrowser* browser) {
  g_signal_connect(browser->view(), "context-menu", G_CALLBACK(OnContextMenu), browser);
}

}  // namespace quorvel::webkit
