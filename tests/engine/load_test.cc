// The browser handler on the real engine: the error page and its retry.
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

// A loopback port that refuses connections: bound, never listening.
int RefusingPort(int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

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
    handler = new ClientBrowserHandler({}, [] {});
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

  std::string Uri() {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
  }

  HWND hwnd = nullptr;
  CefRefPtr<ClientBrowserHandler> handler;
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

}  // namespace
