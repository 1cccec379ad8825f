// The page bridge on fakes: conversions, the callback registry, the app
// functions, the focus report and the binding test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "builtin_pages/binding_test.h"
#include "platform/files.h"
#include "renderer/app_bridge_handler.h"
#include "renderer/client_process_app.h"
#include "renderer/focused_node_delegate.h"
#include "renderer/v8_conversions.h"
#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "resources/version.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_v8.h"
#include "tests/support/os.h"

namespace {

using fake::Bool;
using fake::Dbl;
using fake::FakeBrowser;
using fake::FakeV8Context;
using fake::FakeV8Value;
using fake::Int;
using fake::Null;
using fake::Str;
using fake::Undefined;

// Shorthand that lets a test write nested arrays much as a page would, for example Arr({Int(1),
// Arr({Int(2)})}).
CefRefPtr<FakeV8Value> Arr(std::vector<CefRefPtr<CefV8Value>> e) { return FakeV8Value::Array(std::move(e)); }

// Plays a render process with one page: browser 7, its context and the handler behind the page's
// app functions. Call() goes in as the page's script, Deliver() as a message from the browser
// process. Both work on the same app, which holds the callback registry, and what the page sends
// is collected in browser->sent.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes are shared by the whole test program, so they are emptied before the app is made;
    // otherwise a main window left by an earlier test could be found by the new app.
    fake::Platform::Get().Reset();
    fake::V8State::Get().Reset();
    app = NewApp();
    browser = new FakeBrowser(7, false);
    context = new FakeV8Context(browser);
    // The handler takes the current context as the caller. Tests play another frame or browser by
    // replacing it.
    fake::V8State::Get().current = context;
    handler = new AppBridgeHandler(app);
  }
  // Lets go of the context and other engine state before the next test.
  void TearDown() override { fake::V8State::Get().Reset(); }

  // As in a render process: the service's address comes with the process's
  // extra information. The fixture's context (origin http://host) is the
  // service's.
  static CefRefPtr<ClientProcessApp> NewApp() {
    // Two apps play the two sides: browser_side writes the service's address into the list, and
    // made reads it from there. The address must be set before the list is filled.
    CefRefPtr<ClientProcessApp> made = new ClientProcessApp(nullptr);
    CefRefPtr<ClientProcessApp> browser_side = new ClientProcessApp(nullptr);
    browser_side->SetServiceAddress("http://host/client?version=2.2.1");
    CefRefPtr<CefListValue> extra_info = CefListValue::Create();
    browser_side->OnRenderProcessThreadCreated(extra_info);
    made->OnRenderThreadCreated(extra_info);
    return made;
  }
  // The log lines the render process sent its browser.
  std::vector<std::string> LogLines(CefRefPtr<FakeBrowser> of) {
    // Log lines travel as ordinary messages, so they share browser->sent with the page's own and
    // are told apart by name.
    std::vector<std::string> lines;
    for (const auto& [target, message] : of->sent)
      if (message->GetName() == kLogLineMessage) lines.push_back(message->GetArgumentList()->GetString(0));
    return lines;
  }

  // Runs one app function the way the page's script would.
  struct Result {
    CefRefPtr<CefV8Value> value;
    std::string exception;
  };
  // Execute must return true even for a refused call or an unknown name; the page learns of a
  // failure from the exception text only.
  Result Call(const std::string& name, CefV8ValueList args) {
    Result r;
    EXPECT_TRUE(handler->Execute(name, nullptr, args, r.value, r.exception));
    return r;
  }
  // Makes a callback that notes the message name and the argument array of each call. The vector
  // is held by pointer and must outlive the registration. The default null result makes Deliver()
  // report the message as not handled.
  CefRefPtr<FakeV8Value> Recorder(std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>>* calls,
                                  CefRefPtr<CefV8Value> result = nullptr) {
    return FakeV8Value::Function([calls, result](const CefV8ValueList& args, bool*) -> CefRefPtr<CefV8Value> {
      calls->push_back({args[0]->GetStringValue(), args[1]});
      return result;
    });
  }
  // Returns whether somebody handled the message. No frame origin is set, so it counts as unasked
  // for and goes to the main frame's registration.
  bool Deliver(const std::string& name, CefRefPtr<FakeBrowser> to) {
    return app->OnProcessMessageReceived(to, PID_BROWSER, CefProcessMessage::Create(name));
  }

  CefRefPtr<ClientProcessApp> app;
  CefRefPtr<FakeBrowser> browser;
  CefRefPtr<FakeV8Context> context;
  // Bound to the app it was made with: a test that wants its calls to reach another app must make
  // a new handler too.
  CefRefPtr<AppBridgeHandler> handler;
};

