// The client's request handler and the client:// scheme's wiring, on fakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser/client_browser_handler.h"
#include "browser/request_dump.h"
#include "browser/request_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "builtin_pages/client_scheme_handler.h"
#include "renderer/client_process_app.h"
#include "tests/fakes/fake_engine.h"

namespace {

CefRefPtr<CefRequest> Request(const std::string& url, const CefRequest::HeaderMap& headers = {}) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->Set(url, "GET", nullptr, headers);
  return request;
}

std::vector<std::pair<std::string, std::string>> Headers(const CefRefPtr<CefRequest>& request) {
  CefRequest::HeaderMap map;
  request->GetHeaderMap(map);
  return {map.begin(), map.end()};
}

TEST(RequestHandler, AddsBothHeadersBesideAnyOfTheSameNameAndLetsTheRequestGo) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    CefRequest::HeaderMap before;
    Pairs after;
  } cases[] = {
      {{}, {{"My-Header", "Mervik Client"}, {"My-Version", "2.2.1"}}},
      {{{"My-Version", "1.0"}, {"Accept", "*/*"}, {"my-header", "x"}},
       {{"Accept", "*/*"}, {"My-Header", "Mervik Client"}, {"My-Version", "1.0"}, {"My-Version", "2.2.1"},
        {"my-header", "x"}}},
  };
  CefRefPtr<RequestHandler> handler = new RequestHandler;
  for (const Case& c : cases) {
    CefRefPtr<CefRequest> request = Request("http://saas.quorvel.cn/client", c.before);
    EXPECT_FALSE(handler->OnBeforeResourceLoad(nullptr, nullptr, request));
    EXPECT_EQ(Headers(request), c.after);
  }
}

TEST(RequestHandler, DumpShowsTheClientsHeadersInNameOrder) {
  CefRefPtr<RequestHandler> handler = new RequestHandler;
  CefRefPtr<CefRequest> request = Request("http://h/request", {{"Referer", "http://h/"}, {"Accept", "*/*"}});
  handler->OnBeforeResourceLoad(nullptr, nullptr, request);
  CefRefPtr<CefResourceHandler> answer = handler->GetResourceHandler(nullptr, nullptr, request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(DumpRequestContents(request),
            "URL: http://h/request\nMethod: GET\nHeaders:\n\tAccept: */*\n\tMy-Header: Mervik Client"
            "\n\tMy-Version: 2.2.1\n\tReferer: http://h/");
  EXPECT_FALSE(handler->GetResourceHandler(nullptr, nullptr, Request("http://h/a/logo.png")));
}

class RecordingQuotaCallback : public CefQuotaCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow); }
  void Cancel() override { ++cancelled; }
  std::vector<bool> answers;
  int cancelled = 0;
};

TEST(RequestHandler, QuotaIsAnsweredAtOnceByTheRule) {
  CefRefPtr<RequestHandler> handler = new RequestHandler;
  for (const auto& [size, granted] : std::vector<std::pair<int64_t, bool>>{
           {20971520, true}, {20971521, false}, {0, true}, {-1, false}}) {
    SCOPED_TRACE(size);
    CefRefPtr<RecordingQuotaCallback> callback = new RecordingQuotaCallback;
    EXPECT_TRUE(handler->OnQuotaRequest(nullptr, "http://h/", size, callback));
    EXPECT_EQ(callback->answers, std::vector<bool>{granted});
    EXPECT_EQ(callback->cancelled, 0);
  }
}

TEST(RequestHandler, OnlySpotifyAddressesGoToTheSystem) {
  CefRefPtr<fake::FakeBrowser> browser = new fake::FakeBrowser(1, false);
  int n = 0;
  for (const auto& [url, allowed] : std::vector<std::pair<std::string, bool>>{
           {"spotify:track:4uLU6hMCjMI75M1A2tKUQC", true},
           {"spotify:", true},
           {"spotifyx:track:1", false},
           {"mailto:a@b.c", false},
           {"http://spotify:80/", false},
           {"", false},
       }) {
    SCOPED_TRACE(url);
    CefRefPtr<RequestHandler> handler = new RequestHandler;  // a budget of its own each
    bool allow = false;
    handler->OnProtocolExecution(browser, browser->GetMainFrame(), url, true, allow);
    EXPECT_EQ(allow, allowed);
    n += allow;
  }
  EXPECT_EQ(n, 2);
}

