#include "builtin_pages/binding_test.h"

#include <vector>

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 1.
size_t SequenceLength(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::string ReverseCharacters(const std::string& utf8) {
  std::vector<std::pair<size_t, size_t>> chars;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = SequenceLength(utf8, i);
    chars.emplace_back(i, n);
    i += n;
  }
  std::string out;
  out.reserve(utf8.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out.append(utf8, it->first, it->second);
  return out;
}

bool BindingTestDelegate::OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser> browser,
                                                   CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() != "binding_test") return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  std::string reply = args->GetSize() >= 1 && args->GetType(0) == VTYPE_STRING ? ReverseCharacters(args->GetString(0))
                                                                               : "Invalid request";
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("binding_test");
  answer->GetArgumentList()->SetString(0, reply);
  browser->SendProcessMessage(PID_RENDERER, answer);
  return true;
}

void CreateBindingTestDelegates(BrowserMessageDelegateSet& delegates) { delegates.insert(new BindingTestDelegate()); }
