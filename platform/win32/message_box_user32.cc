#include "platform/win32/windows_api.h"

#include "platform/message_box.h"
#include "platform/win32/text_win32.h"

namespace platform {

// MessageBoxW may be called from any thread: it runs a modal loop of its own
// on the caller's, owned by the given window.
int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  const std::wstring wide_caption = caption ? win32::Wide(*caption) : std::wstring();
  const int answer = MessageBoxW(win32::Native(owner), win32::Wide(text).c_str(),
                                 caption ? wide_caption.c_str() : nullptr, flags);
  return answer == IDOK || answer == IDYES ? IDOK : IDCANCEL;
}

}  // namespace platform
