// Where an open <select> list of a windowless browser sits, which part of
// it shows, and how keys, the wheel and typed letters move through it. No
// drawing and no toolkit: offscreen_menu.cc draws what this decides.
//
// The list is never taller or wider than the view, whatever the number of
// options: it shows a window of rows and scrolls, so the image drawn for it
// stays within the view (and far below cairo's 32767-pixel limit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cef/cef_types.h"

namespace quorvel::webkit {

struct ListRow {
  // For typing ahead: case-folded, leading spaces dropped.
  std::string folded_label;
  // Enabled and not a group's label.
  bool selectable = true;
};

class OffscreenMenuList {
 public:
  static constexpr int kRowHeight = 22;
  static constexpr int kBorder = 1;
  static constexpr int kScrollbarWidth = 12;
  static constexpr int kMinimumThumb = 16;
  // Rows one wheel notch (120 units) scrolls.
  static constexpr int kWheelRows = 3;
  // Letters typed further apart than this start a new search.
  static constexpr uint64_t kTypeAheadMs = 1000;

  // selected: the option selected in the page, or -1.
  OffscreenMenuList(std::vector<ListRow> rows, int selected);

  // Below the control, or above it when there is more room there and the
  // whole list does not fit below; as tall as that room allows (whole rows),
  // at least the control's width and at most the view's, inside the view.
  // content_width is the widest label with its padding. The highlighted row
  // is brought into sight.
  void Place(const CefRect& control, int content_width, int view_width, int view_height);

  const CefRect& rect() const { return rect_; }
  int size() const { return static_cast<int>(rows_.size()); }
  int highlighted() const { return highlighted_; }
  const ListRow& row(int index) const { return rows_[index]; }
  bool scrolls() const { return content_height() > inner_height(); }
  // Pixels of the rows scrolled off above the list.
  int scroll() const { return scroll_; }
  int max_scroll() const;
  // The rows' area: inside the border, left of the scroll bar.
  CefRect RowsArea() const;
  // Rows that show, wholly or in part: [first, last].
  int FirstVisibleRow() const;
  int LastVisibleRow() const;
  // Empty when the list does not scroll; view coordinates.
  CefRect ScrollbarTrack() const;
  CefRect ScrollbarThumb() const;

  bool Contains(int x, int y) const;
  // The row under a point in view coordinates, or -1 (outside the rows,
  // over the scroll bar, below the last row).
  int RowAt(int x, int y) const;
  bool OverScrollbar(int x, int y) const;

  // Each returns whether anything that shows changed.
  bool ScrollTo(int pixels);
  bool ScrollBy(int pixels);
  // A wheel delta in the engine's units: positive scrolls up.
  bool Wheel(int delta_y);
  // Scroll for a thumb whose top is dragged to thumb_top (view y).
  bool DragThumbTo(int thumb_top);
  // Highlights a row without scrolling (the pointer is over it).
  bool Highlight(int index);
  // Keys: move the highlight to a selectable row and keep it in sight.
  bool Step(int direction);      // arrows: +1 down, -1 up
  bool Page(int direction);      // Page Down / Page Up: a list's height
  bool Home();
  bool End();
  // A typed character, folded as the labels are. The first letter jumps to
  // the next row that starts with it (typing it again cycles through such
  // rows); letters typed soon after each other search for the whole prefix.
  bool TypeAhead(const std::string& folded_character, uint64_t now_ms);
  // Scrolls the least needed to show the row whole.
  bool Reveal(int index);

 private:
  int inner_height() const { return rect_.height - 2 * kBorder; }
  int content_height() const { return size() * kRowHeight; }
  int RowsPerPage() const;
  int NextSelectable(int from, int direction) const;  // from excluded; -1 if none
  bool Move(int index);
  int FindPrefix(const std::string& prefix, int start) const;

  std::vector<ListRow> rows_;
  int highlighted_ = -1;
  CefRect rect_;
  int scroll_ = 0;
  std::string typed_;
  uint64_t typed_at_ = 0;
};

}  // namespace quorvel::webkit
