// A <select> list of a windowless browser. WebKit asks the program to show
// the list ("show-option-menu"); a windowless browser has nowhere to put a
// GTK menu, so the list is drawn here into pixels and handed to the client
// as the browser's popup (OnPopupShow, OnPopupSize, PET_POPUP paints). The
// client's input over the popup comes back through the host and is taken
// here: moves highlight, a release chooses, a press elsewhere closes.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "cef/cef_client.h"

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
  bool Contains(int x, int y) const;
  // Each returns true when the menu took the event.
  bool HandleMove(int x, int y);
  bool HandleClick(int x, int y, bool up);
  bool HandleKey(int windows_key_code);
  // Closes the list without a choice.
  void Cancel();

  // The list's rectangle in view coordinates.
  CefRect rect() const { return rect_; }
  int highlighted() const { return highlighted_; }

 private:
  struct Item {
    std::string label;
    bool enabled;
    bool group_label;
    bool group_child;
  };
  int ItemAt(int x, int y) const;
  void Choose(int index);
  void MoveHighlight(int step);

  WebKitBrowser* browser_;
  WebKitOptionMenu* menu_;
  std::vector<Item> items_;
  CefRect rect_;
  int highlighted_ = -1;
  cairo_surface_t* pixels_ = nullptr;
};

// Shows <select> lists of a windowless browser as popups.
void ConnectOffscreenMenu(WebKitBrowser* browser);
// The list now open, owned by the browser's off-screen state (offscreen_views.cc).
OffscreenMenu* OffscreenMenuOf(WebKitBrowser* browser);
void SetOffscreenMenu(WebKitBrowser* browser, std::unique_ptr<OffscreenMenu> menu);

}  // namespace quorvel::webkit
