#include "callerid/phone_call_script.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUnitEscape(std::string* out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04X", unit & 0xFFFF);
  out->append(buf);
}

void AppendCodePoint(std::string* out, char32_t cp) {
  switch (cp) {
    case '"': out->append("\\\""); return;
    case '\\': out->append("\\\\"); return;
    case '\n': out->append("\\n"); return;
    case '\r': out->append("\\r"); return;
    default: break;
  }
  if (cp >= 0x20 && cp < 0x7F && cp != '<') {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x10000) {
    AppendUnitEscape(out, cp);
  } else {  // a surrogate pair, as JavaScript strings are UTF-16
    cp -= 0x10000;
    AppendUnitEscape(out, 0xD800 + (cp >> 10));
    AppendUnitEscape(out, 0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

// The UTF-8 decoder of the WHATWG Encoding Standard: what is not valid UTF-8
// becomes U+FFFD, so no input yields a broken literal.
std::string JavaScriptStringLiteral(const std::string& utf8) {
  std::string out = "\"";
  char32_t cp = 0;
  int needed = 0, seen = 0;
  uint8_t lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (needed == 0) {
      if (b < 0x80) {
        AppendCodePoint(&out, b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        needed = 3;
        cp = b & 0x07;
      } else {
        AppendCodePoint(&out, kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The sequence broke off: replace what came so far and read this byte afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      AppendCodePoint(&out, kReplacement);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      AppendCodePoint(&out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (needed) AppendCodePoint(&out, kReplacement);
  out.push_back('"');
  return out;
}

std::string BuildPhoneCallScript(const std::string& number) {
  return "phoneCall(" + JavaScriptStringLiteral(number) + ");";
}
