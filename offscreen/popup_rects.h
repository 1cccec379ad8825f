// Where the browser asked for its popup and where it is actually shown.
#pragma once

#include "cef/cef_types.h"

struct PopupRects {
  CefRect displayed;  // the requested rectangle pushed inside the view
  CefRect requested;  // as the browser reported it
  bool operator==(const PopupRects&) const = default;
};

inline bool HitsPopup(const PopupRects& popup, int x, int y) {
  const CefRect& d = popup.displayed;
  return x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
}

// The popup was moved to fit the view, so displayed and browser positions differ.
inline bool PopupDisplaced(const PopupRects& popup) {
  return popup.displayed.x != popup.requested.x || popup.displayed.y != popup.requested.y;
}

// A point over the shown popup, moved to where the browser believes the popup is.
inline CefPoint MapPointFromPopup(const PopupRects& popup, int x, int y) {
  if (!HitsPopup(popup, x, y)) return {x, y};
  return {popup.requested.x + (x - popup.displayed.x), y + (popup.requested.y - popup.displayed.y)};
}
