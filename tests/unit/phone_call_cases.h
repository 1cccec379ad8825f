// Caller numbers and the JavaScript string literals phoneCall gets them as.
#pragma once

#include <string>
#include <vector>

namespace phone_call_cases {

struct LiteralCase {
  const char* name;
  std::string input;
  std::string literal;
};

inline const std::vector<LiteralCase>& LiteralCases() {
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

}  // namespace phone_call_cases