TEST(Conversions, PageValuesToList) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Undefined, the object and the function become null entries rather than being left out, so
  // later entries keep their index. 4294967296 is 2^32, too large for an int, and stays a double.
  CopyV8ArrayToList(Arr({Int(1), Dbl(2.5), Str("s"), Bool(true), Null(), Arr({Int(3)}), Undefined(), fake::Object(),
                         FakeV8Value::Function(nullptr), Dbl(4294967296.0)}),
                    list);
  ASSERT_EQ(list->GetSize(), 10u);
  const CefValueType types[] = {VTYPE_INT,  VTYPE_DOUBLE, VTYPE_STRING, VTYPE_BOOL, VTYPE_NULL,
                                VTYPE_LIST, VTYPE_NULL,   VTYPE_NULL,   VTYPE_NULL, VTYPE_DOUBLE};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(list->GetType(i), types[i]) << i;
  EXPECT_EQ(list->GetInt(0), 1);
  EXPECT_EQ(list->GetDouble(1), 2.5);
  EXPECT_EQ(list->GetString(2), "s");
  EXPECT_TRUE(list->GetBool(3));
  EXPECT_EQ(list->GetList(5)->GetInt(0), 3);
}

TEST(Conversions, EmptyArrayLeavesListEmpty) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CopyV8ArrayToList(Arr({}), list);
  EXPECT_EQ(list->GetSize(), 0u);
}

TEST(Conversions, NestingIsCutAtTheDepthLimit) {
  CefRefPtr<CefV8Value> deep = Arr({Str("bottom")});
  // Far deeper than the limit; the real engine test goes to 100 000.
  for (int i = 0; i < 2000; ++i) deep = Arr({deep});
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CopyV8ArrayToList(deep, list);
  int depth = 0;
  // Follows entry 0 downwards and counts the lists below the outermost one. Where the copy was
  // cut, entry 0 is no longer a list and the loop ends.
  for (CefRefPtr<CefListValue> l = list; l && l->GetType(0) == VTYPE_LIST; l = l->GetList(0)) ++depth;
  EXPECT_EQ(depth, kMaxListDepth);
}

TEST(Conversions, WorkIsBoundedByEntriesAndBytes) {
  CefRefPtr<CefV8Value> pair = Arr({Int(1), Int(2)});
  // The budget below is 10 entries and 8 bytes. Entries of all levels add up: the second case
  // costs 2 + 2 + 3 = 7, while four uses of pair cost 4 + 4 * 2 = 12, although it is one array.
  // String bytes add up in the same way, and reaching a limit exactly still fits.
  struct Case {
    const char* what;
    CefRefPtr<CefV8Value> array;
    bool fits;
  } cases[] = {
      {"3 entries", Arr({Int(1), Int(2), Int(3)}), true},
      {"2 + 2 + 3 nested entries", Arr({pair, Arr({Int(3), Int(4), Int(5)})}), true},
      {"one list twice counts twice", Arr({pair, pair, pair, pair}), false},
      {"11 entries", Arr(std::vector<CefRefPtr<CefV8Value>>(11, Int(0))), false},
      {"8 bytes of strings", Arr({Str("abcd"), Str("efgh")}), true},
      {"9 bytes of strings", Arr({Str("abcd"), Str("efghi")}), false},
  };
  for (const Case& c : cases) {
    // A new budget for each case, so that what one copy uses up does not count against the next.
    ListBudget budget(10, 8);
    EXPECT_EQ(CopyV8ArrayToList(c.array, CefListValue::Create(), budget), c.fits) << c.what;
  }
}

TEST(Conversions, HostileArraysAreRefusedWithoutWalkingThem) {
  // An array that holds itself twice: 2^64 entries within the depth limit.
  CefRefPtr<FakeV8Value> twice = Arr({});
  // Each level doubles the number of arrays to visit, so the depth limit alone would not keep the
  // work small.
  twice->SetValue(0, twice);
  twice->SetValue(1, twice);
  EXPECT_FALSE(CopyV8ArrayToList(twice, CefListValue::Create()));
  // The fake counts element reads; the copy has to give up by the time the entry budget is spent.
  EXPECT_LE(twice->reads, static_cast<int>(kMaxListEntries));
  twice->SetValue(0, nullptr);  // the fake's own reference cycle
  twice->SetValue(1, nullptr);

  // A sparse array of the greatest length costs its length, refused before a read.
  CefRefPtr<FakeV8Value> sparse = FakeV8Value::SparseArray(2147483647, {{5, Str("x")}});
  EXPECT_FALSE(CopyV8ArrayToList(sparse, CefListValue::Create()));
  // Zero reads show that the length was charged first, before the first element was fetched.
  EXPECT_EQ(sparse->reads, 0);
  // Within the limit, its holes are null entries.
  CefRefPtr<FakeV8Value> small = FakeV8Value::SparseArray(7, {{5, Str("x")}});
  CefRefPtr<CefListValue> list = CefListValue::Create();
  EXPECT_TRUE(CopyV8ArrayToList(small, list));
  ASSERT_EQ(list->GetSize(), 7u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetString(5), "x");
}

