// The caller numbers on their way from the listener thread to the main window.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// Eight slots of 36 bytes, each a NUL-terminated number. Each stored number
// gets a sequence number, which travels with the slot index in the window
// message: a slot that was rewritten before the window read it no longer
// answers to the old sequence, so the window never gets a newer number under
// an older message, nor one number twice. Under overrun the oldest are lost.
class CallerNumberRing {
 public:
  static constexpr size_t kSlots = 8;
  static constexpr size_t kSlotBytes = 36;

  // Listener thread. Empties the slot; whatever it held can no longer be taken.
  void Clear(size_t slot);
  // Listener thread. Stores the number (cut to 35 bytes) and returns its
  // sequence number, never 0.
  uint64_t Store(size_t slot, std::string_view number);
  // Main window. The number stored in the slot under seq, once; false when the
  // slot is out of range, was cleared or rewritten since, or was taken already.
  bool Take(size_t slot, uint64_t seq, std::string* number);
  // The sequence number of the last number stored; 0 before the first.
  uint64_t LastSequence() const { return last_seq_.load(); }

 private:
  struct Slot {
    std::mutex mu;  // the window must not read a slot the listener is writing
    char bytes[kSlotBytes] = {};
    uint64_t seq = 0;  // 0: nothing to take
  };
  std::array<Slot, kSlots> slots_;
  std::atomic<uint64_t> last_seq_{0};
};
