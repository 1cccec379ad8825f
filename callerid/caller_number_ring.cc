/*
 * Hands numbers from one thread to another through slots under one mutex. Store stamps its slot
 * with a rising sequence; Take and TakeUpTo hand a number out only while that stamp stands, then
 * zero it. Store and Clear count untaken numbers they wipe until TakeDropped collects the count.
 */
#include "callerid/caller_number_ring.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CallerNumberRing::Clear(size_t slot) {
  if (slot >= kSlots) return;
  Slot& entry = slots_[slot];
  std::lock_guard<std::mutex> lock(mu_);
  if (entry.seq != 0) ++dropped_;
  std::memset(entry.bytes, 0, sizeof entry.bytes);
  entry.seq = 0;
}

uint64_t CallerNumberRing::Store(size_t slot, std::string_view number) {
  if (slot >= kSlots) return 0;
  const uint64_t seq = last_seq_.load() + 1;  // one writer: no lost updates
  Slot& entry = slots_[slot];
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (entry.seq != 0) ++dropped_;
    std::memset(entry.bytes, 0, sizeof entry.bytes);
    // At most 35 bytes are copied, so the zeroed 36th still ends the text of a 40-byte number.
    std::memcpy(entry.bytes, number.data(), std::min(number.size(), kSlotBytes - 1));
    entry.seq = seq;
  }
  // Published after the slot is filled, so a sequence seen through LastSequence has already been
  // stored.
  last_seq_.store(seq);
  return seq;
}

bool CallerNumberRing::Take(size_t slot, uint64_t seq, std::string* number) {
  if (slot >= kSlots || seq == 0) return false;
  Slot& entry = slots_[slot];
  std::lock_guard<std::mutex> lock(mu_);
  if (entry.seq != seq) return false;
  number->assign(entry.bytes, std::find(entry.bytes, entry.bytes + kSlotBytes, '\0'));
  entry.seq = 0;
  return true;
}

size_t CallerNumberRing::TakeUpTo(uint64_t seq, std::vector<std::string>* numbers) {
  std::lock_guard<std::mutex> lock(mu_);
  // Usually an earlier message took this one's number already.
  if (seq <= taken_through_) return 0;
  std::vector<std::pair<uint64_t, Slot*>> waiting;
  for (Slot& entry : slots_)
    if (entry.seq != 0 && entry.seq <= seq) waiting.push_back({entry.seq, &entry});
  // Slot order is not arrival order once slots are reused: slot 0 may hold 1025 while slot 1 holds
  // 2.
  std::sort(waiting.begin(), waiting.end());
  for (auto& [unused, entry] : waiting) {
    numbers->emplace_back(entry->bytes, std::find(entry->bytes, entry->bytes + kSlotBytes, '\0'));
    entry->seq = 0;
  }
  taken_through_ = seq;
  return waiting.size();
}

size_t CallerNumberRing::TakeDropped() {
  std::lock_guard<std::mutex> lock(mu_);
  return std::exchange(dropped_, 0);
}
