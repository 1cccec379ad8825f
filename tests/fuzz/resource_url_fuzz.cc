// libFuzzer target: any address through the locally answered names' rule,
// and any name under a fixed address against the rule written out apart.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/resource_url.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What any success must look like.
void CheckAnswer(const std::string& name, const std::string& mime) {
  Check(!name.empty());
  for (char c : name) Check(IsNameChar(c));
  if (mime == "text/html") {
    Check(EndsWith(name, ".html"));
  } else {
    Check(mime == "image/png" && EndsWith(name, ".png"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string name, mime;
  if (ParseResourceUrl(input, name, mime)) CheckAnswer(name, mime);

  // The input as the name below the root of an ordinary address.
  name.clear();
  mime.clear();
  const bool ok = ParseResourceUrl("http://host/" + input, name, mime);
  if (ok) CheckAnswer(name, mime);
  bool plain = !input.empty();
  for (char c : input) plain = plain && IsNameChar(c);
  if (plain) {
    const size_t dot = input.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : input.substr(dot + 1);
    const bool expected = dot == std::string::npos || ext == "html" || ext == "png";
    Check(ok == expected);
    if (ok) Check(name == (dot == std::string::npos ? input + ".html" : input));
  } else if (input.find_first_of("/?#") == std::string::npos && input.find('%') == std::string::npos) {
    Check(!ok);  // any other character in the name refuses it
  }
  return 0;
}
