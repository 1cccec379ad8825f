// Requests on the real engine: header folding, the locally answered names
// (their bodies, addresses and who may read them) and the client:// scheme.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "browser/client_browser_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "cef/cef_app.h"
#include "engine/webkit/request_headers.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "resources/named_resources.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::WaitUntil;
using quorvel::webkit::FoldHeaders;
using quorvel::webkit::ReadHeaders;
using quorvel::webkit::WriteHeaders;

TEST(RequestHeaders, ValuesOfOneNameAreJoinedAndChangesReachTheHeaderList) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  CefRequest::HeaderMap map{{"My-Version", "1.0"}, {"My-Version", "2.2.1"}, {"my-version", "3"}, {"Accept", "*/*"}};
  EXPECT_EQ(FoldHeaders(map), (Pairs{{"Accept", "*/*"}, {"My-Version", "1.0, 2.2.1, 3"}}));
  EXPECT_TRUE(FoldHeaders({}).empty());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  soup_message_headers_append(headers, "Accept", "*/*");
  soup_message_headers_append(headers, "My-Version", "1.0");
  soup_message_headers_append(headers, "Referer", "http://h/");
  CefRequest::HeaderMap read = ReadHeaders(headers);
  EXPECT_EQ(Pairs(read.begin(), read.end()), (Pairs{{"Accept", "*/*"}, {"My-Version", "1.0"}, {"Referer", "http://h/"}}));

  read.erase("Referer");
  read.emplace("My-Version", "2.2.1");
  read.emplace("My-Header", "Mervik Client");
  WriteHeaders(read, headers);
  CefRequest::HeaderMap written = ReadHeaders(headers);
  EXPECT_EQ(Pairs(written.begin(), written.end()),
            (Pairs{{"Accept", "*/*"}, {"My-Header", "Mervik Client"}, {"My-Version", "1.0, 2.2.1"}}));
  soup_message_headers_unref(headers);
}

// The logo's bytes as the lowercase hex a page computes below.
std::string LogoHex() {
  std::string logo, hex;
  EXPECT_TRUE(ReadNamedResource("logo.png", logo));
  static const char digits[] = "0123456789abcdef";
  for (unsigned char c : logo) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A loopback port that refuses connections (bound, never listening), so
// that what reaches the network fails at once. WebKit refuses the well-known
// unused ports itself, before a request is even sent.
std::string RefusingOrigin() {
  static int fd = -1;
  static int port = [] {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }();
  return "127.0.0.1:" + std::to_string(port);
}

class EngineRequestTest : public BrowserTest {
 protected:
  static void SetUpTestSuite() {
    BrowserTest::SetUpTestSuite();
    RegisterSchemeFactories();
    origin = "http://" + RefusingOrigin();
  }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }

  // A page of our own under a web address nothing answers: whatever it
  // gets, it gets from the client.
  void LoadPage(const std::string& html) {
    const std::string address = origin + "/page";
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), address.c_str());
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "location.href + document.readyState") == address + "complete"; }));
  }

  void Load(const std::string& address) {
    webkit_web_view_load_uri(view, address.c_str());
  }

  std::string Text(const std::string& selector = "body") {
    return Evaluate(view, "(function(){ var e = document.querySelector('" + selector +
                              "'); return e ? e.textContent : ''; })()");
  }

  // Runs body as an async function in the page; its result as a string, or
  // "error: " and what it threw.
  std::string Await(const std::string& body) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    const std::string function = "try { return String(await (async () => {" + body + "})()); }"
                                 " catch (e) { return 'error: ' + e; }";
    webkit_web_view_call_async_javascript_function(
        view, function.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
          if (value) {
            char* s = jsc_value_to_string(value);
            r->text = s ? s : "";
            g_free(s);
            g_object_unref(value);
          } else {
            r->text = std::string("<failed: ") + (error ? error->message : "?") + ">";
            g_clear_error(&error);
          }
          r->done = true;
        },
        &result);
    WaitUntil([&] { return result.done; });
    return result.text;
  }

  static std::string origin;
};

std::string EngineRequestTest::origin;

TEST_F(EngineRequestTest, FetchedNamesAreAnsweredLocallyAndOnlyTheirOwnOriginReadsThem) {
  LoadPage("<p>page</p>");
  // The dump, its address and type as the page sees them.
  EXPECT_EQ(Await("const r = await fetch('/request?q=1');"
                  "return [r.status, r.url, r.headers.get('Content-Type')].join(' ');"),
            "200 quorvel-local:" + origin + "/request?q=1 text/plain");
  const std::string dump = Await("return (await fetch('/request?q=1')).text();");
  EXPECT_EQ(dump.rfind("URL: " + origin + "/request?q=1\nMethod: GET\nHeaders:\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n\tMy-Header: Mervik Client\n\tMy-Version: 2.2.1\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Post Data:"), std::string::npos) << dump;
  // A body reaches the dump, every byte value of it.
  const std::string posted = Await(
      "const body = new Uint8Array(256).map((_, i) => i);"
      "const text = await (await fetch('/request.html', {method: 'POST', body})).arrayBuffer();"
      "return Array.from(new Uint8Array(text).slice(-256)).every((b, i) => b === i) + ' ' +"
      " new TextDecoder().decode(text).includes('\\nPost Data:\\n\\tBytes: ');");
  EXPECT_EQ(posted, "true true");
  // The logo, byte for byte, as data and as an image.
  EXPECT_EQ(Await("const r = await fetch('/logo.png');"
                  "return r.headers.get('Content-Type') + ' ' + Array.from(new Uint8Array(await r.arrayBuffer()),"
                  " b => b.toString(16).padStart(2, '0')).join('');"),
            "image/png " + LogoHex());
  EXPECT_EQ(Await("const img = new Image(); img.src = '/logo.png';"
                  "await new Promise((ok, fail) => { img.onload = ok; img.onerror = fail; });"
                  "return img.naturalWidth + 'x' + img.naturalHeight;"),
            "256x256");
  // Another origin's dump stays unreadable, as any cross-origin answer
  // without an Access-Control header would.
  const std::string other = "http://localhost:" + origin.substr(origin.rfind(':') + 1);
  EXPECT_EQ(Await("return (await fetch('" + other + "/request')).status;").rfind("error: TypeError", 0), 0u);
  // Names below the root, or in capitals, are not ours: they go to the
  // network, where nothing listens.
  for (const char* path : {"/a/logo.png", "/LOGO.PNG", "/client"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Await(std::string("return (await fetch('") + path + "')).status;").rfind("error: TypeError", 0), 0u);
  }
}

