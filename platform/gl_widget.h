// A child window drawn with OpenGL that hands its raw input to a client: the
// off-screen browser's widget. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_types.h"

namespace platform {

// Keys and buttons held, as they are after the event (a press includes its
// own button, a release no longer does).
struct InputModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool caps_lock = false;  // toggled on
  bool num_lock = false;   // toggled on
  bool left_button = false;
  bool middle_button = false;
  bool right_button = false;
};

struct GlWidgetEvent {
  enum class Kind {
    kPress,      // button, x, y
    kRelease,    // button, x, y
    kMove,       // x, y
    kLeave,      // x, y: the pointer left the widget
    kWheel,      // x, y, wheel_x, wheel_y
    kKeyDown,    // key fields
    kKeyUp,      // key fields
    kFocusIn,
    kFocusOut,
    kGrabLost,   // the pointer grab of a press went elsewhere
    kResize,     // width, height
  };
  Kind kind = Kind::kMove;
  double time_ms = 0;  // the event's own time
  int x = 0, y = 0;    // widget coordinates
  int button = 0;      // 1 left, 2 middle, 3 right
  // Wheel: notches (fractions for smooth scrolling), positive x right,
  // positive y down.
  double wheel_x = 0, wheel_y = 0;
  InputModifiers modifiers;
  // Keys: the Windows virtual-key code (0 when none), whether Windows would
  // set the extended bit, which of a Shift/Ctrl/Alt pair (0 none, 1 left,
  // 2 right), the platform's key code and the typed character.
  int windows_key_code = 0;
  bool extended = false;
  int side = 0;
  int native_key_code = 0;
  uint32_t character = 0;
  bool repeat = false;
  int width = 0, height = 0;
};

class GlWidgetClient {
 public:
  virtual void OnGlWidgetEvent(const GlWidgetEvent& event) = 0;
  // The widget's GL context is current in each of these.
  virtual void OnGlRealized() = 0;
  virtual void OnGlRender() = 0;
  virtual void OnGlUnrealize() = 0;
  // The widget is gone; nothing is called after this.
  virtual void OnGlWidgetDestroyed() = 0;

 protected:
  ~GlWidgetClient() = default;
};

// Creates the widget in the client area of a top-level window and shows it;
// null on failure. The client must live until OnGlWidgetDestroyed.
HWND CreateGlWidget(HWND parent, const RECT& rect, GlWidgetClient* client);
// Makes the widget's context current; false when the widget has none (not
// realized, destroyed, or GL unavailable).
bool MakeGlWidgetCurrent(HWND widget);
// Asks for OnGlRender at the next frame.
void QueueGlWidgetRender(HWND widget);
void FocusGlWidget(HWND widget);
// Shows a cursor of the toolkit's own kind over the widget (null: default).
void SetGlWidgetCursor(HWND widget, void* native_cursor);
// Widget size, and its origin in screen coordinates; false when gone.
bool GetGlWidgetGeometry(HWND widget, RECT& client, POINT& screen_origin);

// Runs task on the UI thread after delay_ms; callable from any thread.
void PostDelayedUiTask(unsigned delay_ms, std::function<void()> task);

// The desktop's double-click rectangle (full width and height) and time.
struct DoubleClickSettings {
  int width = 4;
  int height = 4;
  unsigned time_ms = 500;
};
DoubleClickSettings GetDoubleClickSettings();

}  // namespace platform
