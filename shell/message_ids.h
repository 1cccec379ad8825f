// Messages and commands that reach the main window from other threads and
// processes. The numbers are part of the program's contract.
#pragma once

#include "platform/win_types.h"

// Custom window messages (always posted).
inline constexpr UINT WM_CALLERID_START = 32501;   // page switches capture on
inline constexpr UINT WM_CALLERID_STOP = 32502;    // page switches capture off
inline constexpr UINT WM_CALLERID_NUMBER = 32503;  // wParam: ring slot holding a number

// WM_COMMAND ids (low word of wParam).
inline constexpr int ID_UPGRADE_INSTALL = 32001;
inline constexpr int ID_DOWNLOAD_ERROR = 32002;
inline constexpr int ID_UPGRADE_PROGRESS = 32003;
inline constexpr int ID_LOADING_DONE = 32006;
inline constexpr int ID_DOWNLOAD_DONE = 32007;
inline constexpr int ID_QUIT_LOOP = 32500;  // to the hidden message window

inline constexpr int kFirstMainCommand = 32000;
inline constexpr int kLastMainCommand = 32007;
