// The one check for state that only the UI thread may touch.
#pragma once

// Ends the program with a message naming `where` when called on any thread
// but the UI thread: touching UI-thread-only state elsewhere would be a race.
void RequireUiThread(const char* where);