TEST_F(BridgeTest, SendMessageBeyondTheBoundsThrowsAndSendsNothing) {
  // One entry more than allowed. The holes count as entries, so no values are needed to pass the
  // limit.
  CefRefPtr<CefV8Value> wide = FakeV8Value::SparseArray(static_cast<int>(kMaxListEntries) + 1, {});
  EXPECT_EQ(Call("sendMessage", {Str("x"), wide}).exception, kInvalidArguments);
  // Nothing may go out, not even a shortened list: the conversion must succeed as a whole before
  // the message is sent.
  EXPECT_TRUE(browser->sent.empty());
  CefRefPtr<CefV8Value> fits = FakeV8Value::SparseArray(static_cast<int>(kMaxListEntries), {});
  EXPECT_EQ(Call("sendMessage", {Str("x"), fits}).exception, "");
  ASSERT_EQ(browser->sent.size(), 1u);
  // The limit itself is still allowed, and the holes arrive as entries.
  EXPECT_EQ(browser->sent[0].second->GetArgumentList()->GetSize(), kMaxListEntries);
}

TEST_F(BridgeTest, RegistryKeepsFirstRegistrationUntilRemoved) {
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> f_calls, g_calls;
  CefRefPtr<CefV8Value> f = Recorder(&f_calls), g = Recorder(&g_calls);
  EXPECT_TRUE(Call("setMessageCallback", {Str("a"), f}).exception.empty());
  // The name is taken, so this registration has no effect; the delivery below still reaches f.
  Call("setMessageCallback", {Str("a"), g});
  Deliver("a", browser);
  EXPECT_EQ(f_calls.size(), 1u);
  EXPECT_TRUE(g_calls.empty());

  // The result tells whether there was something to remove: true the first time, false once the
  // name is free. After that, g can be registered.
  EXPECT_TRUE(Call("removeMessageCallback", {Str("a")}).value->GetBoolValue());
  EXPECT_FALSE(Call("removeMessageCallback", {Str("a")}).value->GetBoolValue());
  Call("setMessageCallback", {Str("a"), g});
  Deliver("a", browser);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].first, "a");
  EXPECT_EQ(g_calls[0].second->GetArrayLength(), 0);  // no arguments: an empty array
}

TEST_F(BridgeTest, FramesOfOneBrowserShareAName) {
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> first, second;
  Call("setMessageCallback", {Str("n"), Recorder(&first)});
  CefRefPtr<FakeV8Context> frame2 = new FakeV8Context(browser);
  // Same browser and same origin as the first frame, so its registration of "n" meets a name
  // already taken.
  fake::V8State::Get().current = frame2;
  Call("setMessageCallback", {Str("n"), Recorder(&second)});
  // Another browser in the same process gets its own entry.
  CefRefPtr<FakeBrowser> other = new FakeBrowser(8, false);
  CefRefPtr<FakeV8Context> other_ctx = new FakeV8Context(other);
  fake::V8State::Get().current = other_ctx;
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> third;
  Call("setMessageCallback", {Str("n"), Recorder(&third)});
  // One entry for browser 7, whose second frame was turned down, and one for browser 8.
  EXPECT_EQ(app->MessageCallbackCount(), 2u);

  Deliver("n", browser);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_TRUE(second.empty());
  // The contexts of frame2 and the other browser must not be used for this call; the enter has to
  // be matched by an exit.
  EXPECT_EQ(context->enters, 1);  // called inside the registering frame's context
  EXPECT_EQ(context->exits, 1);
  Deliver("n", other);
  EXPECT_EQ(third.size(), 1u);
}

// An advertisement's frame of another origin uses the main page's name.
TEST_F(BridgeTest, RegistrationsAndRepliesArePerOrigin) {
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> main_calls, ad_calls, same_calls;
  // Both frames belong to the fixture's browser; only the origin differs. The ad frame registers
  // first, to show that coming first gives it no claim on the main page's name.
  CefRefPtr<FakeV8Context> ad = new FakeV8Context(browser, "http://ads.example", browser->sub_frame());
  CefRefPtr<FakeV8Context> same_origin_frame = new FakeV8Context(browser, "http://host", browser->sub_frame());
  fake::V8State::Get().current = ad;
  Call("setMessageCallback", {Str("n"), Recorder(&ad_calls)});
  fake::V8State::Get().current = context;
  Call("setMessageCallback", {Str("n"), Recorder(&main_calls)});
  fake::V8State::Get().current = same_origin_frame;
  Call("setMessageCallback", {Str("n"), Recorder(&same_calls)});  // its origin's first one stays
  EXPECT_EQ(app->MessageCallbackCount(), 2u);

  // Sets the origin that marks a message as the reply to a frame's request; an empty one means
  // that nobody asked.
  auto deliver = [&](const std::string& origin) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("n");
    m->SetFrameOrigin(origin);
    return app->OnProcessMessageReceived(browser, PID_BROWSER, m);
  };
  // The counts are running totals over the rows, not per delivery. The last row's origin has no
  // registration, so the message falls back to the main frame and its total goes from 2 to 3.
  struct Case {
    std::string origin;
    size_t main, ad;
  } cases[] = {
      {"http://host", 1, 0},         // a reply to the main page
      {"http://ads.example", 1, 1},  // a reply to the frame that asked
      {"", 2, 1},                    // not a reply: the main frame's
      {"http://other.example", 3, 1},
  };
  for (const Case& c : cases) {
    deliver(c.origin);
    EXPECT_EQ(main_calls.size(), c.main) << c.origin;
    EXPECT_EQ(ad_calls.size(), c.ad) << c.origin;
  }
  EXPECT_TRUE(same_calls.empty());

  // The frame removes its own registration only.
  fake::V8State::Get().current = ad;
  // True, then false: the second call must not go on to the main page's entry of the same name.
  EXPECT_TRUE(Call("removeMessageCallback", {Str("n")}).value->GetBoolValue());
  EXPECT_FALSE(Call("removeMessageCallback", {Str("n")}).value->GetBoolValue());
  deliver("http://ads.example");
  // With the ad frame's entry gone, a reply to its origin falls back to the main frame: the fourth
  // call there.
  EXPECT_EQ(main_calls.size(), 4u);
  // With no registration in the main frame, only the frame's own origin reaches it.
  fake::V8State::Get().current = context;
  EXPECT_TRUE(Call("removeMessageCallback", {Str("n")}).value->GetBoolValue());
  fake::V8State::Get().current = ad;
  Call("setMessageCallback", {Str("n"), Recorder(&ad_calls)});
  EXPECT_FALSE(deliver(""));
  EXPECT_FALSE(deliver("http://host"));
  EXPECT_EQ(ad_calls.size(), 1u);
}

