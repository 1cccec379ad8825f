// One client per desktop session: a later start shows the first client and
// hands it its address.
#pragma once

#include <string>

// The application's name on the session bus and in the user's runtime folder
// (also the desktop entry's name).
inline constexpr char kApplicationId[] = "cn.quorvel.Client";

// A later start reached this client: bring the main window to the front and
// load the address, if any. Before the main browser exists the address waits
// for the start page to load. UI thread.
void OnLaterStart(const std::string& address);

// Loads an address a later start handed over before there was a main
// browser; nothing otherwise. The main window calls it when a page of the
// main browser has loaded.
void LoadWaitingLaterStartAddress();

// Forgets a waiting address (tests).
void ResetLaterStartForTest();
