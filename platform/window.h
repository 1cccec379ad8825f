// Windows and the message queue. The main window keeps a window procedure
// (message, wParam, lParam); everyone else posts to it.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

using WindowProc = LRESULT (*)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

struct WindowClass {
  std::string class_name;
  WindowProc proc = nullptr;
  std::string icon_name;  // icon theme / resource name; empty for none
};

// The desktop's work area (the monitor's area minus panels) in screen pixels.
RECT GetWorkArea();

// Creates a top-level window. WM_CREATE is delivered before this returns; a
// procedure that returns -1 from it makes creation fail (null result).
HWND CreateTopLevelWindow(const WindowClass& cls, const std::string& title, const RECT& rect);

// A hidden window that only receives posted messages.
HWND CreateMessageWindow(const WindowClass& cls);

// A disabled, hidden single-line text field laid out on the parent; it never
// takes input and never shows anything.
HWND CreateHiddenTextField(HWND parent, const RECT& rect);

bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
bool ShowWindow(HWND hwnd, int show_command);
void UpdateWindow(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
std::string GetWindowText(HWND hwnd);
std::string GetClassName(HWND hwnd);

RECT GetClientRect(HWND hwnd);
RECT GetWindowRect(HWND hwnd);  // screen coordinates
POINT ClientToScreen(HWND hwnd, POINT p);

// Moves and sizes a child of a top-level window (or the window itself).
bool SetWindowPos(HWND hwnd, int x, int y, int width, int height);
bool MoveWindowTopmost(HWND hwnd, int x, int y);  // keeps the size, raises it

// Posting is safe from any thread; the procedure runs on the UI thread later.
// A post to a window destroyed before it is delivered is dropped.
bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// UI thread only: runs the procedure now.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Default handling: WM_CLOSE destroys the window; everything else does nothing.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The program's own loop: runs until PostQuitMessage and returns its code.
int RunMessageLoop();
void PostQuitMessage(int exit_code);

// Deferred positioning: every move is kept and all are made when the batch
// ends, in the order they were deferred.
class DeferWindowPos {
 public:
  void Defer(HWND hwnd, int x, int y, int width, int height) { moves_.push_back({hwnd, x, y, width, height}); }
  void End() {
    for (const Move& m : moves_) SetWindowPos(m.hwnd, m.x, m.y, m.w, m.h);
    moves_.clear();
  }

 private:
  struct Move {
    HWND hwnd;
    int x, y, w, h;
  };
  std::vector<Move> moves_;
};

// A top-level window with exactly this class and title, or null. In a web
// process: one of the browser process's windows, as they were when the web
// process started; posts to it travel to that process.
HWND FindWindow(const std::string& class_name, const std::string& title);

// Messages another process may post to this window, declared by the window's
// owner (as a message filter would). Posts from other processes of anything
// else are dropped; the process's own posts are not affected. False when
// hwnd is not a window.
bool AllowCrossProcessMessage(HWND hwnd, UINT message);

// Whether the calling thread is the UI thread: the one that runs the message
// loop and may touch windows. Every other thread only posts.
bool IsUiThread();

}  // namespace platform
