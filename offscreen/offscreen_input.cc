/*
 * Turns pointer, wheel and key input into browser flags and MouseAction values, which the caller
 * carries out. Press, Move and Leave share one click sequence: a press counts up or restarts it,
 * while a move or leave that strays too far or comes too late zeroes it. A press with Shift held
 * starts a tilt drag instead, and until it ends moves become tilt steps and the page gets none of
 * them. Other positions except a leave's are mapped through the popup rectangles, so the browser
 * sees them where it believes its popup is.
 */
#include "offscreen/offscreen_input.h"

#include <cmath>
#include <cstdlib>

uint32_t MouseEventFlags(const ModifierState& state) {
  uint32_t flags = EVENTFLAG_NONE;
  if (state.control) flags |= EVENTFLAG_CONTROL_DOWN;
  if (state.shift) flags |= EVENTFLAG_SHIFT_DOWN;
  if (state.alt) flags |= EVENTFLAG_ALT_DOWN;
  if (state.left_button) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (state.middle_button) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (state.right_button) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (state.num_lock) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (state.caps_lock) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

namespace {

bool IsKeypadKey(const KeyIdentity& key) {
  switch (key.windows_key_code) {
    case VK_RETURN:
      return key.extended;
    // The keypad's navigation keys are the ones without the extended bit.
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      return !key.extended;
    case VK_NUMLOCK:
    case VK_DIVIDE:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_ADD:
    case VK_DECIMAL:
    case VK_CLEAR:
      return true;
    default:
      // The digit keys need no extended-bit test, because VK_NUMPAD0 to VK_NUMPAD9 are a
      // contiguous range of their own, separate from the top-row digits.
      return key.windows_key_code >= VK_NUMPAD0 && key.windows_key_code <= VK_NUMPAD9;
  }
}

}  // namespace

uint32_t KeyEventFlags(const KeyIdentity& key, const ModifierState& state) {
  uint32_t flags = EVENTFLAG_NONE;
  if (state.shift) flags |= EVENTFLAG_SHIFT_DOWN;
  if (state.control) flags |= EVENTFLAG_CONTROL_DOWN;
  if (state.alt) flags |= EVENTFLAG_ALT_DOWN;
  if (state.num_lock) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (state.caps_lock) flags |= EVENTFLAG_CAPS_LOCK_ON;
  if (IsKeypadKey(key)) flags |= EVENTFLAG_IS_KEY_PAD;
  switch (key.windows_key_code) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
      flags |= key.side == KeySide::kLeft ? EVENTFLAG_IS_LEFT : EVENTFLAG_IS_RIGHT;
      break;
    // The two Windows keys have separate key codes, so key.side is not consulted for them.
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
    default:
      break;
  }
  return flags;
}

bool ClickSequenceBroken(const ClickSequence& sequence, int x, int y, double now_ms,
                         const DoubleClickMetrics& metrics) {
  // Integer half of the full width: with width 4 an offset of 2 still continues the sequence and 3
  // breaks it.
  if (std::abs(sequence.x - x) > metrics.width / 2) return true;
  if (std::abs(sequence.y - y) > metrics.height / 2) return true;
  return now_ms - sequence.time_ms > static_cast<double>(metrics.time_ms);
}

int CountPress(ClickSequence& sequence, cef_mouse_button_type_t button, int x, int y, double now_ms,
               const DoubleClickMetrics& metrics) {
  // The test must run before time_ms is overwritten below. Each press renews the time but only a
  // restart moves the position, so with a 500 ms limit presses at 1000, 1400 and 1800 ms count 1,
  // 2, 3, as long as all stay near the first.
  if (ClickSequenceBroken(sequence, x, y, now_ms, metrics) || button != sequence.button) {
    sequence.count = 1;
    sequence.x = x;
    sequence.y = y;
  } else {
    ++sequence.count;
  }
  sequence.button = button;
  sequence.time_ms = now_ms;
  return sequence.count;
}

void TrackPointer(ClickSequence& sequence, int x, int y, double now_ms, const DoubleClickMetrics& metrics) {
  if (!ClickSequenceBroken(sequence, x, y, now_ms, metrics)) return;
  // From zero the next press counts as 1 whichever branch CountPress takes.
  sequence.count = 0;
  sequence.x = 0;
  sequence.y = 0;
  sequence.time_ms = 0;
}

WheelDelta WheelStep(WheelDirection direction) {
  switch (direction) {
    case WheelDirection::kUp:
      return {0, kWheelNotch};
    case WheelDirection::kDown:
      return {0, -kWheelNotch};
    case WheelDirection::kLeft:
      return {kWheelNotch, 0};
    case WheelDirection::kRight:
      return {-kWheelNotch, 0};
  }
  return {};
}

WheelDelta SmoothWheelStep(double dx, double dy) {
  // The signs flip because the input is positive to the right and down, the engine's units to the
  // left and up. Rounding keeps fractions close: dy 0.33 gives -39.6, sent as -40.
  return {static_cast<int>(std::lround(-dx * kWheelNotch)), static_cast<int>(std::lround(-dy * kWheelNotch))};
}

