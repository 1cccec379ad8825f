// Windows and the message queue on user32. The seam's window procedure gets
// the system's messages unchanged; handles are the system's own.
#include "platform/win32/user32.h"

#include <map>
#include <mutex>

#include "platform/win32/text_win32.h"
#include "platform/window.h"

namespace platform {

using win32::Handle;
using win32::Native;
using win32::Wide;

namespace {

// The seam's procedure rides in the window's user data from WM_NCCREATE on.
WinLRESULT CALLBACK Trampoline(WinHWND hwnd, UINT message, WPARAM wparam, WinLPARAM lparam) {
  // The create parameter is the WindowProc that CreateTopLevelWindow or CreateMessageWindow
  // passed. It is stored before the lookup below, so the procedure also sees this message and the
  // WM_CREATE after it.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto proc = reinterpret_cast<WindowProc>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages can arrive before WM_NCCREATE, such as WM_GETMINMAXINFO; no procedure is stored yet,
  // so they get the default handling.
  if (!proc) return DefWindowProcW(hwnd, message, wparam, lparam);
  return proc(Handle(hwnd), message, wparam, lparam);
}

// Registers a class name once per process and remembers the result, a failure included, so a
// failed name is not tried again. The first caller's icon stays with the name, but the procedure
// is set per window, so two callers may share a name with different procedures.
bool RegisterOnce(const WindowClass& cls) {
  static std::mutex lock;
  static std::map<std::string, bool> registered;
  std::lock_guard<std::mutex> hold(lock);
  auto it = registered.find(cls.class_name);
  if (it != registered.end()) return it->second;
  // A named local, because wc holds only a pointer to its characters until RegisterClassExW has
  // run.
  const std::wstring name = Wide(cls.class_name);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Trampoline;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour is given as a brush by its index plus one, which keeps index 0 apart from "no
  // brush".
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  if (!cls.icon_name.empty()) wc.hIcon = LoadIconW(wc.hInstance, Wide(cls.icon_name).c_str());
  return registered[cls.class_name] = RegisterClassExW(&wc) != 0;
}

}  // namespace

RECT GetWorkArea() {
  // Zeroed, so a failed call yields an empty rectangle rather than stray values.
  WinRECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return win32::FromNative(area);
}

// The rectangle is the outer one, frame included: {100, 50, 900, 650} makes a window of 800 by 600
// at (100, 50). Without WS_VISIBLE it stays hidden until ShowWindow. The procedure travels as the
// create parameter, where Trampoline picks it up.
HWND CreateTopLevelWindow(const WindowClass& cls, const std::string& title, const RECT& rect) {
  if (!RegisterOnce(cls)) return nullptr;
  return Handle(CreateWindowExW(0, Wide(cls.class_name).c_str(), Wide(title).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left, rect.top, rect.width(),
                                rect.height(), nullptr, nullptr, GetModuleHandleW(nullptr),
                                reinterpret_cast<void*>(cls.proc)));
}

// HWND_MESSAGE as parent makes a message-only window, which gets no broadcasts and which
// FindWindow does not find.
HWND CreateMessageWindow(const WindowClass& cls) {
  if (!RegisterOnce(cls)) return nullptr;
  return Handle(CreateWindowExW(0, Wide(cls.class_name).c_str(), L"", 0, 0, 0, 0, 0, Native(HWND_MESSAGE), nullptr,
                                GetModuleHandleW(nullptr), reinterpret_cast<void*>(cls.proc)));
}

// Uses the system's EDIT class, so neither RegisterOnce nor Trampoline is involved. The rectangle
// is in the parent's client coordinates.
HWND CreateHiddenTextField(HWND parent, const RECT& rect) {
  return Handle(CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_DISABLED, rect.left, rect.top, rect.width(),
                                rect.height(), Native(parent), nullptr, GetModuleHandleW(nullptr), nullptr));
}

// The system lets only the thread that created a window destroy it.
bool DestroyWindow(HWND hwnd) { return ::DestroyWindow(Native(hwnd)); }
bool IsWindow(HWND hwnd) { return hwnd && ::IsWindow(Native(hwnd)); }
// The result tells whether the window was visible before, not whether the call succeeded.
bool ShowWindow(HWND hwnd, int show_command) { return ::ShowWindow(Native(hwnd), show_command); }
void UpdateWindow(HWND hwnd) { ::UpdateWindow(Native(hwnd)); }
bool IsWindowVisible(HWND hwnd) { return ::IsWindowVisible(Native(hwnd)); }
bool IsIconic(HWND hwnd) { return ::IsIconic(Native(hwnd)); }
bool IsZoomed(HWND hwnd) { return ::IsZoomed(Native(hwnd)); }

std::string GetWindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(Native(hwnd));
  // One more than the length, for the terminator: "Hello" needs 6. The reported length may exceed
  // the real one, so the text is then cut to the count actually copied.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(Native(hwnd), text.data(), n + 1)));
  return win32::Utf8(text);
}

std::string GetClassName(HWND hwnd) {
  wchar_t name[256];
  const int n = GetClassNameW(Native(hwnd), name, 256);
  return win32::Utf8(std::wstring_view(name, n > 0 ? static_cast<size_t>(n) : 0));
}

RECT GetClientRect(HWND hwnd) {
  WinRECT r{};
  ::GetClientRect(Native(hwnd), &r);
  return win32::FromNative(r);
}

RECT GetWindowRect(HWND hwnd) {
  WinRECT r{};
  ::GetWindowRect(Native(hwnd), &r);
  return win32::FromNative(r);
}

POINT ClientToScreen(HWND hwnd, POINT p) {
  WinPOINT native{p.x, p.y};
  ::ClientToScreen(Native(hwnd), &native);
  return {native.x, native.y};
}

bool SetWindowPos(HWND hwnd, int x, int y, int width, int height) {
  // SWP_NOZORDER makes the null second argument ignored, and SWP_NOACTIVATE leaves the active
  // window as it is.
  return ::SetWindowPos(Native(hwnd), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MoveWindowTopmost(HWND hwnd, int x, int y) {
  // SWP_NOSIZE makes the zero width and height ignored. Activation is not suppressed here, unlike
  // in SetWindowPos above.
  return ::SetWindowPos(Native(hwnd), Native(HWND_TOPMOST), x, y, 0, 0, SWP_NOSIZE);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostMessageW(Native(hwnd), message, wparam, lparam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(Native(hwnd), message, wparam, lparam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The system's whole default handling runs here, not just the closing on WM_CLOSE.
  return DefWindowProcW(Native(hwnd), message, wparam, lparam);
}

int RunMessageLoop() {
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; "> 0" ends the loop on both, where a
  // plain truth test would go on after an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A message the dialog took is already handled; dispatching it as well would deliver it twice.
    if (win32::TranslateDialogMessage(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

// The "::" is essential: without it the call would resolve to this very function and recurse.
void PostQuitMessage(int exit_code) { ::PostQuitMessage(exit_code); }

HWND FindWindow(const std::string& class_name, const std::string& title) {
  // The system compares both strings without regard to case and looks at top-level windows only.
  return Handle(FindWindowW(Wide(class_name).c_str(), Wide(title).c_str()));
}

// Opens the filter for this one window and this one message, so each message needs its own call.
bool AllowCrossProcessMessage(HWND hwnd, UINT message) {
  // The filter of user interface privilege isolation: an elevated client
  // takes these from the (unelevated) renderer processes.
  return ::IsWindow(Native(hwnd)) && ChangeWindowMessageFilterEx(Native(hwnd), message, MSGFLT_ALLOW, nullptr);
}

}  // namespace platform