TEST_F(BridgeTest, NoContextNoRegistration) {
  CefRefPtr<CefV8Value> f = FakeV8Value::Function(nullptr);
  // Called on the app directly, past the handler's argument checks: a missing context or function
  // must be ignored here as well.
  app->SetMessageCallback("x", 7, nullptr, f);
  app->SetMessageCallback("x", 7, context, nullptr);
  EXPECT_EQ(app->MessageCallbackCount(), 0u);
  fake::V8State::Get().current = nullptr;  // a call with no page running
  EXPECT_EQ(Call("setMessageCallback", {Str("x"), f}).exception, kInvalidArguments);
  EXPECT_EQ(Call("removeMessageCallback", {Str("x")}).exception, kInvalidArguments);
  EXPECT_EQ(app->MessageCallbackCount(), 0u);
  fake::V8State::Get().current = context;
  Call("setMessageCallback", {Str("x"), f});
  // A release without a context must match no entry; the registration just made stays.
  app->OnContextReleased(browser, browser->GetMainFrame(), nullptr);
  EXPECT_EQ(app->MessageCallbackCount(), 1u);
}

TEST_F(BridgeTest, ReleasedContextTakesItsRegistrationsAlong) {
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> calls;
  Call("setMessageCallback", {Str("x"), Recorder(&calls)});
  Call("setMessageCallback", {Str("y"), Recorder(&calls)});
  CefRefPtr<FakeV8Context> other = new FakeV8Context(browser);
  fake::V8State::Get().current = other;
  Call("setMessageCallback", {Str("z"), Recorder(&calls)});
  // Removal goes by context, not by browser or origin: "x" and "y" go, while "z" stays although
  // its context has the same browser and origin.
  app->OnContextReleased(browser, browser->GetMainFrame(), context);
  EXPECT_EQ(app->MessageCallbackCount(), 1u);
  EXPECT_FALSE(Deliver("x", browser));
  fake::V8State::Get().current = context;
  // Back in the released context, the name is unknown, as if it had never been registered.
  EXPECT_FALSE(Call("removeMessageCallback", {Str("x")}).value->GetBoolValue());
  EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeTest, CallbackResultDecidesHandled) {
  // Only a real boolean true counts as handled. Int(1) and a string are not converted as script
  // would convert them, and a callback that threw counts as not handled even if it returned true.
  struct Case {
    CefRefPtr<CefV8Value> result;
    bool throws;
    bool handled;
  } cases[] = {{Bool(true), false, true},  {Bool(false), false, false}, {Int(1), false, false},
               {Str("x"), false, false},   {nullptr, false, false},     {Bool(true), true, false}};
  for (const Case& c : cases) {
    // The first registration of a name wins, so the previous case's callback must go first, or it
    // would be the one called again.
    app->RemoveMessageCallback("m", 7, context);
    // The callback refers to the loop's c, so it may run only within this pass; Deliver() below
    // does that.
    Call("setMessageCallback",
         {Str("m"), FakeV8Value::Function([&](const CefV8ValueList&, bool* threw) {
            *threw = c.throws;
            return c.result;
          })});
    EXPECT_EQ(Deliver("m", browser), c.handled);
  }
  EXPECT_FALSE(Deliver("unregistered", browser));
}

TEST_F(BridgeTest, CallbackMayChangeTheRegistryWhileItRuns) {
  int calls = 0;
  // The callback removes its own entry in the middle of the call. The app must therefore not rely
  // on that entry once the callback has started, and the result must still be passed on.
  Call("setMessageCallback", {Str("once"), FakeV8Value::Function([&](const CefV8ValueList&, bool*) {
                                ++calls;
                                app->RemoveMessageCallback("once", 7, context);
                                return Bool(true);
                              })});
  EXPECT_TRUE(Deliver("once", browser));
  EXPECT_FALSE(Deliver("once", browser));
  EXPECT_EQ(calls, 1);
}

