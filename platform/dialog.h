// Modeless dialogs laid out from dialog templates (sizes in dialog units).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

struct DialogControl {
  // kStaticLeft: left and top aligned, wrapped inside its rectangle.
  enum Kind { kPushButton, kDefPushButton, kStaticLeft, kStaticCenter, kStaticCenterVCenter, kProgressBar };
  Kind kind;
  int id;
  std::string text;
  int x, y, width, height;  // dialog units
};

struct DialogTemplate {
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string caption;
  std::string role;           // names the dialog to the desktop and its tools
  bool has_caption = false;   // title bar
  // Close box; without it the window manager's close requests are refused.
  bool system_menu = false;
  bool disabled = false;      // takes no input
  bool topmost = false;
  bool tool_window = false;   // no taskbar entry
  // Centred on the work area of the monitor under the pointer (x and y
  // unused); one larger than the work area keeps its top-left corner there.
  bool center = false;
  bool foreground = false;    // asks to be the active window when shown
  // The window's icon: the folder of the program's resources that holds it
  // in its sizes (on GTK a GResource path with one image per size).
  std::string icon;
  // Where the platform keeps layouts and icons as program resources
  // (Windows): the DIALOG resource with this same layout, used in place of
  // the fields above when the program carries it, and the icon resource.
  int resource_id = 0;
  int icon_id = 0;
  std::string font_name;
  int font_points = 8;
  std::vector<DialogControl> controls;
};

// Called with a control id (IDOK / IDCANCEL for Enter / Esc and the close box).
using DialogCommandHandler = std::function<void(int control_id)>;

// Creates the dialog hidden; null on failure. owner may be null.
HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND owner, DialogCommandHandler on_command);
HWND GetDlgItem(HWND dialog, int control_id);

void ProgressSetRange(HWND progress, int low, int high);
void ProgressSetPos(HWND progress, int pos);
int ProgressGetPos(HWND progress);
// The text of a static control.
void SetDlgItemText(HWND dialog, int control_id, const std::string& text);

// Timers stop when their window is destroyed.
void SetTimer(HWND hwnd, int timer_id, unsigned period_ms, std::function<void()> callback);
void KillTimer(HWND hwnd, int timer_id);

}  // namespace platform
