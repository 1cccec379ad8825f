// The UI thread on Windows: the thread that started the program, whose
// message loop owns the windows.
#include "platform/win32/windows_api.h"

#include "platform/window.h"

namespace platform {
namespace {

// Static initialisation runs on the starting thread, before main.
const DWORD ui_thread = GetCurrentThreadId();

}  // namespace

bool IsUiThread() { return GetCurrentThreadId() == ui_thread; }

}  // namespace platform