TEST_F(BridgeTest, ArgumentChecks) {
  CefRefPtr<CefV8Value> fn = FakeV8Value::Function(nullptr);
  // The rules these rows pin down: a name must be a non-empty string for sendMessage, too many
  // arguments are refused as well as too few, and function names are case-sensitive. sendMessage
  // accepts a second argument that is no array. rootDefaultBrowser does not throw over a missing
  // or wrong argument; its result tells.
  struct Case {
    std::string name;
    CefV8ValueList args;
    bool throws;
  } cases[] = {
      {"sendMessage", {Str("x")}, false},
      {"sendMessage", {Str("x"), Int(5)}, false},
      {"sendMessage", {Str("x"), Arr({})}, false},
      {"sendMessage", {}, true},
      {"sendMessage", {Str("")}, true},
      {"sendMessage", {Int(3)}, true},
      {"sendMessage", {Str("x"), Arr({}), Int(1)}, true},
      {"setMessageCallback", {Str("x"), fn}, false},
      {"setMessageCallback", {Str("x"), Str("f")}, true},
      {"setMessageCallback", {Str("x")}, true},
      {"setMessageCallback", {fn, fn}, true},
      {"removeMessageCallback", {Str("x")}, false},
      {"removeMessageCallback", {}, true},
      {"removeMessageCallback", {Int(1)}, true},
      {"removeMessageCallback", {Str("x"), Str("y")}, true},
      {"startListenPNThread", {Int(1)}, false},
      {"closeListenPNThread", {Undefined()}, false},
      {"rootDefaultBrowser", {}, false},
      {"rootDefaultBrowser", {Int(1)}, false},
      {"getSoftInfo", {}, false},
      {"noSuchFunction", {}, true},
      {"SendMessage", {Str("x")}, true},
  };
  for (const Case& c : cases) {
    // Empties the list so that the check below sees this case's messages only.
    browser->sent.clear();
    Result r = Call(c.name, c.args);
    EXPECT_EQ(r.exception, c.throws ? kInvalidArguments : "") << c.name << " with " << c.args.size();
    if (c.throws) {
      // Log lines would show up here too, so a call refused for its arguments must not write one.
      EXPECT_TRUE(browser->sent.empty()) << c.name;
    }
  }
}

TEST_F(BridgeTest, SendMessageCarriesNameAndConvertedArray) {
  Call("sendMessage", {Str("x"), Int(5)});
  Call("sendMessage", {Str("y"), Arr({Int(1), Dbl(2.5), Str("s"), Bool(true), Null(), Arr({Int(3)})})});
  ASSERT_EQ(browser->sent.size(), 2u);
  EXPECT_EQ(browser->sent[0].first, PID_BROWSER);
  EXPECT_EQ(browser->sent[0].second->GetName(), "x");
  // The 5 is no array: the message still goes out, with an empty list.
  EXPECT_EQ(browser->sent[0].second->GetArgumentList()->GetSize(), 0u);
  CefRefPtr<CefListValue> args = browser->sent[1].second->GetArgumentList();
  CefRefPtr<CefListValue> expected = CefListValue::Create();
  expected->SetInt(0, 1);
  expected->SetDouble(1, 2.5);
  expected->SetString(2, "s");
  expected->SetBool(3, true);
  expected->SetNull(4);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetInt(0, 3);
  expected->SetList(5, nested);
  // Compares types as well as values, nested list included, so an int that arrived as a double
  // would fail.
  EXPECT_TRUE(args->IsEqual(*expected));
}

TEST_F(BridgeTest, SoftInfoText) {
  // Compared as one text: the order of the four fields and the single spaces between them are part
  // of what is checked.
  EXPECT_EQ(Call("getSoftInfo", {}).value->GetStringValue(),
            std::string("soft_sign:quorvel_desk soft_name:Quorvel餐饮管理系统 soft_url:") + kServiceClientUrl +
                " soft_version:" + kClientVersion);
}

TEST_F(BridgeTest, RootDefaultBrowserOpensOnlyWebAddresses) {
  // An address needs http or https in either letter case, two slashes and a host, and may hold no
  // space or line break; other scripts are allowed. Anything else, a number included, gives false
  // without an exception. Three rows open the browser, which is as many launches as one browser
  // gets in ten seconds, so a fourth such row would be refused.
  struct Case {
    CefRefPtr<CefV8Value> arg;
    bool opens;
  } cases[] = {
      {Str("http://example.com/a?b=1"), true},
      {Str("HTTPS://Example.com/"), true},
      {Str("https://例子.测试/路径"), true},
      {Str("/etc/passwd"), false},
      {Str("file:///etc/passwd"), false},
      {Str("javascript:alert(1)"), false},
      {Str("mailto:a@b.c"), false},
      {Str("relative/page.html"), false},
      {Str("http:/one-slash"), false},
      {Str("http://"), false},
      {Str("http://host/a b"), false},
      {Str("http://host/\n--option"), false},
      {Str(""), false},
      {Int(42), false},
  };
  for (const Case& c : cases) {
    fake::V8State::Get().opened_uris.clear();
    Result r = Call("rootDefaultBrowser", {c.arg});
    EXPECT_TRUE(r.exception.empty());
    EXPECT_EQ(r.value->GetBoolValue(), c.opens) << c.arg->GetStringValue();
    // The result alone is not enough: a refused address must not have reached the desktop either.
    EXPECT_EQ(fake::V8State::Get().opened_uris.size(), c.opens ? 1u : 0u) << c.arg->GetStringValue();
  }
  fake::V8State::Get().open_result = false;  // the desktop could not open it
  EXPECT_FALSE(Call("rootDefaultBrowser", {Str("http://example.com/")}).value->GetBoolValue());
}

