// What the user32 files of this backend share.
#pragma once

#include "platform/win32/windows_api.h"

namespace platform::win32 {

// Gives a message to the modeless dialog it belongs to (Tab, Enter, Esc);
// true when a dialog took it.
bool TranslateDialogMessage(MSG* message);

// A RECT of the seam from the system's, and back.
inline ::RECT FromNative(const WinRECT& r) { return {r.left, r.top, r.right, r.bottom}; }
inline WinRECT ToNative(const ::RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace platform::win32