WheelDelta ApplyWheelShift(WheelDelta delta, bool shift) {
  if (!shift) return delta;
  // Any horizontal delta is kept by adding: {30, -120} becomes {-90, 0}.
  return {delta.x + delta.y, 0};
}

namespace {

CefMouseEvent MouseEventAt(CefPoint point, const ModifierState& state) {
  return {point.x, point.y, MouseEventFlags(state)};
}

}  // namespace

MouseAction OffscreenInput::Press(cef_mouse_button_type_t button, int x, int y, double now_ms,
                                  const ModifierState& state, const PopupRects& popups) {
  MouseAction action;
  // Returns before the click count and pressed_outside_popup_ are touched, since the page never
  // learns of this press. The stored position is the base for the first tilt step.
  if (state.shift) {
    tilt_drag_ = true;
    tilt_previous_x_ = x;
    tilt_previous_y_ = y;
    action.kind = MouseAction::Kind::kTiltStart;
    return action;
  }
  action.kind = MouseAction::Kind::kClick;
  action.button = button;
  action.click_count = CountPress(click_, button, x, y, now_ms, metrics_);
  // Remembered for Release, which must send the button up to the same place the press went. An
  // empty popup rectangle is never hit, so without a popup this is true.
  pressed_outside_popup_ = !HitsPopup(popups, x, y);
  action.event = MouseEventAt(MapPointFromPopup(popups, x, y), state);
  return action;
}

MouseAction OffscreenInput::Release(cef_mouse_button_type_t button, int x, int y, const ModifierState& state,
                                    const PopupRects& popups) {
  MouseAction action;
  // Tests the drag and not Shift, so letting go of Shift first still ends the tilt and the page
  // gets no release without a press.
  if (tilt_drag_) {
    tilt_drag_ = false;
    action.kind = MouseAction::Kind::kTiltEnd;
    return action;
  }
  action.kind = MouseAction::Kind::kClick;
  action.button = button;
  action.mouse_up = true;
  // This is 0 if the pointer left the double-click area or time ran out since the press, because
  // Move has then reset the sequence.
  action.click_count = click_.count;
  // A press that went to the page is released on the page, even over a popup
  // that was moved to fit: dropping it would leave the page's button held.
  CefPoint point = pressed_outside_popup_ ? CefPoint{x, y} : MapPointFromPopup(popups, x, y);
  action.event = MouseEventAt(point, state);
  return action;
}

MouseAction OffscreenInput::Move(int x, int y, double now_ms, const ModifierState& state,
                                 const PopupRects& popups) {
  TrackPointer(click_, x, y, now_ms, metrics_);
  MouseAction action;
  if (tilt_drag_) {
    action.kind = MouseAction::Kind::kTiltBy;
    // Steps are relative to the previous move, not to the press: from 100, moves to 104 and 110
    // give 4 and then 6.
    action.tilt_dx = x - tilt_previous_x_;
    action.tilt_dy = y - tilt_previous_y_;
    tilt_previous_x_ = x;
    tilt_previous_y_ = y;
    return action;
  }
  action.kind = MouseAction::Kind::kMove;
  // Asked for only on the first move after construction or a leave; Leave clears the flag so that
  // re-entry asks again.
  action.track_leave = !leave_tracking_;
  leave_tracking_ = true;
  action.event = MouseEventAt(MapPointFromPopup(popups, x, y), state);
  return action;
}

MouseAction OffscreenInput::Leave(int x, int y, double now_ms, const ModifierState& state) {
  TrackPointer(click_, x, y, now_ms, metrics_);
  leave_tracking_ = false;
  MouseAction action;
  action.kind = MouseAction::Kind::kLeave;
  // The real position only serves the click sequence above; the event itself carries the origin.
  action.event = MouseEventAt({0, 0}, state);
  return action;
}

MouseAction OffscreenInput::CaptureLost() {
  MouseAction action;
  if (tilt_drag_) {
    // The release will not come here any more: snap back now instead of
    // tilting on every later move.
    tilt_drag_ = false;
    action.kind = MouseAction::Kind::kTiltEnd;
    return action;
  }
  action.kind = MouseAction::Kind::kCaptureLost;
  return action;
}

MouseAction OffscreenInput::Wheel(int x, int y, int view_width, int view_height, WheelDelta delta,
                                  const ModifierState& state, const PopupRects& popups) {
  MouseAction action;
  // The far edges are exclusive: a width of 800 accepts x from 0 to 799. Outside, the action stays
  // kNone and nothing is sent.
  if (x < 0 || y < 0 || x >= view_width || y >= view_height) return action;
  action.kind = MouseAction::Kind::kWheel;
  action.event = MouseEventAt(MapPointFromPopup(popups, x, y), state);
  action.wheel = ApplyWheelShift(delta, state.shift);
  return action;
}
