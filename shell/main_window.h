// The main window: hosts the main browser and takes every posted message.
#pragma once

#include <string>

#include "browser/client_browser_handler.h"
#include "platform/window.h"

struct MainWindowTexts {
  std::string title;         // string-table entry 102
  std::string class_name;    // entry 109
  std::string widget_class;  // entry 110, for the off-screen widget
};

// Registers the class, creates the window shown maximised; false on failure.
bool CreateMainWindow(const MainWindowTexts& texts);

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

HWND MainWindowHandle();
CefRefPtr<ClientBrowserHandler> MainBrowserHandler();

// At exit: stops what the window started and what may outlive it (the
// caller-ID listener), should the window not have been destroyed.
void ShutDownMainWindow();
// Forgets the window's state (tests).
void ResetMainWindowForTest();
