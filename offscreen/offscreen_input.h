// Translation of the off-screen widget's pointer and keyboard input into
// browser input. Nothing here touches a window or a browser: the widget feeds
// its events in and performs the returned actions on the browser host and the
// renderer, so the whole sequence logic is testable on its own.
#pragma once

#include <cstdint>

#include "cef/cef_input.h"
#include "offscreen/popup_rects.h"
#include "platform/gl_widget.h"

// Keys and buttons as they are after the event: the widget's own record.
using ModifierState = platform::InputModifiers;

uint32_t MouseEventFlags(const ModifierState& state);

enum class KeySide { kNone, kLeft, kRight };

// A key as Windows names it: virtual-key code, the extended-key bit (set for
// the grey navigation keys and the keypad's Enter, clear for the keypad's own
// navigation keys) and, for Shift, Ctrl and Alt, which of the pair it is.
struct KeyIdentity {
  int windows_key_code = 0;
  bool extended = false;
  KeySide side = KeySide::kNone;
};

uint32_t KeyEventFlags(const KeyIdentity& key, const ModifierState& state);

// The desktop's double-click rectangle (full width and height, centred on the
// first press) and time.
struct DoubleClickMetrics {
  int width = 4;
  int height = 4;
  unsigned time_ms = 500;
};

// The running click sequence: first press position, latest press time and
// button, and the count sent with every press and release.
struct ClickSequence {
  int x = 0;
  int y = 0;
  double time_ms = 0;
  cef_mouse_button_type_t button = MBT_LEFT;
  int count = 0;
};

// True when (x, y) at now_ms no longer continues the sequence: too far from
// the first press on either axis, or too late after the latest press.
bool ClickSequenceBroken(const ClickSequence& sequence, int x, int y, double now_ms,
                         const DoubleClickMetrics& metrics);

// A press: continues the sequence or starts a new one; returns the count.
int CountPress(ClickSequence& sequence, cef_mouse_button_type_t button, int x, int y, double now_ms,
               const DoubleClickMetrics& metrics);

// A move or leave: a pointer that has broken the sequence resets it to zero.
void TrackPointer(ClickSequence& sequence, int x, int y, double now_ms, const DoubleClickMetrics& metrics);

// Wheel deltas in the engine's units: 120 a notch, positive y scrolls up and
// positive x scrolls left.
inline constexpr int kWheelNotch = 120;
struct WheelDelta {
  int x = 0;
  int y = 0;
  bool operator==(const WheelDelta&) const = default;
};
enum class WheelDirection { kUp, kDown, kLeft, kRight };
WheelDelta WheelStep(WheelDirection direction);
// Smooth scrolling: notch fractions with positive dx right and positive dy down.
WheelDelta SmoothWheelStep(double dx, double dy);
// Shift turns the wheel sideways: the vertical delta moves to the horizontal axis.
WheelDelta ApplyWheelShift(WheelDelta delta, bool shift);

// What the widget does for one event. Kinds and what to call:
//   kClick        host SendMouseClickEvent(event, button, mouse_up, click_count)
//   kMove         if track_leave, ask for a leave notification; host SendMouseMoveEvent(event, false)
//   kLeave        host SendMouseMoveEvent(event, true)
//   kWheel        host SendMouseWheelEvent(event, wheel.x, wheel.y)
//   kCaptureLost  host SendCaptureLostEvent()
//   kTiltStart    nothing is sent (a tilt drag began)
//   kTiltBy       renderer AddTilt(tilt_dx, tilt_dy), then schedule a redraw
//   kTiltEnd      renderer SetTilt(0, 0), then schedule a redraw
//   kNone         nothing
struct MouseAction {
  enum class Kind { kNone, kClick, kMove, kLeave, kWheel, kCaptureLost, kTiltStart, kTiltBy, kTiltEnd };
  Kind kind = Kind::kNone;
  CefMouseEvent event;
  cef_mouse_button_type_t button = MBT_LEFT;
  bool mouse_up = false;
  int click_count = 0;
  bool track_leave = false;
  WheelDelta wheel;
  int tilt_dx = 0;
  int tilt_dy = 0;
};

// The widget's input state: the click sequence, whether the latest press was
// outside the popup, leave tracking and the Shift+drag tilt. One per widget,
// used on the thread that receives the widget's events.
class OffscreenInput {
 public:
  explicit OffscreenInput(DoubleClickMetrics metrics = {}) : metrics_(metrics) {}

  // Positions are in widget coordinates; popups is the renderer's current pair.
  // On a press the widget also grabs the pointer and takes the focus.
  MouseAction Press(cef_mouse_button_type_t button, int x, int y, double now_ms, const ModifierState& state,
                    const PopupRects& popups);
  MouseAction Release(cef_mouse_button_type_t button, int x, int y, const ModifierState& state,
                      const PopupRects& popups);
  MouseAction Move(int x, int y, double now_ms, const ModifierState& state, const PopupRects& popups);
  MouseAction Leave(int x, int y, double now_ms, const ModifierState& state);
  // The pointer grab went elsewhere.
  MouseAction CaptureLost();
  // Only a pointer inside the view_width x view_height widget scrolls it.
  MouseAction Wheel(int x, int y, int view_width, int view_height, WheelDelta delta, const ModifierState& state,
                    const PopupRects& popups);

  const ClickSequence& click_sequence() const { return click_; }
  bool tilt_dragging() const { return tilt_drag_; }

 private:
  DoubleClickMetrics metrics_;
  ClickSequence click_;
  bool pressed_outside_popup_ = false;
  bool leave_tracking_ = false;
  bool tilt_drag_ = false;
  int tilt_previous_x_ = 0;
  int tilt_previous_y_ = 0;
};
