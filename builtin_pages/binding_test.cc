/*
 * Answers a page's text with the same text in reverse character order, using one message name in
 * both directions. The delegate checks the name, reverses the first argument and sends the result
 * to the renderer; messages of other names are declined with false.
 */
#include "builtin_pages/binding_test.h"

#include <utility>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 1.
size_t SequenceLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length; a stray continuation byte such as 0x80 falls
  // through to 1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::string ReverseCharacters(std::string_view utf8) {
  // One output buffer, filled from its end: the reply costs the size of the
  // text and nothing per character.
  std::string out(utf8.size(), '\0');
  // For "aé", 3 bytes, "a" lands at index 2, then the two bytes of "é" at 0 and 1, their own order
  // kept.
  size_t end = out.size();
  for (size_t i = 0; i < utf8.size();) {
    size_t n = SequenceLength(utf8, i);
    // The lengths add up to the input size, so end finishes at exactly 0 and cannot wrap.
    end -= n;
    utf8.copy(out.data() + end, n, i);
    i += n;
  }
  return out;
}

bool BindingTestDelegate::OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser> browser,
                                                   CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() != "binding_test") return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  std::string reply = args->GetSize() >= 1 && args->GetType(0) == VTYPE_STRING
                          ? ReverseCharacters(args->GetStringView(0))
                          : "Invalid request";
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("binding_test");
  answer->GetArgumentList()->SetString(0, std::move(reply));
  browser->SendProcessMessage(PID_RENDERER, answer);
  return true;
}

void CreateBindingTestDelegates(BrowserMessageDelegateSet& delegates) { delegates.insert(new BindingTestDelegate()); }
