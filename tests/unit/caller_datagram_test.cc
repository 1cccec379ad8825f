#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "callerid/caller_datagram.h"
#include "callerid/caller_number_ring.h"
#include "callerid/phone_call_script.h"

namespace {

using namespace std::string_literals;

struct DatagramCase {
  const char* name;
  std::string bytes;
  CallerDatagram::Kind kind;
  std::string number;
};

TEST(CallerIdDatagram, ParsesTheFirst32BytesUpToNul) {
  const std::string digits36 = "138001380001234567890123456789012345";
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
  for (size_t i = 0; i <= CallerNumberRing::kSlots; ++i) {
    std::string number = "138" + std::to_string(10000000 + i);
    size_t slot = i % CallerNumberRing::kSlots;
    queued.push_back({slot, ring.Store(slot, number), number});
  }
  std::string out;
  EXPECT_FALSE(ring.Take(queued[0].slot, queued[0].seq, &out)) << "slot 0 now holds the newest number";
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
  EXPECT_EQ(ring.TakeDropped(), 1u);
  EXPECT_EQ(ring.TakeDropped(), 0u);

  std::vector<std::string> numbers;
  EXPECT_EQ(ring.TakeUpTo(seqs[4], &numbers), 3u);
  EXPECT_EQ(numbers, (std::vector<std::string>{"13900000000", "13900000001", "13900000003"}));
  for (size_t i = 0; i <= 4; ++i) EXPECT_EQ(ring.TakeUpTo(seqs[i], &numbers), 0u) << i;
  EXPECT_EQ(ring.TakeUpTo(seqs[5], &numbers), 1u);
  EXPECT_EQ(numbers.back(), "13900000005");
  EXPECT_EQ(ring.TakeUpTo(seqs[5] + 1, &numbers), 0u);

  // Wrapped past its end: the oldest are gone, the rest come in order.
  CallerNumberRing wrapped;
  uint64_t last = 0;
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
      uint64_t seq = ring.Store(slot, std::to_string(ring.LastSequence() + 1) + std::string(20, 'x'));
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
        if (done) break;
        continue;
      }
      message = posted[next++];
    }
    std::string out;
    if (ring.Take(message.first, message.second, &out)) {
      ++taken;
      ASSERT_EQ(out, std::to_string(message.second) + std::string(20, 'x'));
    }
  }
  writer.join();
  EXPECT_GT(taken, 0);
}

struct LiteralCase {
  const char* name;
  std::string input;
  std::string literal;
};

const std::vector<LiteralCase>& LiteralCases() {
  static const std::vector<LiteralCase> cases = {
      {"digits", "13800138000", R"("13800138000")"},
      {"empty", "", R"("")"},
      {"quote", "a\"b", R"("a\"b")"},
      {"backslash", "a\\b", R"("a\\b")"},
      {"CR LF", "1\r\n2", R"("1\r\n2")"},
      {"other controls", "\t\x01\x1f\x7f", R"("\u0009\u0001\u001F\u007F")"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"script end tag", "</script><script>alert(1)</script>",
       R"("\u003C/script>\u003Cscript>alert(1)\u003C/script>")"},
      {"breaking out", "\");alert(1);(\"", R"("\");alert(1);(\"")"},
      {"backslash before quote", "\\\");alert(1)//", R"("\\\");alert(1)//")"},
      {"Chinese", "\xE6\x89\x8B\xE6\x9C\xBA", R"("\u624B\u673A")"},
      {"astral", "\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      {"stray byte", "1\xFF" "2", R"("1\uFFFD2")"},
      {"cut sequence", "1\xE6\x89" "2", R"("1\uFFFD2")"},
      {"cut at end", "1\xE6\x89", R"("1\uFFFD")"},
      {"surrogate half", "\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
      {"overlong", "\xC0\xAF", R"("\uFFFD\uFFFD")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},
  };
  return cases;
}

TEST(PhoneCallScript, EscapesTheNumberAsAStringLiteral) {
  for (const LiteralCase& c : LiteralCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JavaScriptStringLiteral(c.input), c.literal);
    EXPECT_EQ(BuildPhoneCallScript(c.input), "phoneCall(" + c.literal + ");");
  }
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Node's own parser runs each script with phoneCall as the only global it
// may call, and compares what phoneCall got with the bytes decoded by Node's
// UTF-8 decoder: no other call, no second call, no other text.
TEST(PhoneCallScript, RealJavaScriptParserReceivesTheOriginalText) {
  gchar* node = g_find_program_in_path("node");
  if (!node) GTEST_SKIP() << "node is not installed; the literal table above still runs";
  static const char kProgram[] = R"JS(
const vm = require('vm');
const args = process.argv.slice(1);
let bad = 0;
for (let i = 0; i < args.length; i += 2) {
  const want = Buffer.from(args[i + 1], 'hex').toString('utf8');
  const calls = [];
  const context = vm.createContext({ phoneCall: (n) => calls.push(n) });
  try {
    vm.runInContext(args[i], context);
  } catch (e) {
    console.log('threw: ' + args[i] + ' ' + e);
    bad++;
    continue;
  }
  if (calls.length !== 1 || calls[0] !== want) {
    console.log('wrong: ' + args[i] + ' ' + JSON.stringify(calls));
    bad++;
  }
}
console.log(bad === 0 ? 'all good' : bad + ' bad');
)JS";
  std::vector<std::string> args = {node, "-e", kProgram};
  g_free(node);
  for (const LiteralCase& c : LiteralCases()) {
    args.push_back(BuildPhoneCallScript(c.input));
    args.push_back(Hex(c.input));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                           nullptr));
  std::string output = out ? out : "";
  std::string errors = err ? err : "";
  g_free(out);
  g_free(err);
  EXPECT_EQ(output, "all good\n") << errors;
}

}  // namespace
