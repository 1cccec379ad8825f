// The browser handler on the real engine: the error page and its retry.
#include <algorithm>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "browser/client_browser_handler.h"
#include "cef/cef_app.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Evaluate;
using engine_test::SpinUntil;

std::vector<WPARAM>* g_commands = nullptr;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && g_commands) g_commands->push_back(LOWORD(wparam));
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

// A loopback port that refuses connections: bound, never listening. With
// listening, connections are taken by the kernel and never answered.
int LoopbackPort(int* fd, bool listening = false) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (listening) listen(*fd, 16);
  socklen_t len = sizeof a;
  getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}
int RefusingPort(int* fd) { return LoopbackPort(fd); }

// What OnLoadError was told, before the client's own load handler acts.
struct LoadErrorCall {
  bool main;
  cef_errorcode_t code;
  std::string failed_url;
  std::string frame_url;  // the frame's address while the error is handled
};

class RecordingLoadHandler : public CefLoadHandler {
 public:
  RecordingLoadHandler(CefRefPtr<CefLoadHandler> real, std::vector<LoadErrorCall>* calls)
      : real_(real), calls_(calls) {}
  void OnLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f) override { real_->OnLoadStart(b, f); }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, int status) override {
    real_->OnLoadEnd(b, f, status);
  }
  void OnLoadError(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, cef_errorcode_t code, const CefString& text,
                   const CefString& failed_url) override {
    calls_->push_back({f->IsMain(), code, failed_url, f->GetURL()});
    real_->OnLoadError(b, f, code, text, failed_url);
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, cef_termination_status_t status) override {
    real_->OnRenderProcessTerminated(b, status);
  }

 private:
  CefRefPtr<CefLoadHandler> real_;
  std::vector<LoadErrorCall>* calls_;
};

class RecordingHandler : public ClientBrowserHandler {
 public:
  RecordingHandler() : ClientBrowserHandler({}, [] {}) {}
  CefRefPtr<CefLoadHandler> GetLoadHandler() override {
    if (!recorder_) recorder_ = new RecordingLoadHandler(ClientBrowserHandler::GetLoadHandler(), &errors);
    return recorder_;
  }
  std::vector<LoadErrorCall> errors;

 private:
  CefRefPtr<CefLoadHandler> recorder_;
};

class EngineLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_test::StartEngineOnce(); }

  void StartClient(const std::string& url) {
    std::string arg = "--url=" + url;
    const char* argv[] = {"quorvel-engine-tests", arg.c_str()};
    CefCommandLine::InitGlobalFromArgv(2, argv);
    g_commands = &commands;
    hwnd = platform::CreateTopLevelWindow({"QVTEST", TestWindowProc, {}}, "engine test", {0, 0, 800, 600});
    ASSERT_NE(hwnd, nullptr);
    platform::ShowWindow(hwnd, SW_SHOW);
    handler = new RecordingHandler();
    handler->SetMainHwnd(hwnd);
    CefWindowInfo info;
    info.SetAsChild(hwnd, {0, 0, 800, 600});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler.get(), handler->GetStartupUrl(), {}));
    ASSERT_TRUE(SpinUntil([&] { return handler->GetBrowser() != nullptr; }));
    view = quorvel::webkit::ViewOf(handler->GetBrowser());
    ASSERT_NE(view, nullptr);
  }

  void TearDown() override {
    if (hwnd) platform::DestroyWindow(hwnd);
    SpinUntil([&] { return !handler || !handler->GetBrowser(); }, 5000);
    g_commands = nullptr;
  }

  // Shows html as the page at url and waits for its scripts to have run.
  void Show(const std::string& html, const std::string& url = "http://127.0.0.1:9/page") {
    std::string doc = "<meta charset='utf-8'>" + html + "<script>window.ready = true;</script>";
    webkit_web_view_load_alternate_html(view, doc.c_str(), url.c_str(), url.c_str());
    ASSERT_TRUE(SpinUntil([&] { return Evaluate(view, "window.ready === true") == "true"; }));
  }

  std::string Uri() {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }

  HWND hwnd = nullptr;
  CefRefPtr<RecordingHandler> handler;
  WebKitWebView* view = nullptr;
  std::vector<WPARAM> commands;
};

