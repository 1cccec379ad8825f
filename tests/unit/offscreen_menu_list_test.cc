// The open <select> list of a windowless browser: where it sits, what shows,
// and how keys, the wheel, the scroll bar and typed letters move through it.
#include "engine/webkit/offscreen_menu_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::webkit {
namespace {

using List = OffscreenMenuList;
constexpr int kRow = List::kRowHeight;

std::vector<ListRow> Rows(int n) {
  std::vector<ListRow> rows;
  for (int i = 0; i < n; ++i) rows.push_back({"item " + std::to_string(i), true});
  return rows;
}

List Placed(std::vector<ListRow> rows, int selected = -1, CefRect control = {40, 60, 200, 30}, int view_width = 800,
            int view_height = 600) {
  List list(std::move(rows), selected);
  list.Place(control, 150, view_width, view_height);
  return list;
}

// Whatever moved the highlight, it shows whole.
void ExpectInSight(const List& list) {
  ASSERT_GE(list.highlighted(), 0);
  const int top = list.RowsArea().y - list.scroll() + list.highlighted() * kRow;
  EXPECT_GE(top, list.RowsArea().y) << "row " << list.highlighted();
  EXPECT_LE(top + kRow, list.RowsArea().y + list.RowsArea().height) << "row " << list.highlighted();
}

TEST(OffscreenMenuList, PlacedBelowOrAboveItsControlWithinTheView) {
  struct Case {
    const char* what;
    int rows;
    CefRect control;
    int view_width, view_height;
    CefRect expected;
  };
  const Case cases[] = {
      {"short list below", 3, {40, 210, 160, 30}, 800, 600, {40, 240, 160, 3 * kRow + 2}},
      // 510 px below the control: 23 whole rows.
      {"long list fills the room below", 100, {40, 60, 200, 30}, 800, 600, {40, 90, 200 + 0, 23 * kRow + 2}},
      {"more room above", 100, {40, 500, 200, 30}, 800, 600, {40, 500 - (22 * kRow + 2), 200, 22 * kRow + 2}},
      {"whole list fits below though above is larger", 5, {40, 400, 200, 30}, 800, 600, {40, 430, 200, 5 * kRow + 2}},
      {"ten thousand rows, never taller than the view", 10000, {40, 60, 200, 30}, 1280, 1000,
       {40, 90, 200, 41 * kRow + 2}},
      {"control past the right edge", 3, {700, 60, 200, 30}, 800, 600, {600, 90, 200, 3 * kRow + 2}},
      {"wider than the view", 3, {40, 60, 900, 30}, 800, 600, {0, 90, 800, 3 * kRow + 2}},
      {"control scrolled off the top", 100, {40, -200, 200, 30}, 800, 600, {40, 0, 200, 27 * kRow + 2}},
      {"view smaller than a row", 100, {0, 0, 200, 10}, 800, 12, {0, 0, 200, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List list = Placed(Rows(c.rows), -1, c.control, c.view_width, c.view_height);
    CefRect r = list.rect();
    // The scroll bar widens a scrolling list past the content's width only.
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, c.view_width);
    EXPECT_LE(r.y + r.height, c.view_height);
    EXPECT_EQ(list.scrolls(), c.rows * kRow + 2 > r.height);
  }
}

TEST(OffscreenMenuList, OpensWithTheSelectedRowInTheMiddle) {
  List list = Placed(Rows(100), 50);
  ExpectInSight(list);
  const int middle = list.RowsArea().y + list.RowsArea().height / 2;
  EXPECT_EQ(list.RowAt(60, middle), 50);
  // Near an end the list stops at that end.
  EXPECT_EQ(Placed(Rows(100), 99).scroll(), Placed(Rows(100), 99).max_scroll());
  EXPECT_EQ(Placed(Rows(100), 2).scroll(), 0);
}

TEST(OffscreenMenuList, KeysReachEveryEndAndKeepTheHighlightInSight) {
  List list = Placed(Rows(100));
  ASSERT_TRUE(list.scrolls());
  EXPECT_TRUE(list.Step(1));  // nothing highlighted: the first row
  EXPECT_EQ(list.highlighted(), 0);
  for (int i = 1; i < 100; ++i) {
    EXPECT_TRUE(list.Step(1));
    EXPECT_EQ(list.highlighted(), i);
    ExpectInSight(list);
  }
  EXPECT_FALSE(list.Step(1));  // stays on the last
  EXPECT_EQ(list.scroll(), list.max_scroll());
  EXPECT_TRUE(list.Home());
  EXPECT_EQ(list.highlighted(), 0);
  EXPECT_EQ(list.scroll(), 0);
  // A page is the list's height less one row: the row at the bottom
  // becomes the top one.
  const int page = list.RowsArea().height / kRow - 1;
  EXPECT_TRUE(list.Page(1));
  EXPECT_EQ(list.highlighted(), page);
  ExpectInSight(list);
  int pages = 1;
  while (list.Page(1)) ++pages;
  EXPECT_EQ(list.highlighted(), 99);
  EXPECT_EQ(pages, (99 + page - 1) / page);
  EXPECT_TRUE(list.Page(-1));
  EXPECT_EQ(list.highlighted(), 99 - page);
  ExpectInSight(list);
  EXPECT_TRUE(list.End());
  EXPECT_EQ(list.highlighted(), 99);
  ExpectInSight(list);
}

TEST(OffscreenMenuList, KeysSkipRowsThatCannotBeChosen) {
  std::vector<ListRow> rows = Rows(6);
  rows[0].selectable = false;  // a group's label
  rows[2].selectable = false;  // disabled
  rows[5].selectable = false;
  List list = Placed(rows);
  EXPECT_TRUE(list.Home());
  EXPECT_EQ(list.highlighted(), 1);
  EXPECT_TRUE(list.Step(1));
  EXPECT_EQ(list.highlighted(), 3);
  EXPECT_TRUE(list.End());
  EXPECT_EQ(list.highlighted(), 4);
  EXPECT_FALSE(list.Step(1));
  EXPECT_FALSE(list.Highlight(5));  // the pointer lights no such row
  EXPECT_EQ(list.highlighted(), 4);
  // A page whose target cannot be chosen stops on the nearest that can.
  EXPECT_TRUE(list.Page(-1));
  EXPECT_EQ(list.highlighted(), 1);
  List none = Placed({{"a", false}, {"b", false}});
  EXPECT_FALSE(none.Home());
  EXPECT_FALSE(none.End());
  EXPECT_FALSE(none.Step(1));
  EXPECT_EQ(none.highlighted(), -1);
}

TEST(OffscreenMenuList, WheelAndThumbScrollToTheLastRow) {
  List list = Placed(Rows(100));
  const CefRect area = list.RowsArea();
  const int bottom = area.y + area.height - 1;
  EXPECT_TRUE(list.Wheel(-120));
  EXPECT_EQ(list.scroll(), List::kWheelRows * kRow);
  while (list.Wheel(-120)) {
  }
  EXPECT_EQ(list.scroll(), list.max_scroll());
  EXPECT_EQ(list.RowAt(area.x + 5, bottom), 99);
  EXPECT_EQ(list.RowAt(area.x + 5, bottom + 2), -1);  // the border
  // Smooth scrolling: a fifth of a notch back.
  EXPECT_TRUE(list.Wheel(24));
  EXPECT_EQ(list.scroll(), list.max_scroll() - List::kWheelRows * kRow / 5);
  EXPECT_TRUE(list.Wheel(120 * 1000));
  EXPECT_EQ(list.scroll(), 0);

  // The thumb dragged to the bottom of its track shows the last row; the
  // scroll bar is not a row.
  const CefRect track = list.ScrollbarTrack();
  EXPECT_EQ(list.RowAt(track.x + 2, track.y + 5), -1);
  EXPECT_TRUE(list.OverScrollbar(track.x + 2, track.y + 5));
  EXPECT_TRUE(list.DragThumbTo(track.y + track.height));
  EXPECT_EQ(list.scroll(), list.max_scroll());
  CefRect thumb = list.ScrollbarThumb();
  EXPECT_EQ(thumb.y + thumb.height, track.y + track.height);
  EXPECT_TRUE(list.DragThumbTo(track.y - 50));
  EXPECT_EQ(list.scroll(), 0);
}

TEST(OffscreenMenuList, TenThousandRowsStayWithinTheViewAndTheEndIsReached) {
  List list = Placed(Rows(10000), 0, {40, 60, 200, 30}, 1280, 1000);
  EXPECT_LE(list.rect().height, 1000);
  EXPECT_TRUE(list.End());
  EXPECT_EQ(list.highlighted(), 9999);
  ExpectInSight(list);
  EXPECT_EQ(list.LastVisibleRow(), 9999);
  EXPECT_LE(list.LastVisibleRow() - list.FirstVisibleRow(), list.rect().height / kRow + 1);
  // The thumb keeps a size a pointer can take and stays on its track.
  const CefRect thumb = list.ScrollbarThumb();
  const CefRect track = list.ScrollbarTrack();
  EXPECT_GE(thumb.height, List::kMinimumThumb);
  EXPECT_EQ(thumb.y + thumb.height, track.y + track.height);
  EXPECT_TRUE(list.DragThumbTo(track.y + (track.height - thumb.height) / 2));
  EXPECT_NEAR(list.scroll(), list.max_scroll() / 2, list.max_scroll() / 100);
}

TEST(OffscreenMenuList, TypedLettersJumpAsANativeListDoes) {
  std::vector<ListRow> rows = {{"apple", true},  {"banana", true}, {"blueberry", true}, {"cherry", true},
                               {"bean", false},  {"beet", true},   {"beetroot", true},  {"бублик", true}};
  struct Step {
    std::string typed;
    uint64_t at_ms;
    int expected;
  };
  struct Case {
    const char* what;
    int start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a first letter goes to the first row it starts", -1, {{"b", 0, 1}}},
      {"the same letter again cycles, skipping what cannot be chosen", -1,
       {{"b", 0, 1}, {"b", 100, 2}, {"b", 200, 5}, {"b", 300, 6}, {"b", 400, 1}}},
      {"from the highlighted row on", 3, {{"b", 0, 5}}},
      {"letters in quick succession make a prefix", -1, {{"b", 0, 1}, {"e", 300, 5}, {"e", 600, 5}, {"t", 900, 5},
                                                          {"r", 1200, 6}}},
      {"a pause starts a new search", -1, {{"b", 0, 1}, {"c", 2000, 3}}},
      {"no match keeps the highlight", 0, {{"x", 0, 0}}},
      {"letters beyond ASCII", -1, {{"б", 0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List list = Placed(rows, c.start);
    for (const Step& step : c.steps) {
      list.TypeAhead(step.typed, 10000 + step.at_ms);
      EXPECT_EQ(list.highlighted(), step.expected) << "after " << step.typed << " at " << step.at_ms;
    }
  }
  // A jump far down the list brings the row into sight.
  std::vector<ListRow> many = Rows(500);
  many[420].folded_label = "zebra";
  List list = Placed(many, 0);
  EXPECT_TRUE(list.TypeAhead("z", 1));
  EXPECT_EQ(list.highlighted(), 420);
  ExpectInSight(list);
}

}  // namespace
}  // namespace quorvel::webkit