TEST_F(BridgeTest, CallerIdSwitchesReachTheMainWindowWhenThereIsOne) {
  // No main window known to this process.
  EXPECT_FALSE(Call("startListenPNThread", {}).value->GetBoolValue());
  Call("closeListenPNThread", {});
  EXPECT_TRUE(fake::Platform::Get().TakePosted().empty());

  HWND main = platform::CreateTopLevelWindow({"QVRLCLIENT", nullptr, {}}, LoadStringResource(IDS_APP_TITLE), {});
  // The app looks for the main window while it is set up, so one made after the window is needed,
  // together with a handler of its own.
  CefRefPtr<ClientProcessApp> with_window = NewApp();
  handler = new AppBridgeHandler(with_window);
  EXPECT_TRUE(Call("startListenPNThread", {}).value->GetBoolValue());
  Call("closeListenPNThread", {});
  auto posted = fake::Platform::Get().TakePosted();
  // The posts come in the order of the calls: start, then stop.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].hwnd, main);
  EXPECT_EQ(posted[0].message, WM_CALLERID_START);
  EXPECT_EQ(posted[1].message, WM_CALLERID_STOP);
}

TEST_F(BridgeTest, OnlyTheServicesFramesSwitchCaptureAndOpenTheBrowser) {
  HWND main = platform::CreateTopLevelWindow({"QVRLCLIENT", nullptr, {}}, LoadStringResource(IDS_APP_TITLE), {});
  ASSERT_TRUE(main);
  app = NewApp();  // finds the main window
  handler = new AppBridgeHandler(app);
  struct Case {
    std::string origin;
    bool service;
  } cases[] = {
      {"http://host", true},
      {"http://host:8080", true},
      {"client://tests", true},
      {"https://host", false},  // another scheme
      {"http://evil.test", false},
      {"http://a.host", false},  // a single-label host must match as it is
      {"null#4", false},         // a sandboxed frame, a data: address
  };
  for (const Case& c : cases) {
    // A frame inside the service's browser: what counts is the origin of the calling context, not
    // the page around it.
    fake::V8State::Get().current = new FakeV8Context(browser, c.origin, browser->sub_frame());
    fake::V8State::Get().opened_uris.clear();
    browser->sent.clear();
    const std::string want = c.service ? "" : kInvalidArguments;
    EXPECT_EQ(Call("startListenPNThread", {}).exception, want) << c.origin;
    EXPECT_EQ(Call("closeListenPNThread", {}).exception, want) << c.origin;
    EXPECT_EQ(Call("rootDefaultBrowser", {Str("http://example.com/")}).exception, want) << c.origin;
    // One start and one stop for an accepted origin. Taking the posts also empties the fake's list
    // for the next row.
    EXPECT_EQ(fake::Platform::Get().TakePosted().size(), c.service ? 2u : 0u) << c.origin;
    // The accepted rows share browser 7 and launch once each, three in all, which just stays
    // within its launch ration.
    EXPECT_EQ(fake::V8State::Get().opened_uris.size(), c.service ? 1u : 0u) << c.origin;
    // What stays open to every frame.
    EXPECT_EQ(Call("getSoftInfo", {}).exception, "") << c.origin;
    EXPECT_EQ(Call("sendMessage", {Str("x")}).exception, "") << c.origin;
  }
}

TEST_F(BridgeTest, RefusalsAreLoggedOncePerPageAndFunction) {
  CefRefPtr<FakeV8Context> foreign = new FakeV8Context(browser, "http://evil.test", browser->sub_frame());
  fake::V8State::Get().current = foreign;
  // 200 refused calls in all, which may leave only one line for each of the two functions.
  for (int i = 0; i < 100; ++i) {
    Call("closeListenPNThread", {});
    Call("rootDefaultBrowser", {Str("http://example.com/")});
  }
  std::vector<std::string> lines = LogLines(browser);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("app.closeListenPNThread"), std::string::npos) << lines[0];
  // The line names the calling frame's origin, not the main page's.
  EXPECT_NE(lines[0].find("http://evil.test"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("app.rootDefaultBrowser"), std::string::npos) << lines[1];
  // Another browser's page, and this browser's next page, log again.
  CefRefPtr<FakeBrowser> other = new FakeBrowser(8, true);
  fake::V8State::Get().current = new FakeV8Context(other, "http://evil.test");
  Call("closeListenPNThread", {});
  EXPECT_EQ(LogLines(other).size(), 1u);
  // A new context in the main frame stands for the next page and clears the record of what was
  // logged. The third line comes from the single call after it.
  app->OnContextCreated(browser, browser->GetMainFrame(), new FakeV8Context(browser, "http://host"));
  fake::V8State::Get().current = foreign;
  Call("closeListenPNThread", {});
  EXPECT_EQ(LogLines(browser).size(), 3u);
}

