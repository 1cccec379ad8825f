// Start-up, the message loop in either mode, and shutdown.
#pragma once

#include "platform/win_types.h"

// The program: returns the process exit code.
int ClientMain(int argc, char** argv);

// Ends the main message loop in either loop mode; callable on any thread.
void EndMainLoop();

// The hidden message window of the multi-threaded loop mode; null otherwise.
HWND MessageWindow();
LRESULT MessageWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
