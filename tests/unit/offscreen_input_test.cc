/*
 * Drives OffscreenInput and its helper functions with plain coordinates, times and modifier
 * states, and checks the MouseAction or flags that come back; neither a widget nor a browser takes
 * part. The object remembers things between calls: the click sequence, a tilt drag, whether leave
 * tracking was asked for, and whether a press landed on the popup. The order of calls is therefore
 * part of what is tested, and table cases that need clean state build their own object. The
 * helpers for flags, popup mapping and wheel steps are called directly, since they depend on their
 * arguments alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "offscreen/offscreen_input.h"

namespace {

using Kind = MouseAction::Kind;

// A popup the browser wanted at (700, 580), shown moved up-left to fit an
// 800 x 600 view.
const PopupRects kDisplaced{{600, 500, 200, 100}, {700, 580, 200, 100}};

// Time is counted from the latest press, not from the first of the sequence: presses at 1000, 1300
// and 1600 reach a count of 3 although the last is 600 ms after the first, because each gap is 300
// ms. The limit is inclusive: 1501 - 1000 = 501 starts again at 1, while 2001 - 1501 = 500 goes on
// to 2.
TEST(OffscreenInput, ClickCountFollowsTimeDistanceAndButton) {
  enum Step { kPress, kRelease, kMove, kLeave };
  struct Event {
    Step step;
    int x, y;
    double time;
    int count;  // expected on presses and releases
    // Defaults to the left button, so only events about another button name one. It comes last
    // because aggregate initialization fills members in order.
    cef_mouse_button_type_t button = MBT_LEFT;
  };
  struct Scenario {
    const char* name;
    std::vector<Event> events;
  } scenarios[] = {
      {"300 ms apart, releases carry the press's count",
       {{kPress, 100, 100, 1000, 1},
        {kRelease, 100, 100, 1100, 1},
        {kPress, 100, 100, 1300, 2},
        {kRelease, 100, 100, 1400, 2},
        {kPress, 102, 98, 1600, 3},
        {kRelease, 102, 98, 1650, 3}}},
      {"another button starts again however quick",
       {{kPress, 10, 10, 1000, 1}, {kPress, 10, 10, 1050, 1, MBT_RIGHT}, {kPress, 10, 10, 1100, 2, MBT_RIGHT}}},
      {"later than the double-click time starts again; exactly at it continues",
       {{kPress, 5, 5, 1000, 1}, {kPress, 5, 5, 1501, 1}, {kPress, 5, 5, 2001, 2}}},
      {"a press further than half the rectangle from the first starts again",
       {{kPress, 50, 50, 1000, 1}, {kPress, 53, 50, 1100, 1}, {kPress, 53, 48, 1200, 2}, {kPress, 56, 50, 1300, 1}}},
      {"moving away resets the sequence; half the rectangle away does not",
       {{kPress, 50, 50, 1000, 1},
        {kMove, 52, 48, 1050, 0},
        {kPress, 50, 50, 1100, 2},
        {kMove, 53, 50, 1150, 0},
        {kPress, 50, 50, 1200, 1}}},
      {"leaving far away resets the sequence",
       {{kPress, 50, 50, 1000, 1}, {kLeave, 300, 50, 1050, 0}, {kPress, 50, 50, 1100, 1}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // A new object per scenario, so no count leaks from one to the next. The 4 x 4 rectangle
    // leaves 2 pixels each way: x 50 to 53 is 3 and breaks the sequence, y 50 to 48 is 2 and keeps
    // it.
    OffscreenInput input(DoubleClickMetrics{4, 4, 500});
    for (const Event& e : scenario.events) {
      MouseAction action;
      switch (e.step) {
        case kPress:
          action = input.Press(e.button, e.x, e.y, e.time, {}, {});
          break;
        case kRelease:
          // Release is given no time, so its count can only come from the sequence that the press
          // left behind.
          action = input.Release(e.button, e.x, e.y, {}, {});
          break;
        case kMove:
          input.Move(e.x, e.y, e.time, {}, {});
          // Skips the checks below, as a move has no count of its own; its effect shows in the
          // count of the next press.
          continue;
        case kLeave:
          // The leave position matters for the sequence: x 300 is 250 pixels from the press at 50,
          // so the next press counts 1 although only 100 ms have passed since the first.
          input.Leave(e.x, e.y, e.time, {});
          continue;
      }
      EXPECT_EQ(action.kind, Kind::kClick);
      EXPECT_EQ(action.button, e.button);
      EXPECT_EQ(action.mouse_up, e.step == kRelease);
      EXPECT_EQ(action.click_count, e.count) << "at time " << e.time;
    }
  }
}

// Time alone ends the sequence here: the pointer stays at (40, 30), but 1600 - 1000 = 600 ms is
// over the limit of 500. The position and time must be cleared along with the count, so that
// nothing of the old press is left to compare with.
TEST(OffscreenInput, MoveResetZeroesTheWholeSequence) {
  OffscreenInput input(DoubleClickMetrics{4, 4, 500});
  input.Press(MBT_LEFT, 40, 30, 1000, {}, {});
  input.Move(40, 30, 1600, {}, {});  // still, but too late
  const ClickSequence& s = input.click_sequence();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.time_ms, 0);
}

// Rows with a single modifier tie each field to its own bit, so two swapped flags would fail. The
// last row sets all eight fields, and 0x17F is the sum of the eight flags above it.
TEST(OffscreenInput, MouseFlagsFromModifiersAndButtons) {
  struct Case {
    ModifierState state;
    uint32_t flags;
  } cases[] = {
      {{}, 0},
      {{.shift = true}, EVENTFLAG_SHIFT_DOWN},
      {{.control = true}, EVENTFLAG_CONTROL_DOWN},
      {{.alt = true}, EVENTFLAG_ALT_DOWN},
      {{.caps_lock = true}, EVENTFLAG_CAPS_LOCK_ON},
      {{.num_lock = true}, EVENTFLAG_NUM_LOCK_ON},
      {{.left_button = true}, EVENTFLAG_LEFT_MOUSE_BUTTON},
      {{.middle_button = true}, EVENTFLAG_MIDDLE_MOUSE_BUTTON},
      {{.right_button = true}, EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {{true, true, true, true, true, true, true, true}, 0x17F},
  };
  for (const Case& c : cases) EXPECT_EQ(MouseEventFlags(c.state), c.flags);
}

// The extended bit has opposite meanings for different keys. With Enter it marks the keypad's key,
// while with the arrows and the other navigation keys its absence does. For Shift, a side other
// than kLeft is reported as right, kNone included.
TEST(OffscreenInput, KeyFlagsMarkKeypadAndSide) {
  // No modifiers held, so the flags compared in the table come from the key alone.
  const ModifierState none;
  struct Case {
    KeyIdentity key;
    uint32_t flags;
  } cases[] = {
      {{VK_RETURN, true}, EVENTFLAG_IS_KEY_PAD},  // the keypad's Enter
      {{VK_RETURN, false}, 0},
      {{VK_NUMPAD0}, EVENTFLAG_IS_KEY_PAD},
      {{VK_NUMPAD9}, EVENTFLAG_IS_KEY_PAD},
      {{VK_NUMPAD0 - 1}, 0},
      {{VK_DIVIDE, true}, EVENTFLAG_IS_KEY_PAD},
      {{VK_MULTIPLY}, EVENTFLAG_IS_KEY_PAD},
      {{VK_SUBTRACT}, EVENTFLAG_IS_KEY_PAD},
      {{VK_ADD}, EVENTFLAG_IS_KEY_PAD},
      {{VK_DECIMAL}, EVENTFLAG_IS_KEY_PAD},
      {{VK_CLEAR}, EVENTFLAG_IS_KEY_PAD},
      {{VK_NUMLOCK}, EVENTFLAG_IS_KEY_PAD},
      {{VK_SEPARATOR}, 0},
      {{'A'}, 0},
      {{VK_SHIFT, false, KeySide::kLeft}, EVENTFLAG_IS_LEFT},
      {{VK_SHIFT, false, KeySide::kRight}, EVENTFLAG_IS_RIGHT},
      {{VK_SHIFT, false, KeySide::kNone}, EVENTFLAG_IS_RIGHT},
      {{VK_CONTROL, false, KeySide::kLeft}, EVENTFLAG_IS_LEFT},
      {{VK_CONTROL, true, KeySide::kRight}, EVENTFLAG_IS_RIGHT},
      {{VK_MENU, false, KeySide::kLeft}, EVENTFLAG_IS_LEFT},
      {{VK_MENU, true, KeySide::kRight}, EVENTFLAG_IS_RIGHT},
      {{VK_LWIN, true}, EVENTFLAG_IS_LEFT},
      {{VK_RWIN, true}, EVENTFLAG_IS_RIGHT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyEventFlags(c.key, none), c.flags) << "key 0x" << std::hex << c.key.windows_key_code;
  }
  // Grey navigation keys carry the extended bit; the keypad's do not.
  for (int key : {VK_INSERT, VK_DELETE, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) {
    // Without the extended bit the key comes from the keypad, the reverse of the Enter rows above.
    EXPECT_EQ(KeyEventFlags({key, false}, none), EVENTFLAG_IS_KEY_PAD) << "key 0x" << std::hex << key;
    EXPECT_EQ(KeyEventFlags({key, true}, none), 0u) << "key 0x" << std::hex << key;
  }
  // Modifiers and locks come along; mouse buttons do not.
  const ModifierState all{true, true, true, true, true, true, true, true};
  // 'A' brings no flag of its own, so the result is exactly the modifiers and locks that were
  // passed through.
  EXPECT_EQ(KeyEventFlags({'A'}, all), EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN |
                                           EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON);
}

// The offset is the wanted corner less the shown one: 700 - 600 = 100 across and 580 - 500 = 80
// down. So (799, 599) becomes (899, 679), which lies outside the 800 x 600 view; mapped points are
// not clamped to it.
TEST(OffscreenInput, PointsOverTheShownPopupGoWhereTheBrowserPutIt) {
  struct Case {
    // The first rectangle is where the popup is shown and decides whether a point is inside; the
    // second is where the browser put it and gives the result.
    PopupRects popup;
    int x, y;
    int mapped_x, mapped_y;
  } cases[] = {
      {kDisplaced, 600, 500, 700, 580},  // top-left corner is inside
      {kDisplaced, 799, 599, 899, 679},
      {kDisplaced, 800, 550, 800, 550},  // right and bottom edges are outside
      {kDisplaced, 650, 600, 650, 600},
      {kDisplaced, 599, 550, 599, 550},
      {kDisplaced, 10, 10, 10, 10},
      {{{20, 20, 50, 50}, {20, 20, 50, 50}}, 30, 30, 30, 30},  // not moved
      {{}, 0, 0, 0, 0},                                        // no popup
  };
  for (const Case& c : cases) {
    const CefPoint p = MapPointFromPopup(c.popup, c.x, c.y);
    EXPECT_EQ(p.x, c.mapped_x) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.mapped_y) << c.x << "," << c.y;
  }
  EXPECT_TRUE(PopupDisplaced(kDisplaced));
  // Equal rectangles mean the popup was not moved, so there is no offset to apply.
  EXPECT_FALSE(PopupDisplaced({{20, 20, 50, 50}, {20, 20, 50, 50}}));
}

TEST(OffscreenInput, MouseEventsAreMappedAndCarryFlags) {
  OffscreenInput input;
  const ModifierState held{.control = true, .left_button = true};

  // (650, 550) is over the shown popup, so the browser is told (750, 630).
  MouseAction move = input.Move(650, 550, 0, {}, kDisplaced);
  EXPECT_EQ(move.kind, Kind::kMove);
  EXPECT_TRUE(move.track_leave);
  EXPECT_EQ(move.event, (CefMouseEvent{750, 630, 0}));
  EXPECT_FALSE(input.Move(10, 10, 0, {}, kDisplaced).track_leave) << "asked once until the pointer leaves";

  MouseAction leave = input.Leave(900, 20, 0, held);
  EXPECT_EQ(leave.kind, Kind::kLeave);
  // A leave carries no position, whatever coordinates came in, but keeps the modifier and button
  // flags.
  EXPECT_EQ(leave.event, (CefMouseEvent{0, 0, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON}));
  // The leave used up the earlier request, so the next move has to ask for tracking again, or
  // later leaves would go unnoticed.
  EXPECT_TRUE(input.Move(10, 10, 0, {}, kDisplaced).track_leave);

  MouseAction press = input.Press(MBT_MIDDLE, 610, 510, 0, held, kDisplaced);
  EXPECT_EQ(press.kind, Kind::kClick);
  EXPECT_EQ(press.button, MBT_MIDDLE);
  // The flags repeat the held state as it was given: the middle button being pressed shows in the
  // action's button, not in its flags.
  EXPECT_EQ(press.event, (CefMouseEvent{710, 590, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON}));
}

// The popup's offset is applied to a release only if the press was on the popup too, and the
// release point is over it. Thus (660, 560) turns into (760, 640) after a popup press, while (650,
// 550) stays as it is after a page press.
TEST(OffscreenInput, ReleaseGoesWhereItsPressWent) {
  struct Case {
    const char* name;
    int press_x, press_y, release_x, release_y;
    CefMouseEvent release;
  } cases[] = {
      // Pressed on the page, released over the moved popup: the page still
      // gets its release, at the page's point.
      {"page then popup", 100, 100, 650, 550, {650, 550, 0}},
      {"popup then popup", 650, 550, 660, 560, {760, 640, 0}},
      {"popup then page", 650, 550, 10, 10, {10, 10, 0}},
      {"page then page", 100, 100, 120, 90, {120, 90, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OffscreenInput input;
    // The same popup rectangles go to both calls, so only the remembered press can make the first
    // two cases differ.
    ASSERT_EQ(input.Press(MBT_LEFT, c.press_x, c.press_y, 0, {}, kDisplaced).kind, Kind::kClick);
    MouseAction release = input.Release(MBT_LEFT, c.release_x, c.release_y, {}, kDisplaced);
    EXPECT_EQ(release.kind, Kind::kClick);
    EXPECT_TRUE(release.mouse_up);
    EXPECT_EQ(release.event, c.release);
  }
}

// Shift moves a vertical step to the horizontal axis with its sign kept, {0, -120} to {-120, 0},
// and leaves a step that is already horizontal alone.
TEST(OffscreenInput, WheelScrollsOnlyOverTheWidgetAndShiftTurnsItSideways) {
  struct Case {
    WheelDirection direction;
    bool shift;
    WheelDelta delta;
  } cases[] = {
      {WheelDirection::kUp, false, {0, 120}},    {WheelDirection::kDown, false, {0, -120}},
      {WheelDirection::kLeft, false, {120, 0}},  {WheelDirection::kRight, false, {-120, 0}},
      {WheelDirection::kUp, true, {120, 0}},     {WheelDirection::kDown, true, {-120, 0}},
      {WheelDirection::kRight, true, {-120, 0}},
  };
  for (const Case& c : cases) {
    OffscreenInput input;
    MouseAction wheel =
        input.Wheel(650, 550, 800, 600, WheelStep(c.direction), {.shift = c.shift}, kDisplaced);
    EXPECT_EQ(wheel.kind, Kind::kWheel);
    EXPECT_EQ(wheel.wheel, c.delta) << static_cast<int>(c.direction) << (c.shift ? " with Shift" : "");
    EXPECT_EQ(wheel.event, (CefMouseEvent{750, 630, c.shift ? uint32_t{EVENTFLAG_SHIFT_DOWN} : 0u}));
  }
  // Smooth steps are scaled by -120 on both axes: 0.5 gives -60 and -1.0 gives 120.
  EXPECT_EQ(SmoothWheelStep(0.5, -1.0), (WheelDelta{-60, 120}));
  // 0.25 becomes -30 vertically first, and Shift then turns that sideways.
  EXPECT_EQ(ApplyWheelShift(SmoothWheelStep(0, 0.25), true), (WheelDelta{-30, 0}));

  OffscreenInput input;
  // One point just beyond each edge. The width and height are exclusive, so with 800 x 600 the
  // last point inside is (799, 599).
  for (auto [x, y] : {std::pair{-1, 10}, {800, 10}, {10, -1}, {10, 600}}) {
    EXPECT_EQ(input.Wheel(x, y, 800, 600, WheelStep(WheelDirection::kUp), {}, {}).kind, Kind::kNone)
        << x << "," << y;
  }
}

TEST(OffscreenInput, ShiftDragTiltsWithoutReachingThePage) {
  OffscreenInput input;
  const ModifierState shift{.shift = true, .left_button = true};
  // Shift with the left button starts a tilt instead of a click, so the caller gets no kClick to
  // pass on.
  EXPECT_EQ(input.Press(MBT_LEFT, 10, 10, 0, shift, {}).kind, Kind::kTiltStart);
  EXPECT_TRUE(input.tilt_dragging());

  MouseAction by = input.Move(15, 12, 10, shift, {});
  EXPECT_EQ(by.kind, Kind::kTiltBy);
  EXPECT_EQ(by.tilt_dx, 5);
  EXPECT_EQ(by.tilt_dy, 2);
  // Shift may be let go during the drag; the drag goes on until the release.
  by = input.Move(12, 20, 20, {.left_button = true}, {});
  // Deltas run from the previous move, not from the press: 12 - 15 = -3 and 20 - 12 = 8.
  EXPECT_EQ(by.kind, Kind::kTiltBy);
  EXPECT_EQ(by.tilt_dx, -3);
  EXPECT_EQ(by.tilt_dy, 8);

  // The release ends the tilt even with no modifiers held; a click here would give the page a
  // release without its press.
  EXPECT_EQ(input.Release(MBT_LEFT, 12, 20, {}, {}).kind, Kind::kTiltEnd);
  EXPECT_FALSE(input.tilt_dragging());
  EXPECT_EQ(input.Move(13, 20, 30, {}, {}).kind, Kind::kMove);
  EXPECT_EQ(input.click_sequence().count, 0) << "a tilt press is no click";
}

// A lost grab has two outcomes: during a tilt it ends the drag, and otherwise it becomes an action
// for the page.
TEST(OffscreenInput, LostGrabEndsATiltOtherwiseTellsThePage) {
  OffscreenInput input;
  EXPECT_EQ(input.CaptureLost().kind, Kind::kCaptureLost);
  input.Press(MBT_LEFT, 10, 10, 0, {.shift = true}, {});
  // The release will go elsewhere, so the page snaps back now.
  EXPECT_EQ(input.CaptureLost().kind, Kind::kTiltEnd);
  // Had the tilt survived the lost grab, this move would still come back as kTiltBy.
  EXPECT_EQ(input.Move(20, 20, 10, {}, {}).kind, Kind::kMove);
}

}  // namespace