TEST_F(BridgeTest, DesktopBrowserLaunchesAreRationedPerBrowser) {
  // The test's own clock, moved by hand. The app reads it through a reference, so changing now is
  // enough and no real time has to pass.
  LaunchBudget::Clock::time_point now{};
  app->SetClockForTest([&] { return now; });
  auto launch = [&] { return Call("rootDefaultBrowser", {Str("http://example.com/")}).value->GetBoolValue(); };
  std::vector<bool> results;
  for (int i = 0; i < 200; ++i) results.push_back(launch());
  // Three launches are granted per ten seconds. All 200 calls happen at second 0, so only the
  // first three succeed.
  EXPECT_EQ(std::count(results.begin(), results.end(), true), 3);
  EXPECT_TRUE(results[0] && results[1] && results[2]);
  EXPECT_EQ(fake::V8State::Get().opened_uris.size(), 3u);
  ASSERT_EQ(LogLines(browser).size(), 1u);  // once, not 197 times
  // Not for a bad address, which launches nothing.
  now += std::chrono::seconds(10);
  // Must not use up a launch: if it did, the third of the good ones that follow would be refused.
  EXPECT_FALSE(Call("rootDefaultBrowser", {Str("file:///etc/passwd")}).value->GetBoolValue());
  // The window slides: three more, then refused and logged once again.
  EXPECT_TRUE(launch());
  // Second 19: the launch of second 10 still counts. Two more make three, and the next is refused.
  now += std::chrono::seconds(9);
  EXPECT_TRUE(launch());
  EXPECT_TRUE(launch());
  EXPECT_FALSE(launch());
  // A launch had succeeded since the first line, so this refusal begins a new series and is logged
  // again.
  EXPECT_EQ(LogLines(browser).size(), 2u);
  // Second 20: only the launch of second 10 drops out, which frees one place. An age of exactly
  // ten seconds is enough.
  now += std::chrono::seconds(1);  // the first of the three is 10 s old
  EXPECT_TRUE(launch());
  // Each browser has its own.
  fake::V8State::Get().current = new FakeV8Context(new FakeBrowser(9, true), "http://host");
  EXPECT_TRUE(launch());
}

TEST_F(BridgeTest, WebKitInitialisationRegistersTheExtension) {
  app->OnWebKitInitialized();
  ASSERT_EQ(fake::V8State::Get().extensions.size(), 1u);
  EXPECT_EQ(fake::V8State::Get().extensions[0].name, "v8/app");
  // The extension's script must define every function on app under this exact name. A function
  // missing there could not be called by a page, even if the handler knows it.
  for (const char* f : {"sendMessage", "setMessageCallback", "removeMessageCallback", "startListenPNThread",
                        "closeListenPNThread", "rootDefaultBrowser", "getSoftInfo"})
    EXPECT_NE(fake::V8State::Get().extensions[0].code.find(std::string("app.") + f + " = function"),
              std::string::npos)
        << f;
}

TEST_F(BridgeTest, CookieStoreLivesInAPrivateFolderOfTheUser) {
  app->OnContextInitialized();
  const std::string& path = fake::V8State::Get().cookie_path;
  // Joined with the platform's own separator, so the check holds on both systems.
  EXPECT_NE(path.find(platform::JoinPath("quorvel", "CEFDATA")), std::string::npos);
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  ASSERT_TRUE(std::filesystem::is_directory(path)) << path;
  // Windows' folders take their access from the user's profile folder.
  if (std::optional<unsigned> mode = test_support::FolderModeBits(path)) {
    // The mask leaves out the set-ID and sticky bits; group and others must have no access at all.
    EXPECT_EQ(*mode & 0777, 0700u);
  }
  EXPECT_EQ(fake::V8State::Get().cookie_schemes, (std::vector<std::string>{"http", "https"}));
}

// A page element of which only the editability matters.
class FakeNode : public CefDOMNode {
 public:
  explicit FakeNode(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }

 private:
  bool editable_;
};

