#include "callerid/caller_number_ring.h"

#include <algorithm>
#include <cstring>

void CallerNumberRing::Clear(size_t slot) {
  if (slot >= kSlots) return;
  Slot& s = slots_[slot];
  std::lock_guard<std::mutex> lock(s.mu);
  std::memset(s.bytes, 0, sizeof s.bytes);
  s.seq = 0;
}

uint64_t CallerNumberRing::Store(size_t slot, std::string_view number) {
  if (slot >= kSlots) return 0;
  const uint64_t seq = last_seq_.load() + 1;  // one writer: no lost updates
  Slot& s = slots_[slot];
  {
    std::lock_guard<std::mutex> lock(s.mu);
    std::memset(s.bytes, 0, sizeof s.bytes);
    std::memcpy(s.bytes, number.data(), std::min(number.size(), kSlotBytes - 1));
    s.seq = seq;
  }
  last_seq_.store(seq);
  return seq;
}

bool CallerNumberRing::Take(size_t slot, uint64_t seq, std::string* number) {
  if (slot >= kSlots || seq == 0) return false;
  Slot& s = slots_[slot];
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.seq != seq) return false;
  number->assign(s.bytes, std::find(s.bytes, s.bytes + kSlotBytes, '\0'));
  s.seq = 0;
  return true;
}

void CallerNumberRing::Reset() {
  for (size_t i = 0; i < kSlots; ++i) Clear(i);
  last_seq_.store(0);
}

CallerNumberRing& CallerRing() {
  static CallerNumberRing* ring = new CallerNumberRing;  // never destroyed: the listener outlives exit
  return *ring;
}
