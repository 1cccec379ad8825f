// Modal message boxes, and the boxes shown for pages.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win_types.h"

namespace platform {

// Shows a modal box and returns IDOK or IDCANCEL. No caption gives the
// system's default caption ("Error"). Callable from any thread: off the UI
// thread the box is shown on the UI thread and the caller waits for it.
int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption,
               unsigned flags);

// A box shown for a page (its script dialogs, its being hung). It stays above
// its owner but holds up nothing else: the owner's close box, and the rest of
// the program, go on working while it is open, and the program can close it.
struct PageBox {
  HWND owner = nullptr;  // null: a box of its own, kept above all windows
  std::string text;
  std::string caption;
  unsigned flags = MB_OK;     // MB_OK or MB_OKCANCEL, and an MB_ICON* value
  std::string ok_label;       // empty: the toolkit's own
  std::string cancel_label;   // empty: the toolkit's own
  int default_button = IDOK;  // what Enter answers
  std::string check_label;    // a check box under the text; empty: none
};

struct PageBoxAnswer {
  int button = IDCANCEL;  // IDOK, or IDCANCEL (also Esc and the close box of a box with Cancel)
  bool checked = false;   // the check box, when there is one
};

// Called once, on the UI thread, when the box has closed.
using PageBoxDone = std::function<void(PageBoxAnswer answer)>;

// Shows the box and returns at once with its id (never 0); UI thread only. A
// box with OK alone answers IDOK however the user closes it.
int ShowPageBox(const PageBox& box, PageBoxDone done);

// Closes the box as no answer (IDCANCEL, unchecked) if it is still open; its
// done has run when this returns. UI thread only.
void EndPageBox(int id);

}  // namespace platform
