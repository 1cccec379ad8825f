// Capture of incoming calls: a thread that receives caller numbers over UDP
// and hands each one to the main window, which owns the listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win_types.h"

// Told where the listener thread is, so that a test can act at a known point.
// Called on the listener thread, except OnThreadStarted.
class CallerIdObserver {
 public:
  enum class Phase {
    kBusy,       // between datagrams
    kReceiving,  // committed to reading the next datagram
  };
  virtual void OnThreadStarted() {}
  virtual void OnPhase(Phase) {}
  virtual void OnDatagramHandled() {}

 protected:
  ~CallerIdObserver() = default;
};

class CallerIdListener {
 public:
  // Numbers go to notify_window as WM_CALLERID_NUMBER, wParam the ring slot,
  // lParam the number's sequence. The observer, if any, outlives the listener.
  explicit CallerIdListener(HWND notify_window, CallerIdObserver* observer = nullptr);
  // Stops the thread.
  ~CallerIdListener();
  CallerIdListener(const CallerIdListener&) = delete;
  CallerIdListener& operator=(const CallerIdListener&) = delete;

  // On WM_CALLERID_START: listening on (which also resumes a paused thread),
  // and the thread started unless it runs or is dead.
  void Start();
  // On WM_CALLERID_STOP: listening off. The thread keeps its socket and drops
  // every datagram that comes until Start, so none is handed over late.
  void Pause();
  // At exit: wakes the thread from its receive and joins it; its
  // socket is closed. A thread held by a message box that the UI thread can
  // no longer show is left to end with the process instead of being waited
  // for. Start does nothing afterwards.
  void Stop();

  // On WM_CALLERID_NUMBER: the number the message announces, once. False when
  // the slot is outside the ring, was reused since, or was taken already.
  bool TakeNumber(size_t slot, uint64_t seq, std::string* number);
  // On WM_CALLERID_NUMBER: every number still waiting up to the message's
  // sequence, oldest first, each once; later messages of those find nothing.
  size_t TakeNumbersUpTo(uint64_t seq, std::vector<std::string>* numbers);
  // The sequence of the last number received; 0 before the first.
  uint64_t LastSequence() const;
  // How many numbers were lost since the last call because the ring was full
  // of numbers nobody took.
  size_t TakeDropped();

  // The thread has been started and has not given up its port (false at
  // start); a thread that could not start or open its socket stays "started".
  bool IsStarted() const;

 private:
  struct Shared;  // what the thread and the listener share
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
