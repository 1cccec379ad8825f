// The caller numbers on their way from the listener thread to the main window.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Slots of 36 bytes, each a NUL-terminated number. Each stored number gets a
// sequence number, which travels with the slot index in the window message:
// a slot that was rewritten before the window read it no longer answers to
// the old sequence, so the window never gets a newer number under an older
// message, nor one number twice. The ring holds about a second of a line that
// rings 1 000 times a second, so a main loop that pauses loses nothing; only a
// flood far beyond any real line overruns it, and then the oldest are lost.
class CallerNumberRing {
 public:
  static constexpr size_t kSlots = 1024;
  static constexpr size_t kSlotBytes = 36;

  // Listener thread. Empties the slot; whatever it held can no longer be taken.
  void Clear(size_t slot);
  // Listener thread. Stores the number (cut to 35 bytes) and returns its
  // sequence number, never 0.
  uint64_t Store(size_t slot, std::string_view number);
  // Main window. The number stored in the slot under seq, once; false when the
  // slot is out of range, was cleared or rewritten since, or was taken already.
  bool Take(size_t slot, uint64_t seq, std::string* number);
  // Main window. Appends every number still waiting whose sequence is at most
  // seq, oldest first, and takes them; returns how many. One message thus
  // hands over whatever came before it, and the later messages of those
  // numbers find nothing.
  size_t TakeUpTo(uint64_t seq, std::vector<std::string>* numbers);
  // The sequence number of the last number stored; 0 before the first.
  uint64_t LastSequence() const { return last_seq_.load(); }
  // Main window. How many numbers were overwritten or cleared before anyone
  // took them since the last call (a window that held them too long).
  size_t TakeDropped();

 private:
  struct Slot {
    char bytes[kSlotBytes] = {};
    uint64_t seq = 0;  // 0: nothing to take
  };
  std::mutex mu_;  // the window must not read a slot the listener is writing
  std::array<Slot, kSlots> slots_;
  uint64_t taken_through_ = 0;  // TakeUpTo has handed over every number up to here
  size_t dropped_ = 0;          // untaken numbers overwritten since TakeDropped
  std::atomic<uint64_t> last_seq_{0};
};
