// The Windows API beside platform/win_types.h. The seam gives HWND, RECT,
// POINT, LPARAM and LRESULT names of its own, and the API's A/W macros
// (MessageBox, PostMessage, ...) would rename the seam's functions; so the
// seam's types come first, the API's are renamed Win* while its headers are
// read, and the macros that collide with the seam's names are dropped. Every
// file of this backend includes this first.
#pragma once

#include "platform/win_types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define HWND WinHWND
#define RECT WinRECT
#define POINT WinPOINT
#define LPARAM WinLPARAM
#define LRESULT WinLRESULT

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <softpub.h>
#include <tlhelp32.h>
#include <wintrust.h>
// clang-format on

#undef HWND
#undef RECT
#undef POINT
#undef LPARAM
#undef LRESULT

// The seam's functions of the same names; this backend calls the W forms.
#undef CreateDirectory
#undef DefWindowProc
#undef FindWindow
#undef GetClassName
#undef GetPrivateProfileInt
#undef GetWindowText
#undef MessageBox
#undef PostMessage
#undef RemoveDirectory
#undef SendMessage
#undef SetDlgItemText
#undef WritePrivateProfileString

// windows.h spells HWND_MESSAGE, HWND_TOPMOST and their kind as casts to
// HWND, which now names the seam's handle: Native() turns them back.

namespace platform::win32 {

// The seam's handles are the system's own.
inline WinHWND Native(HWND hwnd) { return reinterpret_cast<WinHWND>(hwnd); }
inline HWND Handle(WinHWND hwnd) { return reinterpret_cast<HWND>(hwnd); }

}  // namespace platform::win32
