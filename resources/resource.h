// The program's ids, kept together as a resource script's header keeps them:
// string table, dialogs and their controls, the messages and commands that
// reach the main window, and the caller-ID port. The numbers are part of the
// program's contract.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// String table.
inline constexpr int IDS_APP_TITLE = 102;
inline constexpr int IDC_CLIENT = 109;  // the main window's class name
inline constexpr int IDS_OSR_WIDGET_CLASS = 110;

// Dialogs and their controls.
inline constexpr int IDD_UPGRADE_PROGRESS = 130;
inline constexpr int IDD_LOADING = 132;
inline constexpr int IDD_DOWNLOAD_DONE = 143;
inline constexpr int IDC_UPGRADE_PROGRESS_BAR = 1000;
inline constexpr int IDC_UPGRADE_TEXT = 1015;
inline constexpr int IDC_LOADING_TEXT = 1022;
inline constexpr int IDC_LOADING_PROGRESS = 1031;
inline constexpr int IDC_DOWNLOAD_DONE_TEXT = 1032;

// Custom window messages to the main window (always posted).
inline constexpr UINT WM_CALLERID_START = 32501;   // page switches capture on
inline constexpr UINT WM_CALLERID_STOP = 32502;    // page switches capture off
inline constexpr UINT WM_CALLERID_NUMBER = 32503;  // wParam: ring slot holding a number

// Process message from a render process: one line for the daily log (what
// it refused a page). A page could send it too; it could log the same text
// with console.log.
inline constexpr char kLogLineMessage[] = "ClientRenderer.LogLine";

// Process message from a render process: a page's app.print, (token,
// printer or "", copies, paper width in mm or 0, the calling frame's
// document or "" for the main frame's, the address it resolves against). Its outcome goes back to
// the page as kPrintOutcomeMessage (token, "queued" or "failed", reason).
inline constexpr char kPrintMessage[] = "ClientRenderer.Print";
inline constexpr char kPrintOutcomeMessage[] = "app.print";
inline constexpr int kMinPrintCopies = 1;
inline constexpr int kMaxPrintCopies = 99;
// Receipt rolls are 58 or 80 mm wide; nothing narrower or wider than a
// sheet of A3 is paper.
inline constexpr double kMinPaperWidthMm = 20;
inline constexpr double kMaxPaperWidthMm = 300;

// WM_COMMAND ids (low word of wParam).
inline constexpr int ID_UPGRADE_INSTALL = 32001;
inline constexpr int ID_DOWNLOAD_ERROR = 32002;
inline constexpr int ID_UPGRADE_PROGRESS = 32003;
inline constexpr int ID_LOADING_DONE = 32006;
inline constexpr int ID_DOWNLOAD_DONE = 32007;
inline constexpr int ID_MAIN_PAGE_SETTLED = 32008;  // the main frame's load ended or failed
inline constexpr int ID_UPGRADE_CHECKED = 32009;    // a package's check has finished
inline constexpr int ID_QUIT_LOOP = 32500;  // to the hidden message window

// The main window answers every command in this range itself.
inline constexpr int kFirstMainCommand = 32000;
inline constexpr int kLastMainCommand = 32009;

// The UDP port caller-ID sources send to.
inline constexpr uint16_t kCallerIdPort = 53526;
