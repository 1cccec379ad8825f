// Capture of incoming calls: a thread that receives caller numbers over UDP
// and hands each one to the main window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

inline constexpr uint16_t kCallerIdPort = 53526;

// Numbers are received and posted only while true (true at start). The main
// thread writes it; the listener thread reads it.
extern std::atomic<bool> listening_enabled;
// The listener thread has been started and has not given up its port (false
// at start). The main thread sets it; the listener clears it after a failed bind.
extern std::atomic<bool> listener_started;

// Main thread, on WM_CALLERID_START: listening on, and the listener thread
// started unless it already runs. Numbers go to notify_window as
// WM_CALLERID_NUMBER, wParam the ring slot, lParam the number's sequence.
void StartCallerIdListener(HWND notify_window);
// Main thread, on WM_CALLERID_STOP: listening off. The thread keeps its socket.
void StopCallerIdListener();

// Main thread, on WM_CALLERID_NUMBER: the number the message announces, once.
// False when the slot is 8 or more, was reused since, or was taken already.
bool TakeCallerNumber(size_t slot, uint64_t seq, std::string* number);

// ---- Test support only: the program itself never calls these. ----

struct CallerIdTestCounters {
  unsigned threads_started;    // listener threads launched
  uint64_t datagrams_handled;  // datagrams the listener has finished with
  bool paused;                 // waiting for listening to be switched on
  bool receiving;              // committed to reading the next datagram
};
CallerIdTestCounters CallerIdCountersForTest();
// Ends the listener thread (waking it from its receive), closes its socket and
// puts every flag, counter and the ring back to their state at program start.
void ResetCallerIdForTest();
