/*
 * Computes the geometry of a drop-down list and moves its highlight and scroll position. Place
 * fixes the rectangle from the control and the view, and has to run before the other geometry
 * means anything, since visible rows, scroll bar and scroll limit all derive from it. Scrolling
 * goes through ScrollTo, which keeps the position within its limits, while keys and typed letters
 * find a selectable row and pass it to Move. Points are in view coordinates, scroll positions in
 * pixels from the first row's top.
 */
#include "engine/webkit/offscreen_menu_list.h"

#include <algorithm>
#include <cstdint>

namespace quorvel::webkit {

OffscreenMenuList::OffscreenMenuList(std::vector<ListRow> rows, int selected) : rows_(std::move(rows)) {
  // Keeps the rule that highlighted_ is -1 or a selectable row; a disabled or out of range
  // selection leaves it at -1.
  if (selected >= 0 && selected < size() && rows_[selected].selectable) highlighted_ = selected;
}

void OffscreenMenuList::Place(const CefRect& control, int content_width, int view_width, int view_height) {
  view_width = std::max(view_width, 1);
  view_height = std::max(view_height, 1);
  const int full = content_height() + 2 * kBorder;
  const int below = std::clamp(view_height - (control.y + control.height), 0, view_height);
  const int above = std::clamp(control.y, 0, view_height);
  // With a view 600 high, a control at y 500 that is 30 high and 40 rows, full is 882, below 70
  // and above 500, so the list opens upwards. 22 rows fit, giving a height of 486 and a y of 14.
  const bool down = full <= below || below >= above;
  const int room = down ? below : above;
  // Whole rows that fit the room, one at least; never more than the view.
  const int rows_fit = std::max(1, (room - 2 * kBorder) / kRowHeight);
  const int height = std::min({full, rows_fit * kRowHeight + 2 * kBorder, view_height});
  const bool scrolling = full > height;
  // scrolls() cannot be asked yet, as it reads rect_, which is set further down.
  int width = std::max(control.width, content_width + (scrolling ? kScrollbarWidth : 0));
  width = std::min(width, view_width);
  int y = down ? control.y + control.height : control.y - height;
  y = std::clamp(y, 0, std::max(0, view_height - height));
  int x = std::clamp(control.x, 0, std::max(0, view_width - width));
  rect_ = {x, y, width, height};
  scroll_ = std::min(scroll_, max_scroll());
  if (highlighted_ >= 0) {
    // Opened with the selected row in the middle, as far as the ends allow.
    ScrollTo(highlighted_ * kRowHeight + kRowHeight / 2 - inner_height() / 2);
  }
}

int OffscreenMenuList::max_scroll() const { return std::max(0, content_height() - inner_height()); }

CefRect OffscreenMenuList::RowsArea() const {
  int width = rect_.width - 2 * kBorder - (scrolls() ? kScrollbarWidth : 0);
  return {rect_.x + kBorder, rect_.y + kBorder, std::max(0, width), std::max(0, inner_height())};
}

int OffscreenMenuList::FirstVisibleRow() const { return scroll_ / kRowHeight; }

int OffscreenMenuList::LastVisibleRow() const {
  if (size() == 0) return -1;
  // The - 1 makes the range inclusive: unscrolled with 484 pixels inside, the last row is 483 / 22
  // = 21, where 484 / 22 would name row 22, just out of sight.
  return std::min(size() - 1, (scroll_ + std::max(inner_height(), 1) - 1) / kRowHeight);
}

CefRect OffscreenMenuList::ScrollbarTrack() const {
  if (!scrolls()) return {};
  return {rect_.x + rect_.width - kBorder - kScrollbarWidth, rect_.y + kBorder, kScrollbarWidth, inner_height()};
}

CefRect OffscreenMenuList::ScrollbarThumb() const {
  CefRect track = ScrollbarTrack();
  if (track.height <= 0) return {};
  const int64_t track_height = track.height;
  // The thumb is to the track as the visible part is to the content: 484 * 484 / 880 = 266. The
  // product is 64-bit so that long lists do not overflow it.
  int thumb = static_cast<int>(track_height * inner_height() / std::max(content_height(), 1));
  thumb = std::clamp(thumb, std::min(kMinimumThumb, track.height), track.height);
  const int64_t travel = track.height - thumb;
  int top = max_scroll() > 0 ? static_cast<int>(travel * scroll_ / max_scroll()) : 0;
  return {track.x, track.y + top, track.width, thumb};
}

bool OffscreenMenuList::Contains(int x, int y) const {
  return x >= rect_.x && x < rect_.x + rect_.width && y >= rect_.y && y < rect_.y + rect_.height;
}

// Selectability is not checked here, so the result may be a disabled row or a group's label;
// callers must test for that.
int OffscreenMenuList::RowAt(int x, int y) const {
  CefRect area = RowsArea();
  if (x < area.x || x >= area.x + area.width || y < area.y || y >= area.y + area.height) return -1;
  int index = (y - area.y + scroll_) / kRowHeight;
  return index < size() ? index : -1;
}

bool OffscreenMenuList::OverScrollbar(int x, int y) const {
  CefRect track = ScrollbarTrack();
  return track.width > 0 && x >= track.x && x < track.x + track.width && y >= track.y && y < track.y + track.height;
}

bool OffscreenMenuList::ScrollTo(int pixels) {
  int to = std::clamp(pixels, 0, max_scroll());
  if (to == scroll_) return false;
  scroll_ = to;
  return true;
}

bool OffscreenMenuList::ScrollBy(int pixels) {
  // Far past either end is still just the end.
  int64_t to = static_cast<int64_t>(scroll_) + pixels;
  return ScrollTo(static_cast<int>(std::clamp<int64_t>(to, 0, max_scroll())));
}

bool OffscreenMenuList::Wheel(int delta_y) {
  // Multiplied before dividing, so part of a notch counts: 120 scrolls up 66 pixels, 40 scrolls up
  // 22.
  return ScrollBy(static_cast<int>(-static_cast<int64_t>(delta_y) * kWheelRows * kRowHeight / 120));
}

bool OffscreenMenuList::DragThumbTo(int thumb_top) {
  CefRect track = ScrollbarTrack();
  CefRect thumb = ScrollbarThumb();
  const int64_t travel = track.height - thumb.height;
  // No travel means nothing to scroll, and it would be a zero divisor below.
  if (travel <= 0) return false;
  int64_t offset = std::clamp<int64_t>(thumb_top - track.y, 0, travel);
  return ScrollTo(static_cast<int>(offset * max_scroll() / travel));
}

bool OffscreenMenuList::Highlight(int index) {
  if (index < 0 || index >= size() || !rows_[index].selectable || index == highlighted_) return false;
  highlighted_ = index;
  return true;
}

int OffscreenMenuList::NextSelectable(int from, int direction) const {
  // from may lie one outside the rows, as Home and End pass it; direction must be 1 or -1, or the
  // loop would not advance.
  for (int i = from + direction; i >= 0 && i < size(); i += direction)
    if (rows_[i].selectable) return i;
  return -1;
}

bool OffscreenMenuList::Move(int index) {
  if (index < 0) return false;
  bool changed = index != highlighted_;
  highlighted_ = index;
  // Reveal stands first because || would skip it, and with it the scrolling, whenever the
  // highlight had changed.
  return Reveal(index) || changed;
}

bool OffscreenMenuList::Step(int direction) {
  // Nothing highlighted yet: either arrow starts at the top.
  if (highlighted_ < 0) return Home();
  return Move(NextSelectable(highlighted_, direction > 0 ? 1 : -1));
}

// One row less than fits, so that a page keeps a row of the previous one in sight: 484 / 22 - 1 =
// 21.
int OffscreenMenuList::RowsPerPage() const { return std::max(1, inner_height() / kRowHeight - 1); }

bool OffscreenMenuList::Page(int direction) {
  if (highlighted_ < 0) return Home();
  const int step = direction > 0 ? 1 : -1;
  const int target = std::clamp(highlighted_ + step * RowsPerPage(), 0, std::max(size() - 1, 0));
  // The selectable row at or past the target; else the nearest before it.
  int index = rows_[target].selectable ? target : NextSelectable(target, step);
  // At worst this search ends at the highlighted row, which is selectable itself.
  if (index < 0) index = NextSelectable(target, -step);
  if (index < 0 || (index - highlighted_) * step < 0) return false;
  return Move(index);
}

bool OffscreenMenuList::Home() { return Move(NextSelectable(-1, 1)); }

bool OffscreenMenuList::End() { return Move(NextSelectable(size(), -1)); }

bool OffscreenMenuList::Reveal(int index) {
  if (index < 0 || index >= size()) return false;
  const int top = index * kRowHeight;
  if (top < scroll_) return ScrollTo(top);
  // Aligns the row's bottom with the list's: row 25 ends at 572, so 484 visible pixels need a
  // scroll of 88.
  if (top + kRowHeight > scroll_ + inner_height()) return ScrollTo(top + kRowHeight - inner_height());
  return false;
}

int OffscreenMenuList::FindPrefix(const std::string& prefix, int start) const {
  const int n = size();
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    // The search wraps past the last row and includes start itself. A label shorter than the
    // prefix does not match.
    if (rows_[i].selectable && rows_[i].folded_label.compare(0, prefix.size(), prefix) == 0) return i;
  }
  return -1;
}

bool OffscreenMenuList::TypeAhead(const std::string& folded_character, uint64_t now_ms) {
  if (folded_character.empty() || size() == 0) return false;
  if (typed_.empty() || now_ms - typed_at_ > kTypeAheadMs) typed_.clear();
  typed_at_ = now_ms;
  typed_ += folded_character;
  // The same letter again and again cycles through the rows it starts;
  // anything else narrows the search from the row where it stands.
  bool repeated = true;
  for (size_t i = 0; i < typed_.size(); i += folded_character.size())
    repeated = repeated && typed_.compare(i, folded_character.size(), folded_character) == 0;
  // A repeated letter starts after the highlighted row, to move on; a longer prefix starts at it,
  // so a row that still matches keeps the highlight. With Bali, Berlin and Bern, "b" twice gives
  // Bali, then Berlin, and a quick "be" gives Berlin.
  int found = repeated ? FindPrefix(folded_character, highlighted_ < 0 ? 0 : (highlighted_ + 1) % size())
                       : FindPrefix(typed_, std::max(highlighted_, 0));
  if (found < 0) return false;
  return Move(found);
}

}  // namespace quorvel::webkit