TEST(RequestHandler, FramesBelowTheMainFrameNeedTheUser) {
  CefRefPtr<fake::FakeBrowser> browser = new fake::FakeBrowser(1, false);
  struct Case {
    CefRefPtr<CefFrame> frame;
    bool user_gesture, allowed;
  } cases[] = {
      {browser->GetMainFrame(), false, true},
      {browser->GetMainFrame(), true, true},
      {browser->sub_frame(), true, true},
      {nullptr, true, true},  // the engine does not know the frame
      {browser->sub_frame(), false, false},
      {nullptr, false, false},
  };
  for (const Case& c : cases) {
    CefRefPtr<RequestHandler> handler = new RequestHandler;
    bool allow = false;
    handler->OnProtocolExecution(browser, c.frame, "spotify:track:1", c.user_gesture, allow);
    EXPECT_EQ(allow, c.allowed) << (c.frame ? (c.frame->IsMain() ? "main" : "sub") : "unknown") << " frame, "
                                << (c.user_gesture ? "" : "no ") << "gesture";
  }
}

TEST(RequestHandler, LaunchesAreRationedPerBrowser) {
  CefRefPtr<RequestHandler> handler = new RequestHandler;
  LaunchBudget::Clock::time_point now{};
  std::vector<std::string> lines;
  handler->clock = [&] { return now; };
  handler->log = [&](const std::string& line) { lines.push_back(line); };
  CefRefPtr<fake::FakeBrowser> first = new fake::FakeBrowser(1, false), second = new fake::FakeBrowser(2, true);
  auto launch = [&](CefRefPtr<fake::FakeBrowser> b) {
    bool allow = false;
    handler->OnProtocolExecution(b, b->GetMainFrame(), "spotify:track:1", true, allow);
    return allow;
  };
  int allowed = 0;
  for (int i = 0; i < 200; ++i) allowed += launch(first);
  EXPECT_EQ(allowed, 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("spotify:track:1"), std::string::npos) << lines[0];
  EXPECT_TRUE(launch(second));
  now += std::chrono::seconds(10);
  EXPECT_TRUE(launch(first));
}

TEST(RequestHandler, IsTheBrowserHandlersRequestHandler) {
  CefRefPtr<ClientBrowserHandler> client = new ClientBrowserHandler({}, [] {});
  EXPECT_TRUE(dynamic_cast<RequestHandler*>(client->GetRequestHandler().get()));
}

class RecordingRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& name, bool standard, bool local, bool isolated) override {
    added.push_back(name + (standard ? " standard" : "") + (local ? " local" : "") + (isolated ? " isolated" : ""));
    return true;
  }
  std::vector<std::string> added;
};

TEST(ClientScheme, DeclaredByTheAppAndServedByTheFactoryForTestsOnly) {
  CefRefPtr<RecordingRegistrar> registrar = new RecordingRegistrar;
  CefRefPtr<ClientProcessApp> app = new ClientProcessApp(nullptr, RegisterClientScheme);
  app->OnRegisterCustomSchemes(registrar);
  EXPECT_EQ(registrar->added, std::vector<std::string>{"client standard"});
  // Without a registration the hook declares nothing.
  CefRefPtr<RecordingRegistrar> none = new RecordingRegistrar;
  CefRefPtr<ClientProcessApp>(new ClientProcessApp(nullptr))->OnRegisterCustomSchemes(none);
  EXPECT_TRUE(none->added.empty());

  fake::Engine::Get().Reset();
  RegisterSchemeFactories();
  const auto& factories = fake::Engine::Get().scheme_factories;
  ASSERT_EQ(factories.size(), 1u);
  EXPECT_EQ(factories[0].scheme, "client");
  EXPECT_EQ(factories[0].domain, "tests");
  CefRefPtr<CefResourceHandler> handler =
      factories[0].factory->Create(nullptr, nullptr, "client", Request("client://tests/handler.html"));
  EXPECT_TRUE(dynamic_cast<ClientSchemeHandler*>(handler.get()));
  fake::Engine::Get().Reset();
}

}  // namespace
