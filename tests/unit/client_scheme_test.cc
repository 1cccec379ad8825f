/*
 * Checks how built-in resources and pages are served: the logo looked up by name, the handler that
 * turns a stream into a response, and the two routes that answer requests, one for the client
 * scheme and one for ordinary addresses. The tests play the engine's part in its order:
 * ProcessRequest, GetResponseHeaders, then Drain, which calls ReadResponse until it returns false.
 * Bodies are compared with the logo read directly or with a dump of the same request, so those
 * expectations follow the production code instead of repeating its text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/local_resources.h"
#include "browser/request_dump.h"
#include "builtin_pages/client_scheme_handler.h"
#include "resources/named_resources.h"
#include "cef/cef_stream_resource_handler.h"

namespace {

// Counts instead of acting, so a test can tell a request continued once from one continued twice
// or not at all.
class CountingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  int continued = 0;
  int cancelled = 0;
};

// Drains a handler with a fixed buffer, as the engine does.
struct Drained {
  std::string body;
  std::vector<int> chunks;
};
// n starts at -1 so that the last check proves the handler itself wrote zero on the call that
// returned false. Chunk sizes are kept because the tests also check how full each read was, not
// just the joined body.
Drained Drain(CefResourceHandler& handler, int buffer_size) {
  Drained out;
  std::vector<char> buffer(buffer_size);
  int n = -1;
  while (handler.ReadResponse(buffer.data(), buffer_size, n, nullptr)) {
    out.chunks.push_back(n);
    out.body.append(buffer.data(), n);
    // Leaving here keeps n at the last chunk's size, so after a non-empty chunk the check below
    // fails and the test reports the problem instead of hanging.
    if (out.chunks.size() > 100000) break;  // a handler that never ends
  }
  EXPECT_EQ(n, 0) << "bytes read after the end";
  return out;
}

// Full buffers, then the remainder if there is one: 10000 bytes through 4096 give 4096, 4096 and
// 1808, while 8192 give two full chunks and no empty third.
std::vector<int> ExpectedChunks(size_t size, int buffer_size) {
  std::vector<int> chunks(size / buffer_size, buffer_size);
  if (size % buffer_size) chunks.push_back(static_cast<int>(size % buffer_size));
  return chunks;
}

uint32_t BigEndian32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast stops a byte of 0x80 or more from being sign-extended where char is signed, which
  // would spoil the higher bits. Bytes 00 00 01 00 give 256.
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::string Logo() {
  std::string logo;
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure the
  // caller still gets a string, so it must check the size before indexing.
  EXPECT_TRUE(ReadNamedResource("logo.png", logo));
  return logo;
}

TEST(NamedResources, LogoIsA256SquareRgbaPngAndNamesMatchExactly) {
  const std::string logo = Logo();
  // The 8-byte PNG signature and the header chunk (length 4, type 4, data 13, checksum 4) make 33
  // bytes, so the fixed offsets below stay in range.
  ASSERT_GT(logo.size(), 33u);
  EXPECT_EQ(logo.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(logo.substr(12, 4), "IHDR");
  EXPECT_EQ(BigEndian32(logo, 16), 256u);  // width
  EXPECT_EQ(BigEndian32(logo, 20), 256u);  // height
  EXPECT_EQ(logo[24], 8);                  // bits per channel
  EXPECT_EQ(logo[25], 6);                  // RGBA

  EXPECT_EQ(ResourceIdForName("logo.png"), 1004);
  // The explicit length 9 keeps the trailing NUL in the last name; without it the string would end
  // after eight characters and match.
  for (const std::string& name : std::vector<std::string>{"Logo.png", "logo.PNG", "", "logo.png ", "/logo.png",
                                                          "client.png", std::string("logo.png\0", 9)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ResourceIdForName(name), 0);
    // Starts filled, so that a failed read which cleared the string would be noticed.
    std::string data = "kept";
    EXPECT_FALSE(ReadNamedResource(name, data));
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(NamedResourceReader(name), nullptr);
  }
  size_t size = 0;
  const void* bytes = nullptr;
  // The number after the logo's, and the zero that ResourceIdForName gives for unknown names, must
  // both find nothing.
  EXPECT_FALSE(LockModuleResource(1005, size, bytes));
  EXPECT_FALSE(LockModuleResource(0, size, bytes));
}

TEST(NamedResources, ReaderStreamsTheResourceInPlace) {
  const std::string logo = Logo();
  CefRefPtr<CefStreamReader> reader = NamedResourceReader("logo.png");
  ASSERT_TRUE(reader);
  // Ten bytes more than the logo, so the returned count shows where the stream ended rather than
  // where the buffer did.
  std::string read(logo.size() + 10, '\0');
  EXPECT_EQ(reader->Read(read.data(), 1, read.size()), logo.size());
  read.resize(logo.size());
  EXPECT_EQ(read, logo);
  EXPECT_TRUE(reader->Eof());
  // In place: two lookups hand out the same bytes, not copies.
  size_t size1 = 0, size2 = 0;
  const void *bytes1 = nullptr, *bytes2 = nullptr;
  ASSERT_TRUE(LockModuleResource(1004, size1, bytes1));
  ASSERT_TRUE(LockModuleResource(1004, size2, bytes2));
  EXPECT_EQ(bytes1, bytes2);
  EXPECT_EQ(size1, logo.size());
}

// Gives at most three bytes per call, like a pipe or a socket would.
class TrickleReadHandler : public CefReadHandler {
 public:
  explicit TrickleReadHandler(std::string data) : data_(std::move(data)) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    // The middle term stops at the end of the data: a 10000-byte body takes 3333 calls of three
    // bytes, then one of a single byte, then gives 0.
    const size_t k = std::min({size * n, data_.size() - offset_, size_t{3}});
    data_.copy(static_cast<char*>(ptr), k, offset_);
    offset_ += k;
    return k / size;
  }
  // Non-zero means failure, as with fseek, so a reader cannot learn the length by seeking to the
  // end.
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(offset_); }
  int Eof() override { return offset_ == data_.size(); }
  bool MayBlock() override { return true; }

 private:
  std::string data_;
  size_t offset_ = 0;
};

TEST(StreamResourceHandler, FillsEachReadUntilTheStreamHasGivenAllBytes) {
  std::string body(10000, '\0');
  // Seven is odd, so the pattern passes through all 256 byte values, zero included, before it
  // repeats. Lost, doubled or swapped pieces of three bytes then show in the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);

  CefRefPtr<CefStreamResourceHandler> handler =
      new CefStreamResourceHandler("text/plain", CefStreamReader::CreateForHandler(new TrickleReadHandler(body)));
  CountingCallback* callback = new CountingCallback;
  // held owns the callback; the raw pointer only reads the counters and is valid while held lives.
  CefRefPtr<CefCallback> held = callback;
  EXPECT_TRUE(handler->ProcessRequest(CefRequest::Create(), held));
  EXPECT_EQ(callback->continued, 1);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = 0;
  // Starts filled, so the comparison below shows that the handler cleared it.
  CefString redirect = "x";
  handler->GetResponseHeaders(response, length, redirect);
  EXPECT_EQ(response->GetStatus(), 200);
  EXPECT_EQ(response->GetMimeType(), "text/plain");
  EXPECT_EQ(length, -1);
  EXPECT_EQ(redirect, "");

  Drained d = Drain(*handler, 4096);
  // The source gives three bytes at a time, so full chunks prove that one ReadResponse keeps
  // reading until its buffer is full or the stream ends.
  EXPECT_EQ(d.chunks, (std::vector<int>{4096, 4096, 1808}));
  EXPECT_EQ(d.body, body);
}

TEST(StreamResourceHandler, DataReaderKeepsItsOwnCopy) {
  std::string dump = "URL: http://h/request\nMethod: GET";
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForData(dump.data(), dump.size());
  const std::string expected = dump;
  // A thousand characters outgrow the old buffer, so a reader that merely pointed into dump could
  // not give the expected text.
  dump.assign(1000, 'x');
  dump.shrink_to_fit();
  CefStreamResourceHandler handler("text/plain", reader);
  EXPECT_EQ(Drain(handler, 5).body, expected);
}

TEST(HandlerPage, EscapesTheDumpBetweenTheFixedHeadAndForm) {
  const std::string dump = "URL: client://tests/handler.html?<script>alert('x')</script>&\"";
  const std::string page = BuildHandlerPage(dump);
  const size_t pre = page.find("<pre>") + 5;
  const size_t end = page.rfind("</pre>");
  // These two numbers fix the length of the text around the dump: 245 bytes up to and including
  // the opening tag, 179 from the closing tag to the end.
  EXPECT_EQ(pre, 245u);
  EXPECT_EQ(page.size() - end, 179u);
  EXPECT_EQ(page.substr(pre, end - pre),
            "URL: client://tests/handler.html?&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;");
  EXPECT_NE(page.find("<img src=\"client://tests/client.png\">"), std::string::npos);
  EXPECT_NE(page.find("<form method=\"POST\" action=\"handler.html\">"), std::string::npos);
  // Searches the whole page, so a dump repeated unescaped outside the pre element would be caught
  // too.
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(ClientSchemeHandler, AnswersThePageOrTheLogoInChunks) {
  // handler.html selects the page wherever it stands in the address, even in the query of
  // client.png. The logo answers to client.png here, not to its resource name logo.png.
  struct Case {
    const char* url;
    bool handled;
    const char* mime;
  } cases[] = {
      {"client://tests/handler.html", true, "text/html"},
      {"client://tests/x?handler.html", true, "text/html"},
      {"client://tests/client.png?handler.html", true, "text/html"},
      {"client://tests/handler.html?<script>alert(1)</script>", true, "text/html"},
      {"client://tests/client.png", true, "image/png"},
      {"client://tests/logo.png", false, ""},
      {"client://tests/", false, ""},
  };
  const int kBuffer = 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(c.url);
    if (std::string(c.url) == "client://tests/handler.html") {
      // The form posted back, plus enough headers to need more than one read.
      CefRefPtr<CefPostData> body = CefPostData::Create();
      const std::string form = "field1=<b>&field2=" + std::string(5000, 'z');
      CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
      e->SetToBytes(form.size(), form.data());
      body->AddElement(e);
      request->SetMethod("POST");
      request->SetPostData(body);
    }
    CefRefPtr<ClientSchemeFactory> factory = new ClientSchemeFactory;
    CefRefPtr<CefResourceHandler> handler = factory->Create(nullptr, nullptr, "client", request);
    ASSERT_TRUE(handler);
    CountingCallback* callback = new CountingCallback;
    CefRefPtr<CefCallback> held = callback;

    ASSERT_EQ(handler->ProcessRequest(request, held), c.handled);
    EXPECT_EQ(callback->continued, c.handled ? 1 : 0);
    if (!c.handled) continue;

    CefRefPtr<CefResponse> response = CefResponse::Create();
    // Neither a size nor the -1 of an unknown length, so a handler that leaves it unset fails the
    // comparison with the drained size.
    int64_t length = -2;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response->GetMimeType(), c.mime);
    EXPECT_EQ(redirect, "");

    Drained d = Drain(*handler, kBuffer);
    EXPECT_EQ(static_cast<int64_t>(d.body.size()), length);
    EXPECT_EQ(d.chunks, ExpectedChunks(d.body.size(), kBuffer));
    if (std::string(c.mime) == "image/png") {
      // Without this a logo that fits one buffer would pass while testing no chunking.
      EXPECT_GT(d.body.size(), size_t{kBuffer});
      EXPECT_EQ(d.body, Logo());
    } else {
      // Dumps the request a second time, which works only while handling leaves it unchanged.
      EXPECT_EQ(d.body, BuildHandlerPage(DumpRequestContents(request)));
      EXPECT_EQ(d.body.find("<script"), std::string::npos);
    }
    if (request->GetMethod() == "POST") {
      EXPECT_GT(d.body.size(), size_t{kBuffer});
      EXPECT_NE(d.body.find("Method: POST\nPost Data:\n\tBytes: field1=&lt;b&gt;&amp;field2=zzz"), std::string::npos);
    }
  }
}

// Host, port and query do not matter, but the path must match whole and in case: /logo.png is
// answered, /a/logo.png and /logo.PNG are not.
TEST(LocalResourceHandler, AnswersTheDumpAsPlainTextAndTheLogoOnAnyHost) {
  struct Case {
    const char* url;
    const char* mime;  // null: not answered locally
  } cases[] = {
      {"http://saas.quorvel.cn/request", "text/plain"},
      {"https://other.example:8443/request.html?q=<b>", "text/plain"},
      {"http://127.0.0.1:9/logo.png", "image/png"},
      {"http://h/a/logo.png", nullptr},
      {"http://h/logo.PNG", nullptr},
      {"http://h/client", nullptr},  // a valid name the table does not know
      {"http://h/x.js", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRequest::HeaderMap headers{{"My-Header", "Mervik Client"}, {"Cookie", "sid=1"}};
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->Set(c.url, "GET", nullptr, headers);
    CefRefPtr<CefResourceHandler> handler = LocalResourceHandler(request);
    ASSERT_EQ(handler != nullptr, c.mime != nullptr);
    if (!handler) continue;
    CefRefPtr<CefCallback> callback = new CountingCallback;
    ASSERT_TRUE(handler->ProcessRequest(request, callback));
    CefRefPtr<CefResponse> response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response->GetMimeType(), c.mime);
    const std::string body = Drain(*handler, 4096).body;
    EXPECT_EQ(body, std::string(c.mime) == "image/png" ? Logo() : DumpRequestContents(request));
  }
}

}  // namespace
