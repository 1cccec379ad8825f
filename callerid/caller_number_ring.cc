#include "callerid/caller_number_ring.h"

#include <algorithm>
#include <cstring>

void CallerNumberRing::Clear(size_t slot) {
  if (slot >= kSlots) return;
  Slot& entry = slots_[slot];
  std::lock_guard<std::mutex> lock(entry.mu);
  std::memset(entry.bytes, 0, sizeof entry.bytes);
  entry.seq = 0;
}

uint64_t CallerNumberRing::Store(size_t slot, std::string_view number) {
  if (slot >= kSlots) return 0;
  const uint64_t seq = last_seq_.load() + 1;  // one writer: no lost updates
  Slot& entry = slots_[slot];
  {
    std::lock_guard<std::mutex> lock(entry.mu);
    std::memset(entry.bytes, 0, sizeof entry.bytes);
    std::memcpy(entry.bytes, number.data(), std::min(number.size(), kSlotBytes - 1));
    entry.seq = seq;
  }
  last_seq_.store(seq);
  return seq;
}

bool CallerNumberRing::Take(size_t slot, uint64_t seq, std::string* number) {
  if (slot >= kSlots || seq == 0) return false;
  Slot& entry = slots_[slot];
  std::lock_guard<std::mutex> lock(entry.mu);
  if (entry.seq != seq) return false;
  number->assign(entry.bytes, std::find(entry.bytes, entry.bytes + kSlotBytes, '\0'));
  entry.seq = 0;
  return true;
}