TEST_F(EngineRequestTest, FormPostedToTheDumpShowsItsBodyUnderTheInternalAddress) {
  LoadPage("<form method=POST action='/request'><input name=field1 value='a b'><input name=field2 value='&#233;'>"
           "</form>");
  Evaluate(view, "document.forms[0].submit(); 1");
  ASSERT_TRUE(WaitUntil([&] { return Text().find("Post Data:") != std::string::npos; })) << Text();
  EXPECT_EQ(Uri(), "quorvel-local:" + origin + "/request");
  const std::string dump = Text();
  EXPECT_EQ(dump.rfind("URL: " + origin + "/request\nMethod: POST\nHeaders:\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n\tMy-Header: Mervik Client\n\tMy-Version: 2.2.1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nPost Data:\n\tBytes: field1=a+b&field2=%C3%A9"), std::string::npos) << dump;
  EXPECT_EQ(Evaluate(view, "document.contentType"), "text/plain");

  // Its address asked for again is the same name, headers and all.
  Load(Uri());
  ASSERT_TRUE(WaitUntil([&] { return Text().find("Method: GET") != std::string::npos; })) << Text();
  EXPECT_NE(Text().find("\n\tMy-Header: Mervik Client\n\tMy-Version: 2.2.1\n"), std::string::npos) << Text();
}

TEST_F(EngineRequestTest, ClientSchemePageShowsTheLogoAndThePostedForm) {
  Load("client://tests/handler.html");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == "Client Scheme Handler"; }));
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(view, "document.images[0].naturalWidth") == "256"; }))
      << Evaluate(view, "document.images[0].src");
  std::string dump = Text("pre");
  EXPECT_EQ(dump.rfind("URL: client://tests/handler.html\nMethod: GET\nHeaders:\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n\tMy-Header: Mervik Client\n\tMy-Version: 2.2.1\n"), std::string::npos) << dump;

  Evaluate(view,
           "var f = document.forms[0]; f.field1.value = 'one 1'; f.field2.value = 'two&2'; f.submit(); 1");
  ASSERT_TRUE(WaitUntil([&] { return Text("pre").find("Method: POST") != std::string::npos; })) << Text("pre");
  EXPECT_EQ(Uri(), "client://tests/handler.html");
  dump = Text("pre");
  EXPECT_NE(dump.find("\nPost Data:\n\tBytes: field1=one+1&field2=two%262"), std::string::npos) << dump;
  EXPECT_EQ(Evaluate(view, "document.images[0].src"), "client://tests/client.png");

  // Any other address of the scheme fails, and the error page says so.
  Load("client://tests/nothing.html");
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(view, "document.title") == "加载失败. . ."; }))
      << Evaluate(view, "document.title");
}

TEST_F(EngineRequestTest, ScriptSentToTheClientSchemePageIsShownNotRun) {
  // In the address (WebKit escapes what could open a tag there) ...
  Load("client://tests/handler.html?<script>document.title='ran'</script>");
  ASSERT_TRUE(WaitUntil([&] { return Text("pre").find("URL: ") != std::string::npos; }));
  EXPECT_EQ(Evaluate(view, "document.title"), "Client Scheme Handler");
  EXPECT_EQ(Evaluate(view, "document.scripts.length"), "0");
  // ... and in a body, which arrives as it was sent: a plain-text form of
  // another page.
  LoadPage("<form method=POST enctype=text/plain action='client://tests/handler.html'>"
           "<input name=\"<script>document.title='ran'</script><b\" value=\"x\"></form>");
  Evaluate(view, "document.forms[0].submit(); 1");
  ASSERT_TRUE(WaitUntil([&] { return Text("pre").find("Post Data:") != std::string::npos; })) << Text();
  EXPECT_NE(Text("pre").find("\tBytes: <script>document.title='ran'</script><b=x"), std::string::npos)
      << Text("pre");
  EXPECT_EQ(Evaluate(view, "document.title"), "Client Scheme Handler");
  EXPECT_EQ(Evaluate(view, "document.scripts.length + document.getElementsByTagName('b').length"), "0");
}

}  // namespace
