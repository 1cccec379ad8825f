// libFuzzer target: a request built from the input through the dump, checking
// what must hold for any request.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/request_dump.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Decodes the input into a URL, a method, headers and an optional body, keeping plain copies of
// what went in. The dump is then checked against those copies, so the expectations do not depend
// on reading the request back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string url = in.ConsumeRandomLengthString(200);
  const std::string method = in.ConsumeRandomLengthString(20);

  CefRequest::HeaderMap headers;
  const int header_count = in.ConsumeIntegralInRange(0, 8);
  std::vector<std::string> names;
  for (int i = 0; i < header_count; ++i) {
    // The two fixed names make the hidden-value check below reachable often, which random names
    // would rarely do.
    std::string name = in.ConsumeBool() ? (in.ConsumeBool() ? "Cookie" : "authorization")
                                        : in.ConsumeRandomLengthString(16);
    headers.emplace(name, in.ConsumeRandomLengthString(64));
    names.push_back(name);
  }

  CefRefPtr<CefPostData> body;
  std::vector<std::string> byte_parts, files;
  if (in.ConsumeBool()) {
    body = CefPostData::Create();
    const int element_count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < element_count; ++i) {
      CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
      switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: {
          const std::string bytes = in.ConsumeRandomLengthString(300);
          e->SetToBytes(bytes.size(), bytes.data());
          byte_parts.push_back(bytes);
          break;
        }
        case 1: {
          const std::string path = in.ConsumeRandomLengthString(80);
          e->SetToFile(path);
          files.push_back(path);
          break;
        }
        // The element stays unset but is still added, so a body can have elements while byte_parts
        // and files are both empty.
        default:
          break;
      }
      body->AddElement(e);
    }
  }

  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->Set(url, method, body, headers);
  const std::string dump = DumpRequestContents(request);

  const std::string head = "URL: " + url + "\nMethod: " + method;
  Check(dump.compare(0, head.size(), head) == 0);
  // A body created with no elements counts as no body here.
  const bool has_body = body && body->GetElementCount() > 0;
  if (headers.empty() && !has_body) Check(dump == head);
  // On bools, >= means "if has_body, then the heading is present". The reverse is not demanded,
  // because a header value may itself contain that text.
  Check((dump.find("\nPost Data:", head.size()) != std::string::npos) >= has_body);
  for (const std::string& bytes : byte_parts) {
    Check(dump.find("\n\tBytes: " + (bytes.empty() ? std::string("(empty)") : bytes)) != std::string::npos);
  }
  for (const std::string& path : files) {
    // Only the part after the last slash is expected: "/a/b.txt" gives "b.txt", and "a/" gives an
    // empty name.
    const size_t slash = path.rfind('/');
    const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    Check(dump.find("\n\tFile: " + file_name) != std::string::npos);
  }
  for (const std::string& name : names) {
    if (name == "Cookie" || name == "authorization") Check(dump.find("\n\t" + name + ": (hidden)") != std::string::npos);
  }
  // Nothing is written beyond what the request holds and the fixed texts.
  size_t bound = head.size() + 10 + 20 + 19 * 8;
  // The 4 covers newline, tab, colon and space; the 8 is the length of "(hidden)", which can be
  // longer than the value it replaces.
  for (const auto& [name, value] : headers) bound += 4 + name.size() + value.size() + 8;
  // 9 is the length of the "Bytes: " prefix with its newline and tab, and 7 that of "(empty)".
  for (const std::string& b : byte_parts) bound += 9 + b.size() + 7;
  for (const std::string& f : files) bound += 8 + f.size();
  Check(dump.size() <= bound);
  return 0;
}