TEST_F(EngineLoadTest, RefusedStartAddressShowsErrorPageWhoseRetryGoesToServiceAddress) {
  int fd = -1;
  std::string failed = "http://127.0.0.1:" + std::to_string(RefusingPort(&fd)) + "/client";
  StartClient(failed);
  ASSERT_TRUE(SpinUntil([&] { return Evaluate(view, "document.title") == "加载失败. . ."; }))
      << Evaluate(view, "document.title");
  // The page stands under the failed address, which carries the version.
  EXPECT_EQ(Uri(), failed + "?version=" + kClientVersion);
  EXPECT_EQ(Evaluate(view, "document.querySelector(\"input[type=button]\").value"), "刷新重试");
  EXPECT_EQ(Evaluate(view, "document.querySelectorAll('p').length"), "5");
  EXPECT_EQ(Evaluate(view, "document.querySelectorAll('p')[3].textContent"),
            std::string("4.\u00a0微信公众号:\u00a0“") + kWeChatAccount + "”");
  // The error page counts as the main page having loaded.
  EXPECT_TRUE(SpinUntil([&] {
    return std::count(commands.begin(), commands.end(), static_cast<WPARAM>(ID_LOADING_DONE)) > 0;
  }));

  Evaluate(view, "document.querySelector('input').click(); 1");
  // The service address cannot be reached here either, so the error page
  // comes back, now under the service's own address without the version.
  ASSERT_TRUE(SpinUntil([&] { return Uri() == kServiceClientUrl; })) << Uri();
  EXPECT_TRUE(SpinUntil([&] { return Evaluate(view, "document.title") == "加载失败. . ."; }));
  close(fd);
}

TEST_F(EngineLoadTest, EndedWebProcessAwayFromStartReloadsIt) {
  int fd = -1;
  std::string failed = "http://127.0.0.1:" + std::to_string(RefusingPort(&fd)) + "/client";
  StartClient(failed);
  ASSERT_TRUE(SpinUntil([&] { return Evaluate(view, "document.title") == "加载失败. . ."; }));
  webkit_web_view_load_alternate_html(view, "<title>away</title>", "http://127.0.0.1:9/away", nullptr);
  ASSERT_TRUE(SpinUntil([&] { return Evaluate(view, "document.title") == "away"; }));
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(SpinUntil([&] { return Uri() == failed + "?version=" + kClientVersion; })) << Uri();
  close(fd);
}

