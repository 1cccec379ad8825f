// A <select> list of a windowless browser. WebKit asks the program to show
// the list ("show-option-menu"); a windowless browser has nowhere to put a
// GTK menu, so the list is drawn here into pixels and handed to the client
// as the browser's popup (OnPopupShow, OnPopupSize, PET_POPUP paints). The
// client's input over the popup comes back through the host and is taken
// here: moves highlight, a release chooses, a press elsewhere closes, the
// wheel and the scroll bar scroll, keys and typed letters move the
// highlight. Where the list sits and which rows show is
// offscreen_menu_list.h's; the image drawn is the list's size, never more
// than the view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cef/cef_client.h"
#include "engine/webkit/offscreen_menu_list.h"

namespace quorvel::webkit {

class WebKitBrowser;

class OffscreenMenu {
 public:
  // anchor: the <select> element's box in view coordinates.
  OffscreenMenu(WebKitBrowser* browser, WebKitOptionMenu* menu, const GdkRectangle& anchor, int view_width,
                int view_height);
  ~OffscreenMenu();
  OffscreenMenu(const OffscreenMenu&) = delete;
  OffscreenMenu& operator=(const OffscreenMenu&) = delete;

  // Tells the client about the popup and paints it.
  void Show();
  void Repaint();
  bool Contains(int x, int y) const { return list_.Contains(x, y); }
  // Each returns true when the menu took the event.
  bool HandleMove(int x, int y);
  bool HandleClick(int x, int y, bool up);
  bool HandleWheel(int x, int y, int delta_y);
  bool HandleKey(int windows_key_code);
  // A typed character (UTF-32).
  bool HandleCharacter(uint32_t character);
  // Closes the list without a choice.
  void Cancel();

  // The list's rectangle in view coordinates.
  CefRect rect() const { return list_.rect(); }
  int highlighted() const { return list_.highlighted(); }

 private:
  struct Item {
    std::string label;
    bool enabled;
    bool group_label;
    bool group_child;
  };
  void Choose(int index);
  // The page is told which option the keys went to, as a native list does.
  void KeyMoved(bool changed);

  WebKitBrowser* browser_;
  WebKitOptionMenu* menu_;
  std::vector<Item> items_;
  OffscreenMenuList list_;
  // Pointer: the last position over the list, and a thumb drag's grip.
  int pointer_x_ = -1, pointer_y_ = -1;
  bool dragging_thumb_ = false;
  int grip_ = 0;
  bool pressed_in_list_ = false;
  cairo_surface_t* pixels_ = nullptr;
};

// Shows <select> lists of a windowless browser as popups.
void ConnectOffscreenMenu(WebKitBrowser* browser);
// The list now open, owned by the browser's off-screen state (offscreen_views.cc).
OffscreenMenu* OffscreenMenuOf(WebKitBrowser* browser);
void SetOffscreenMenu(WebKitBrowser* browser, std::unique_ptr<OffscreenMenu> menu);

}  // namespace quorvel::webkit
