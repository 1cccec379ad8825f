// libFuzzer target: one datagram through the listener's path (parse, ring,
// script), checking what must hold for any bytes.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "callerid/caller_datagram.h"
#include "callerid/caller_number_ring.h"
#include "callerid/phone_call_script.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Strict UTF-8 check by the ranges of the Unicode standard's table of
// well-formed byte sequences, written apart from the escaper's decoder.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  auto in = [&](size_t k, unsigned lo, unsigned hi) {
    return k < s.size() && static_cast<uint8_t>(s[k]) >= lo && static_cast<uint8_t>(s[k]) <= hi;
  };
  while (i < s.size()) {
    if (in(i, 0x00, 0x7F)) i += 1;
    else if (in(i, 0xC2, 0xDF) && in(i + 1, 0x80, 0xBF)) i += 2;
    else if (in(i, 0xE0, 0xE0) && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) i += 3;
    else if ((in(i, 0xE1, 0xEC) || in(i, 0xEE, 0xEF)) && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF)) i += 3;
    else if (in(i, 0xED, 0xED) && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) i += 3;
    else if (in(i, 0xF0, 0xF0) && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
    else if (in(i, 0xF1, 0xF3) && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
    else if (in(i, 0xF4, 0xF4) && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
    else return false;
  }
  return true;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Four hex digits inside the literal (before its closing quote).
uint32_t Hex4(const std::string& lit, size_t pos) {
  Check(pos + 4 < lit.size());
  uint32_t v = 0;
  for (size_t k = pos; k < pos + 4; ++k) {
    char c = lit[k];
    Check(std::isxdigit(static_cast<unsigned char>(c)));
    v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// Reads a JavaScript double-quoted literal the way a parser would and
// returns its value as UTF-8; aborts on anything a parser would reject or
// end early on.
std::string DecodeLiteral(const std::string& lit) {
  Check(lit.size() >= 2 && lit.front() == '"' && lit.back() == '"');
  std::string out;
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(lit[i]);
    Check(c >= 0x20 && c < 0x7F && c != '"' && c != '<');  // plain ASCII, no early end
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    Check(i + 2 < lit.size());  // an escape, not the closing quote, follows
    char e = lit[++i];
    if (e == '\\' || e == '"') {
      out.push_back(e);
    } else if (e == 'n') {
      out.push_back('\n');
    } else if (e == 'r') {
      out.push_back('\r');
    } else {
      Check(e == 'u');
      uint32_t unit = Hex4(lit, i + 1);
      i += 4;
      if (unit >= 0xD800 && unit <= 0xDBFF) {  // must be followed by its low half
        Check(lit.compare(i + 1, 2, "\\u") == 0);
        uint32_t low = Hex4(lit, i + 3);
        Check(low >= 0xDC00 && low <= 0xDFFF);
        i += 6;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else {
        Check(unit < 0xDC00 || unit > 0xDFFF);
      }
      AppendUtf8(&out, unit);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  CallerDatagram d = ParseCallerDatagram(bytes, size);
  if (d.kind == CallerDatagram::kNumber) {
    Check(size >= 15 && std::memcmp(bytes, "tel:", 4) == 0);
    Check(d.number.size() >= 11 && d.number.size() <= 28);
    Check(d.number.find('\0') == std::string::npos);
    Check(std::memcmp(bytes + 4, d.number.data(), d.number.size()) == 0);
  } else {
    Check(d.number.empty());
  }

  // The listener's use of the ring, kept across inputs like the thread's.
  static CallerNumberRing ring;
  static size_t write_index = 0;
  ring.Clear(write_index);
  if (d.kind == CallerDatagram::kNumber) {
    uint64_t seq = ring.Store(write_index, d.number);
    std::string out;
    Check(!ring.Take(write_index, seq - 1, &out));
    Check(ring.Take(write_index, seq, &out) && out == d.number);
    Check(!ring.Take(write_index, seq, &out));
    write_index = (write_index + 1) % CallerNumberRing::kSlots;
  }

  // The whole input as a number, not only what the parser lets through.
  const std::string number(bytes, size);
  const std::string script = BuildPhoneCallScript(number);
  Check(script.rfind("phoneCall(", 0) == 0 && script.size() >= 13 && script.compare(script.size() - 2, 2, ");") == 0);
  const std::string literal = script.substr(10, script.size() - 12);
  std::string value = DecodeLiteral(literal);
  Check(IsUtf8(value));
  if (IsUtf8(number)) Check(value == number);
  Check(JavaScriptStringLiteral(value) == literal);  // repairing twice changes nothing more
  return 0;
}