TEST_F(EngineLoadTest, MainFrameUnknownSchemesShowTheErrorPageButSpotifyLinks) {
  StartClient("about:blank");
  // "foo:" fails and shows the error page; "spotify:" goes to the desktop
  // before it loads, so nothing fails and the page before stays.
  struct Case {
    const char* url;
    bool error_page;
  } cases[] = {{"foo:bar", true}, {"spotify:track:1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Show("<title>start</title>");
    handler->errors.clear();
    handler->GetBrowser()->GetMainFrame()->LoadURL(c.url);
    // The error page comes, or the page before stays (a short wait shows none comes).
    const bool shown = SpinUntil([&] { return Evaluate(view, "document.title") == "加载失败. . ."; },
                                 c.error_page ? 20000 : 1500);
    EXPECT_EQ(shown, c.error_page);
    EXPECT_EQ(Evaluate(view, "document.title"), c.error_page ? "加载失败. . ." : "start");
    if (!c.error_page) {
      EXPECT_TRUE(handler->errors.empty());
      continue;
    }
    ASSERT_FALSE(handler->errors.empty());
    EXPECT_TRUE(handler->errors[0].main);
    EXPECT_EQ(handler->errors[0].code, ERR_UNKNOWN_URL_SCHEME);
    // The error is told with the address that failed, not the page before it.
    EXPECT_EQ(handler->errors[0].frame_url, c.url);
  }
}

TEST_F(EngineLoadTest, FramesBelowTheMainFrameShowTheErrorPageInsideTheFrame) {
  int refused_fd = -1, hanging_fd = -1;
  const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackPort(&refused_fd)) + "/";
  const std::string hanging = "http://127.0.0.1:" + std::to_string(LoopbackPort(&hanging_fd, true)) + "/slow";
  StartClient("about:blank");
  Show("<title>main</title><h3 id=title>main page stays</h3>"
       "<iframe id=good srcdoc='<p>good frame</p>'></iframe>"
       "<iframe id=refused src='" + refused + "first'></iframe>"
       "<iframe id=foo src='foo:bar'></iframe>"
       "<iframe id=spotify src='spotify:track:1'></iframe>"
       "<iframe id=nested srcdoc=\"<iframe id=inner src='" + refused + "inner'></iframe>\"></iframe>"
       "<iframe id=later srcdoc='<p>later frame</p>'></iframe>"
       "<iframe id=cancel src='" + hanging + "'></iframe>");
  auto body = [&](const std::string& path) {
    return Evaluate(view, "(function () { try { var d = " + path + ".contentDocument;"
                          " return d && d.body ? d.body.innerText : ''; } catch (e) { return 'x'; } })()");
  };
  auto shows_error = [&](const std::string& path) { return body(path).find("加载失败了") != std::string::npos; };
  auto frame = [](const char* id) { return std::string("document.getElementById('") + id + "')"; };
  // A frame that had a page of its own and then fails; a load that is cancelled.
  Evaluate(view, "document.getElementById('later').contentWindow.location.href = '" + refused + "later'; "
                 "setTimeout(function () { document.getElementById('cancel').srcdoc = '<p>replaced</p>'; }, 300); 1");

  const std::string inner = frame("nested") + ".contentDocument.getElementById('inner')";
  for (const std::string& path : {frame("refused"), frame("foo"), inner, frame("later")})
    EXPECT_TRUE(SpinUntil([&] { return shows_error(path); })) << path << ": " << body(path);
  EXPECT_TRUE(SpinUntil([&] { return body(frame("cancel")) == "replaced"; })) << body(frame("cancel"));
  EXPECT_EQ(Evaluate(view, "document.getElementById('title').textContent + ' ' + document.title"),
            "main page stays main");
  EXPECT_EQ(body(frame("good")), "good frame");
  EXPECT_FALSE(shows_error(frame("spotify")));
  // The retry button of a frame's error page goes to the service address.
  EXPECT_NE(Evaluate(view, frame("refused") + ".contentDocument.querySelector('input').getAttribute('onclick')")
                .find(kServiceClientUrl),
            std::string::npos);

  // What the handler was told: each frame failure once, with its own address.
  auto find = [&](const std::string& url) {
    return std::find_if(handler->errors.begin(), handler->errors.end(),
                        [&](const LoadErrorCall& c) { return c.failed_url == url; });
  };
  for (const char* path : {"first", "inner", "later"}) {
    auto it = find(refused + path);
    ASSERT_NE(it, handler->errors.end()) << path;
    EXPECT_FALSE(it->main);
    EXPECT_EQ(it->code, ERR_CONNECTION_REFUSED);
    EXPECT_EQ(it->frame_url, refused + path);
  }
  EXPECT_EQ(find("spotify:track:1"), handler->errors.end());  // handed to the desktop, never loaded
  ASSERT_NE(find(hanging), handler->errors.end());
  EXPECT_EQ(find(hanging)->code, ERR_ABORTED);
  EXPECT_EQ(std::count_if(handler->errors.begin(), handler->errors.end(), [](auto& c) { return c.main; }), 0);
  close(refused_fd);
  close(hanging_fd);
}

}  // namespace
