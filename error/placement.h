// Where the dialog goes on screen, kept free of GTK so it can be unit tested.
#pragma once

namespace quorvel_error {

struct ScreenRect {
  int x;
  int y;
  int width;
  int height;
};

struct ScreenPoint {
  int x;
  int y;

  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Top-left corner that centres a width x height window in work_area.
//
// The template asks for both DS_CENTER and DS_CENTERMOUSE. We let the
// pointer pick the monitor (the caller passes that monitor's work area) and
// centre on its work area, which is what Windows does when both styles are
// set: DS_CENTER decides the position. A window larger than the work area
// is pinned to the work area's top-left so its title bar stays reachable.
ScreenPoint CenterInWorkArea(const ScreenRect& work_area, int width, int height);

}  // namespace quorvel_error
