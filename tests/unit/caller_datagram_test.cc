/*
 * Checks the path a caller's number takes, one stage at a time and without a socket: datagram
 * bytes are parsed into a kind and a number, the number waits in a ring slot, and finally it
 * becomes the argument of a script call. The ring tests share one protocol: Store returns a
 * sequence, and a reader must present the slot together with that sequence to get the number. Most
 * of them work on one thread with exact counts; the concurrent one runs a writer against a reader
 * and accepts missing numbers, but not wrong ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_datagram.h"
#include "callerid/caller_number_ring.h"
#include "callerid/phone_call_script.h"
#include "tests/unit/phone_call_cases.h"

namespace {

using namespace std::string_literals;
using phone_call_cases::LiteralCase;
using phone_call_cases::LiteralCases;

struct DatagramCase {
  const char* name;
  // A std::string with its own length, so a case can carry NUL bytes inside or at the end of the
  // datagram.
  std::string bytes;
  CallerDatagram::Kind kind;
  std::string number;
};

TEST(CallerIdDatagram, ParsesTheFirst32BytesUpToNul) {
  // With the 4-byte prefix this makes 40 bytes, of which 32 are read: 32 - 4 leaves the 28 digits
  // expected below.
  const std::string digits36 = "138001380001234567890123456789012345";
  // Length is counted in bytes, and the content need not be digits: 8 high bytes plus "138" make
  // 11 and pass, while ten digits are too short. Some literals are split so that the digits after
  // an escape are not read as part of it.
  const std::vector<DatagramCase> cases = {
      {"eleven digits", "tel:13800138000", CallerDatagram::kNumber, "13800138000"},
      {"ten digits", "tel:1380013800", CallerDatagram::kTooShort, ""},
      {"upper case", "TEL:13800138000", CallerDatagram::kIgnored, ""},
      {"leading space", " tel:13800138000", CallerDatagram::kIgnored, ""},
      {"empty", "", CallerDatagram::kIgnored, ""},
      {"prefix only", "tel", CallerDatagram::kIgnored, ""},
      {"40 bytes", "tel:" + digits36, CallerDatagram::kNumber, digits36.substr(0, 28)},
      {"exactly 32", "tel:" + digits36.substr(0, 28), CallerDatagram::kNumber, digits36.substr(0, 28)},
      {"NUL cuts short", "tel:138\0"s "0013800099", CallerDatagram::kTooShort, ""},
      {"NUL after number", "tel:13800138000\0junk"s, CallerDatagram::kNumber, "13800138000"},
      {"NUL before prefix", "\0tel:13800138000"s, CallerDatagram::kIgnored, ""},
      {"NUL past byte 32", "tel:" + digits36.substr(0, 28) + "\0"s, CallerDatagram::kNumber, digits36.substr(0, 28)},
      {"bytes above 0x7F", "tel:\xE6\x89\x8B\xE6\x9C\xBA\xFF\x80" "138", CallerDatagram::kNumber,
       "\xE6\x89\x8B\xE6\x9C\xBA\xFF\x80" "138"},
  };
  for (const DatagramCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallerDatagram d = ParseCallerDatagram(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.number, c.number);
  }
}

TEST(CallerIdRing, TakesEachNumberOnceAndOnlyUnderItsSequence) {
  CallerNumberRing ring;
  std::string out = "untouched";
  EXPECT_FALSE(ring.Take(0, 0, &out));  // nothing stored yet

  uint64_t seq = ring.Store(3, "13800138000");
  EXPECT_NE(seq, 0u);
  EXPECT_EQ(ring.LastSequence(), seq);
  // Wrong sequence, wrong slot and a slot one past the end must each fail without writing to out
  // or using up the number, which the next Take still gets.
  EXPECT_FALSE(ring.Take(3, seq + 1, &out));
  EXPECT_FALSE(ring.Take(2, seq, &out));
  EXPECT_FALSE(ring.Take(CallerNumberRing::kSlots, seq, &out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(ring.Take(3, seq, &out));
  EXPECT_EQ(out, "13800138000");
  EXPECT_FALSE(ring.Take(3, seq, &out));  // no second delivery

  uint64_t cleared = ring.Store(4, "13900139000");
  ring.Clear(4);
  EXPECT_FALSE(ring.Take(4, cleared, &out));

  // An overlong number is cut rather than refused: 40 characters go in, 35 come out.
  uint64_t longest = ring.Store(5, std::string(40, '9'));
  ASSERT_TRUE(ring.Take(5, longest, &out));
  EXPECT_EQ(out, std::string(35, '9'));  // a slot keeps room for its NUL
}

TEST(CallerIdRing, OverrunLosesTheOldestButNeverMisdelivers) {
  CallerNumberRing ring;
  struct Message {
    size_t slot;
    uint64_t seq;
    std::string number;
  };
  std::vector<Message> queued;  // one number more than the ring holds before the window reads any
  // The bound is inclusive, so the last pass has i == kSlots, wraps to slot 0 and overwrites the
  // first number.
  for (size_t i = 0; i <= CallerNumberRing::kSlots; ++i) {
    std::string number = "138" + std::to_string(10000000 + i);
    size_t slot = i % CallerNumberRing::kSlots;
    queued.push_back({slot, ring.Store(slot, number), number});
  }
  std::string out;
  EXPECT_FALSE(ring.Take(queued[0].slot, queued[0].seq, &out)) << "slot 0 now holds the newest number";
  // The last entry is slot 0 again, this time with its current sequence, so the newest number does
  // come out.
  for (size_t i = 1; i < queued.size(); ++i) {
    ASSERT_TRUE(ring.Take(queued[i].slot, queued[i].seq, &out)) << i;
    EXPECT_EQ(out, queued[i].number);
  }
}

// A window that reads late takes, on one message, everything up to that
// message's sequence, oldest first; the later messages find nothing, and a
// number it already had is never handed over again.
TEST(CallerIdRing, TakeUpToDrainsInOrderOnce) {
  CallerNumberRing ring;
  std::vector<uint64_t> seqs;
  for (size_t i = 0; i < 6; ++i) seqs.push_back(ring.Store(i, "1390000000" + std::to_string(i)));
  std::string single;
  ASSERT_TRUE(ring.Take(2, seqs[2], &single));  // taken on its own already
  ring.Clear(4);                                 // reused before anyone read it
  // Reading the count also resets it. Only slot 4 counts, as the number in slot 2 was taken, not
  // lost.
  EXPECT_EQ(ring.TakeDropped(), 1u);
  EXPECT_EQ(ring.TakeDropped(), 0u);

  std::vector<std::string> numbers;
  // Of sequences 0 to 4 in seqs, the third was taken and the fifth cleared, which leaves three.
  EXPECT_EQ(ring.TakeUpTo(seqs[4], &numbers), 3u);
  EXPECT_EQ(numbers, (std::vector<std::string>{"13900000000", "13900000001", "13900000003"}));
  for (size_t i = 0; i <= 4; ++i) EXPECT_EQ(ring.TakeUpTo(seqs[i], &numbers), 0u) << i;
  EXPECT_EQ(ring.TakeUpTo(seqs[5], &numbers), 1u);
  EXPECT_EQ(numbers.back(), "13900000005");
  EXPECT_EQ(ring.TakeUpTo(seqs[5] + 1, &numbers), 0u);

  // Wrapped past its end: the oldest are gone, the rest come in order.
  CallerNumberRing wrapped;
  uint64_t last = 0;
  // The last three passes reuse slots 0 to 2, so the numbers for i = 0, 1 and 2 are lost. All
  // numbers have 12 digits, so the string order checked below is also their numeric order.
  for (size_t i = 0; i < CallerNumberRing::kSlots + 3; ++i)
    last = wrapped.Store(i % CallerNumberRing::kSlots, std::to_string(100000000000 + i));
  numbers.clear();
  EXPECT_EQ(wrapped.TakeUpTo(last, &numbers), CallerNumberRing::kSlots);
  EXPECT_EQ(wrapped.TakeDropped(), 3u);
  wrapped.Clear(0);  // taken: reusing the slot loses nothing
  EXPECT_EQ(wrapped.TakeDropped(), 0u);
  EXPECT_EQ(numbers.front(), std::to_string(100000000000 + 3));
  EXPECT_EQ(numbers.back(), std::to_string(100000000000 + CallerNumberRing::kSlots + 2));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

// A reader racing the writer gets, for each message, that message's number or
// nothing, never a half-written or newer one (run under TSAN for the races).
TEST(CallerIdRing, ConcurrentReaderSeesWholeNumbersOnly) {
  CallerNumberRing ring;
  constexpr int kNumbers = 20000;
  std::mutex mu;
  std::vector<std::pair<size_t, uint64_t>> posted;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kNumbers; ++i) {
      size_t slot = static_cast<size_t>(i) % CallerNumberRing::kSlots;
      // This thread alone stores, so the last sequence plus one is the one Store is about to
      // assign. Each number thus carries its own sequence, and the reader can tell a newer or torn
      // one from the right one.
      uint64_t seq = ring.Store(slot, std::to_string(ring.LastSequence() + 1) + std::string(20, 'x'));
      // The lock covers only the list of messages; Store and Take run outside it, so that they
      // really overlap.
      std::lock_guard<std::mutex> lock(mu);
      posted.push_back({slot, seq});
    }
    done = true;
  });
  int taken = 0;
  for (size_t next = 0;;) {
    std::pair<size_t, uint64_t> message;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (next == posted.size()) {
        // Checked with the lock held and the list used up: done is set after the last push, so no
        // message can still be on its way.
        if (done) break;
        continue;
      }
      message = posted[next++];
    }
    std::string out;
    // A failed Take is fine here, since the writer may have reused the slot already.
    if (ring.Take(message.first, message.second, &out)) {
      ++taken;
      ASSERT_EQ(out, std::to_string(message.second) + std::string(20, 'x'));
    }
  }
  writer.join();
  // Keeps the test from passing with nothing compared; the slots written last are not reused, so
  // their numbers remain to be taken.
  EXPECT_GT(taken, 0);
}

// Each shared case is checked twice, as a bare literal and inside the call, so a failure shows
// whether escaping or wrapping broke.
TEST(PhoneCallScript, EscapesTheNumberAsAStringLiteral) {
  for (const LiteralCase& c : LiteralCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JavaScriptStringLiteral(c.input), c.literal);
    EXPECT_EQ(BuildPhoneCallScript(c.input), "phoneCall(" + c.literal + ");");
  }
}

}  // namespace