TEST(FocusedNode, ReportsOnlyChangesOfEditability) {
  // Only kInput is editable. The state starts as not editable, so a link as the first focus sends
  // nothing, and a repeated state is not sent again.
  enum Step { kLink, kInput, kButton, kNone };
  struct Case {
    std::vector<Step> steps;
    std::vector<bool> sent;
  } cases[] = {
      {{kLink}, {}},
      {{kInput}, {true}},
      {{kInput, kInput}, {true}},
      {{kInput, kButton}, {true, false}},
      {{kInput, kNone}, {true, false}},
      {{kNone, kLink, kNone}, {}},
  };
  for (const Case& c : cases) {
    // The delegate remembers the last state it reported, so each case needs a new one.
    FocusedNodeDelegate d;
    CefRefPtr<FakeBrowser> b = new FakeBrowser(1, false);
    for (Step s : c.steps) {
      // A null node means that nothing has the focus, which counts as not editable.
      CefRefPtr<CefDOMNode> node = s == kNone ? nullptr : new FakeNode(s == kInput);
      d.OnFocusedNodeChanged(nullptr, b, b->GetMainFrame(), node);
    }
    std::vector<bool> sent;
    for (auto& [pid, m] : b->sent) {
      EXPECT_EQ(pid, PID_BROWSER);
      EXPECT_EQ(m->GetName(), "ClientRenderer.FocusedNodeChanged");
      sent.push_back(m->GetArgumentList()->GetBool(0));
    }
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(FocusedNode, StateIsSharedByTheBrowsersOfAProcess) {
  FocusedNodeDelegate d;
  CefRefPtr<FakeBrowser> a = new FakeBrowser(1, false), b = new FakeBrowser(2, false);
  d.OnFocusedNodeChanged(nullptr, a, a->GetMainFrame(), new FakeNode(true));
  d.OnFocusedNodeChanged(nullptr, b, b->GetMainFrame(), new FakeNode(true));
  EXPECT_EQ(a->sent.size(), 1u);
  // The state was already editable through browser a, so b's focus is no change and b is told
  // nothing.
  EXPECT_TRUE(b->sent.empty());
}

// The delegates a main injects sit beside the app's own focus report and
// are asked before the page callbacks.
TEST_F(BridgeTest, InjectedDelegatesJoinTheFocusReportBeforeThePageCallbacks) {
  // Notes every message it is asked about and claims one by name; returning true ends the delivery
  // there.
  struct Claiming : RenderProcessDelegate {
    bool OnProcessMessageReceived(CefRefPtr<ClientProcessApp>, CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage> message) override {
      seen.push_back(message->GetName());
      return message->GetName() == "claimed";
    }
    std::vector<std::string> seen;
  };
  CefRefPtr<Claiming> delegate = new Claiming();
  // The function given to the constructor adds to the app's set of delegates; elsewhere in these
  // tests null is passed. The handler is made anew because the old one still belongs to the
  // fixture's app.
  app = new ClientProcessApp([&](RenderProcessDelegateSet& set) { set.insert(delegate); });
  handler = new AppBridgeHandler(app);
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> calls;
  // Both names have a willing page callback, so only the delegate's claim can keep "claimed" from
  // the page.
  for (const char* name : {"claimed", "page"}) Call("setMessageCallback", {Str(name), Recorder(&calls, Bool(true))});

  EXPECT_TRUE(Deliver("claimed", browser));
  EXPECT_TRUE(calls.empty()) << "the delegate handled it";
  EXPECT_TRUE(Deliver("page", browser));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "page");
  // The delegate was also asked about the message it left to the page, and before the page was.
  EXPECT_EQ(delegate->seen, (std::vector<std::string>{"claimed", "page"}));

  // The app's own focus report must still work: injected delegates are added to it and do not
  // replace it.
  app->OnFocusedNodeChanged(browser, browser->GetMainFrame(), new FakeNode(true));
  ASSERT_EQ(browser->sent.size(), 1u);
  EXPECT_EQ(browser->sent[0].second->GetName(), "ClientRenderer.FocusedNodeChanged");
}

TEST(BindingTest, Replies) {
  // The text is reversed by characters, not bytes, so the multi-byte ones stay whole. A byte that
  // does not form valid UTF-8 moves as a unit of its own: \xe4 would begin a three-byte character,
  // but z follows it. The expected literal is split before the last letter because "\xffa" would
  // be read as one longer hex escape.
  struct Case {
    std::function<void(CefListValue&)> fill;
    std::string reply;
  } cases[] = {
      {[](CefListValue& l) { l.SetString(0, "hello"); }, "olleh"},
      {[](CefListValue& l) { l.SetString(0, ""); }, ""},
      {[](CefListValue&) {}, "Invalid request"},
      {[](CefListValue& l) { l.SetInt(0, 5); }, "Invalid request"},
      {[](CefListValue& l) { l.SetList(0, CefListValue::Create()); }, "Invalid request"},
      {[](CefListValue& l) { l.SetString(0, "价格a😀"); }, "😀a格价"},
      {[](CefListValue& l) { l.SetString(0, std::string("a\xff\xe4z")); }, std::string("z\xe4\xff" "a")},
  };
  BindingTestDelegate d;
  for (const Case& c : cases) {
    CefRefPtr<FakeBrowser> b = new FakeBrowser(3, false);
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("binding_test");
    c.fill(*m->GetArgumentList());
    // A malformed request counts as handled too; the sender gets the error text as its reply.
    EXPECT_TRUE(d.OnProcessMessageReceived(nullptr, b, PID_RENDERER, m));
    ASSERT_EQ(b->sent.size(), 1u);
    // The reply goes back to the process that sent the request, under the same message name.
    EXPECT_EQ(b->sent[0].first, PID_RENDERER);
    EXPECT_EQ(b->sent[0].second->GetName(), "binding_test");
    EXPECT_EQ(b->sent[0].second->GetArgumentList()->GetString(0), c.reply);
  }
  CefRefPtr<FakeBrowser> b = new FakeBrowser(3, false);
  // The name must match in letter case as well; a message that is not the delegate's is left to
  // others and gets no reply.
  EXPECT_FALSE(d.OnProcessMessageReceived(nullptr, b, PID_RENDERER, CefProcessMessage::Create("Binding_Test")));
  EXPECT_TRUE(b->sent.empty());
}

}  // namespace
