// The built-in test pages on fakes: window placement arithmetic and the
// window and dialog delegates' messages, the benchmark functions' argument
// and return-value tables, the DOM test's sentence, and which pages count as
// test pages.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "browser/client_browser_handler.h"
#include "builtin_pages/dialog_test.h"
#include "builtin_pages/dom_test.h"
#include "builtin_pages/perf_test.h"
#include "builtin_pages/test_page_address.h"
#include "builtin_pages/window_test.h"
#include "renderer/client_process_app.h"
#include "resources/build_settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_v8.h"

namespace {

using fake::FakeBrowser;
using fake::FakeV8Value;

// The window's position counts from the corner of the work area: on a monitor that starts at
// -1920, an x of 10 becomes -1910. The size is limited to the work area but never goes below 100,
// and then the position is moved until the edges fit. With 5000, 5000 and 800x600 on 1920x1040 the
// result is 1920 - 800 = 1120 and 1040 - 600 = 440.
TEST(FitBoundsToDisplay, KeepsTheWindowInsideTheWorkArea) {
  struct Case {
    // The row with a 50x50 work area shows which rule wins: the minimum of 100 beats the work
    // area, and the right and bottom edges beat the left and top ones, giving 50 - 100 = -50. The
    // INT_MAX row has a work area that does not start at zero, because adding 100 to INT_MAX does
    // not fit into an int, and the window must still end up filling the work area.
    CefRect display, window, expected;
  } cases[] = {
      {{0, 0, 1920, 1040}, {100, 100, 800, 600}, {100, 100, 800, 600}},         // inside
      {{0, 40, 1920, 1000}, {0, 0, 50, 50}, {0, 40, 100, 100}},                 // counted from the work area; minimum
      {{0, 0, 1920, 1040}, {5000, 5000, 800, 600}, {1120, 440, 800, 600}},      // right and bottom out
      {{0, 0, 1920, 1040}, {-50, 10, 800, 600}, {0, 10, 800, 600}},             // left out
      {{0, 40, 1920, 1000}, {10, -300, 800, 600}, {10, 40, 800, 600}},          // top out
      {{0, 0, 1920, 1040}, {1500, 10, 800, 600}, {1120, 10, 800, 600}},         // right out
      {{0, 0, 1920, 1040}, {10, 900, 800, 600}, {10, 440, 800, 600}},           // bottom out
      {{0, 0, 1920, 1040}, {300, 10, 3000, 600}, {0, 10, 1920, 600}},           // wider than the work area
      {{0, 0, 1920, 1040}, {300, 10, 800, 5000}, {300, 0, 800, 1040}},          // taller
      {{0, 0, 1920, 1040}, {10, 10, 0, -5}, {10, 10, 100, 100}},                // below the minimum
      {{-1920, 0, 1920, 1040}, {10, 10, 800, 600}, {-1910, 10, 800, 600}},      // monitor left of the primary
      {{0, 0, 50, 50}, {0, 0, 10, 10}, {-50, -50, 100, 100}},                   // minimum first, then the edges
      {{100, 200, 1920, 1000}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, {100, 200, 100, 100}},
      {{100, 40, 1920, 1000}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {100, 40, 1920, 1000}},
  };
  for (const Case& c : cases) {
    // FitBoundsToDisplay changes the rectangle in place. Working on a copy leaves the input intact
    // for the failure message.
    CefRect w = c.window;
    FitBoundsToDisplay(c.display, w);
    EXPECT_EQ(w, c.expected) << c.window.x << "," << c.window.y << " " << c.window.width << "x" << c.window.height;
  }
}

TEST(TestPageAddress, SchemeHostPortAndPathMustMatch) {
  // Scheme and host are compared without regard to case, the path with regard to it. A query or a
  // fragment on the visited address does not matter, but a longer path or another port does.
  const std::string page = "http://127.0.0.1:8765/dialogs";
  struct Case {
    const char* url;
    bool expected;
  } cases[] = {
      {"http://127.0.0.1:8765/dialogs", true},
      {"HTTP://127.0.0.1:8765/dialogs?x=1#y", true},
      {"http://127.0.0.1:8765/dialogsX", false},  // only starts like it
      {"http://127.0.0.1:8765/dialogs/sub", false},
      {"http://127.0.0.1:8765/Dialogs", false},
      {"http://127.0.0.1:87650/dialogs", false},
      {"http://127.0.0.1/dialogs", false},
      {"https://127.0.0.1:8765/dialogs", false},
      {"http://127.0.0.2:8765/dialogs", false},
      {"http://evil@127.0.0.1:8765/dialogs", true},  // the same page; user info names no other server
      {"file:///dialogs", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTestPageAddress(c.url, page), c.expected) << c.url;
  // A missing port equals the default one of the scheme, 80 here and 443 in the next line, where
  // an empty path also equals a single slash.
  EXPECT_TRUE(IsTestPageAddress("http://Example.COM/t", "http://example.com:80/t"));
  EXPECT_TRUE(IsTestPageAddress("https://example.com", "https://example.com:443/"));
  // A page address that cannot be parsed matches nothing.
  EXPECT_FALSE(IsTestPageAddress("http://example.com/t", "not an address"));
}

// ---- window tests ----

class WindowTestDelegateTest : public ::testing::Test {
 protected:
  // The platform must be reset before the windows are made, since they live in the fake that the
  // reset clears.
  void SetUp() override {
    fake::Platform::Get().Reset();
    // Given as edges, not as a size: the area is 1920 wide and 1040 - 40 = 1000 high. Its top of
    // 40 makes a mix-up of screen and work area coordinates visible.
    fake::Platform::Get().work_area = {0, 40, 1920, 1040};
    top = platform::CreateTopLevelWindow({"QVRLCLIENT", nullptr, {}}, "main", {0, 0, 800, 600});
    child = platform::CreateHiddenTextField(top, {0, 0, 800, 600});  // stands for the browser's view
    browser = new FakeBrowser(1, false, kWindowTestUrl);
    // The browser reports the child as its window, so the delegate has to find its way up to the
    // top-level one. The tests check both to see that the right one was changed.
    browser->host()->window = child;
  }
  void TearDown() override { fake::Platform::Get().Reset(); }

  // Delivers a message as if the renderer had sent it and returns whether the delegate took it as
  // its own. The numbers go into the argument list in order; without any, the list stays empty.
  bool Send(const std::string& name, std::vector<int> args = {}) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
    for (size_t i = 0; i < args.size(); ++i) m->GetArgumentList()->SetInt(i, args[i]);
    return delegate->OnProcessMessageReceived(nullptr, browser, PID_RENDERER, m);
  }
  // Looked up again at each use, so that a check sees the state after the latest message.
  fake::FakeWindow* Top() { return fake::Platform::Get().Window(top); }

  CefRefPtr<WindowTestDelegate> delegate = new WindowTestDelegate();
  CefRefPtr<FakeBrowser> browser;
  HWND top = nullptr, child = nullptr;
};

TEST_F(WindowTestDelegateTest, MinimizeAndMaximizeToggleRestoreRestores) {
  // The steps build on each other, since the window keeps its state between them. A second
  // Maximize or Minimize undoes the first, and Restore on a window that is already normal is still
  // handled but changes nothing.
  struct Step {
    const char* message;
    bool iconic, zoomed;
  } steps[] = {
      {"WindowTest.Maximize", false, true}, {"WindowTest.Maximize", false, false},
      {"WindowTest.Minimize", true, false}, {"WindowTest.Minimize", false, false},
      {"WindowTest.Maximize", false, true}, {"WindowTest.Restore", false, false},
      {"WindowTest.Restore", false, false},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(Send(s.message)) << s.message;
    EXPECT_EQ(Top()->iconic, s.iconic) << s.message;
    EXPECT_EQ(Top()->zoomed, s.zoomed) << s.message;
  }
  // The view itself was never touched.
  EXPECT_FALSE(fake::Platform::Get().Window(child)->zoomed);
}

TEST_F(WindowTestDelegateTest, PositionPlacesTheTopLevelWindowFitted) {
  // The position 0, 0 counts from the work area, whose top is 40, and the size of 50 is raised to
  // 100. That gives the edges 0, 40, 100 and 140.
  EXPECT_TRUE(Send("WindowTest.Position", {0, 0, 50, 50}));
  EXPECT_EQ(Top()->rect, (RECT{0, 40, 100, 140}));
  EXPECT_EQ(fake::Platform::Get().Window(child)->rect, (RECT{0, 0, 800, 600}));

  // Maximized: restored into the fitted rectangle.
  Send("WindowTest.Maximize");
  // Far outside, so the window is pushed back to 1920 - 800 = 1120 and 1040 - 600 = 440. Its right
  // and bottom edges then lie on those of the work area.
  EXPECT_TRUE(Send("WindowTest.Position", {5000, 5000, 800, 600}));
  EXPECT_FALSE(Top()->zoomed);
  EXPECT_EQ(Top()->rect, (RECT{1120, 440, 1920, 1040}));

  // Fewer than four numbers: handled, nothing moves.
  EXPECT_TRUE(Send("WindowTest.Position", {1, 2, 3}));
  EXPECT_EQ(Top()->rect, (RECT{1120, 440, 1920, 1040}));
}

// A message counts only with its exact name and only while the main frame shows the window test
// page. The first two sends have the right page and a wrong name; the loop has right names and
// wrong pages.
TEST_F(WindowTestDelegateTest, OtherPagesAndOtherNamesAreNotHandled) {
  EXPECT_FALSE(Send("windowtest.minimize"));
  EXPECT_FALSE(Send("WindowTest.Close"));
  // One letter too many, another test page, and the same kind of address on another port.
  for (const std::string& url : {std::string(kWindowTestUrl) + "x", std::string(kDialogTestUrl),
                                std::string("http://127.0.0.1:9/windows")}) {
    // The address is changed on the living browser, so the delegate has to look at it when a
    // message arrives and cannot rely on what it was at the start.
    browser->main_frame()->SetURL(url);
    EXPECT_FALSE(Send("WindowTest.Minimize")) << url;
    EXPECT_FALSE(Send("WindowTest.Position", {0, 0, 500, 500})) << url;
  }
  // The window must still be as SetUp made it. A delegate that moved it and then returned false
  // would pass the checks above but fail here.
  EXPECT_FALSE(Top()->iconic);
  EXPECT_EQ(Top()->rect, (RECT{0, 0, 800, 600}));
}

// ---- dialog tests ----

class DialogTestDelegateTest : public ::testing::Test {
 protected:
  // The fake platform is one object for the whole process, so dialogs left open by another test
  // would otherwise show up here.
  void SetUp() override { fake::Platform::Get().Reset(); }
  void TearDown() override { fake::Platform::Get().Reset(); }
  bool Send(const std::string& name) {
    return delegate->OnProcessMessageReceived(nullptr, browser, PID_RENDERER, CefProcessMessage::Create(name));
  }
  // Returns the paths in the message with index i that went back to the page, and checks on the
  // way that it went to the renderer under the expected name. The paths are a list in the first
  // argument of the message.
  std::vector<std::string> Reply(size_t i, const std::string& name) {
    EXPECT_LT(i, browser->sent.size());
    // EXPECT_LT only records the failure and goes on, and the ASSERT macros cannot be used in a
    // function that returns a value. This line keeps the access below inside the vector.
    if (i >= browser->sent.size()) return {};
    auto& [pid, m] = browser->sent[i];
    EXPECT_EQ(pid, PID_RENDERER);
    EXPECT_EQ(m->GetName(), name);
    std::vector<std::string> paths;
    CefRefPtr<CefListValue> list = m->GetArgumentList()->GetList(0);
    EXPECT_TRUE(list);
    // Testing the list in the condition lets a message without one fail the check above and not
    // crash here.
    for (size_t k = 0; list && k < list->GetSize(); ++k) paths.push_back(list->GetString(k));
    return paths;
  }
  CefRefPtr<DialogTestDelegate> delegate = new DialogTestDelegate();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1, false, kDialogTestUrl);
};

// Runs each dialog through its whole course: the page's message opens it, nothing is sent while it
// is open, and the choice goes back under the name of the request. A cancelled dialog is answered
// too, with an empty list, so the page always hears back.
TEST_F(DialogTestDelegateTest, EachRequestOpensItsDialogAndTheAnswerComesBack) {
  const std::vector<std::string> filters{"text/*", ".log", ".patch"};
  struct Case {
    const char* message;
    FileDialogMode mode;
    const char* title;
    const char* default_name;
    std::vector<std::string> chosen;
  } cases[] = {
      {"DialogTest.FileOpen", FILE_DIALOG_OPEN, "My Open Dialog", "test.txt", {"/home/u/a.log"}},
      {"DialogTest.FileOpenMultiple", FILE_DIALOG_OPEN_MULTIPLE, "My Open Multiple Dialog", "",
       {"/tmp/1.txt", "/tmp/2.patch", "/tmp/3 空格.log"}},
      {"DialogTest.FileSave", FILE_DIALOG_SAVE, "My Save Dialog", "test.txt", {}},  // cancelled
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(Send(c.message)) << c.message;
    // Must hold before back() is called, which is undefined on an empty vector. The browser is
    // shared by the rounds, so round i leaves i + 1 requests.
    ASSERT_EQ(browser->host()->file_dialogs.size(), i + 1);
    const fake::FileDialogRequest& r = browser->host()->file_dialogs.back();
    EXPECT_EQ(r.mode, c.mode) << c.message;
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.default_file_path, c.default_name);
    EXPECT_EQ(r.accept_filters, filters);
    // Nothing goes back before the dialog closes.
    EXPECT_EQ(browser->sent.size(), i);
    fake::Platform::Get().AnswerFileDialog(c.chosen);
    // Answers pile up as well, so the one for this round is at index i.
    EXPECT_EQ(Reply(i, c.message), c.chosen);
  }
}

TEST_F(DialogTestDelegateTest, AnswerAfterTheBrowserClosedSendsNothing) {
  ASSERT_TRUE(Send("DialogTest.FileSave"));
  // The browser goes away while its dialog is still open. The late answer then has no one to go to
  // and must be dropped without touching the closed browser.
  browser->host()->Detach();
  fake::Platform::Get().AnswerFileDialog({"/tmp/x.txt"});
  EXPECT_TRUE(browser->sent.empty());
}

TEST_F(DialogTestDelegateTest, OtherNamesAndOtherPagesOpenNothing) {
  // Names are compared as a whole and with regard to case: one is too long, one is only a
  // beginning, one is in small letters, and one belongs to something else.
  for (const char* name : {"DialogTest.FileOpenX", "DialogTest.File", "dialogtest.fileopen", "binding_test"})
    EXPECT_FALSE(Send(name)) << name;
  // A longer path is another page, even though it starts with the address of the test page.
  browser->main_frame()->SetURL(std::string(kDialogTestUrl) + "/sub");
  EXPECT_FALSE(Send("DialogTest.FileOpen"));
  browser->main_frame()->SetURL(kWindowTestUrl);
  EXPECT_FALSE(Send("DialogTest.FileOpen"));
  // Looks in both places where a dialog would leave a trace, the browser host and the platform.
  EXPECT_TRUE(browser->host()->file_dialogs.empty());
  EXPECT_TRUE(fake::Platform::Get().file_dialogs.empty());
}

// ---- performance tests ----

struct Call {
  // Stays null when the function returned nothing. That is a result of its own, which the tables
  // below tell apart from a null value made by V8.
  CefRefPtr<CefV8Value> retval;
  std::string exception;
  // Whether the handler knew the function name. It is true for bad arguments as well, since those
  // are reported through the exception.
  bool handled;
};

// Calls a new handler with no object to call it on, and gathers the three ways in which it can
// answer: the return value, the exception text and whether the name was known.
Call Execute(const std::string& name, CefV8ValueList args) {
  Call c;
  CefString exception;
  c.handled = PerfTestHandler().Execute(name, nullptr, args, c.retval, exception);
  c.exception = exception;
  return c;
}

// The cast is not checked, so it is right only for values made by the fake V8. A null pointer
// stays null, and callers test for it first.
FakeV8Value* Fake(const CefRefPtr<CefV8Value>& v) { return static_cast<FakeV8Value*>(v.get()); }

// The page receives an array of pairs, a test's name and its number of iterations. The order is
// part of the check, because names are compared index by index.
TEST(PerfTestHandler, GetPerfTestsListsTheTableAsPairs) {
  Call c = Execute("GetPerfTests", {});
  ASSERT_TRUE(c.handled && c.retval && c.retval->IsArray());
  // Has to match before the loop, which reads 21 entries from the result and from the names.
  ASSERT_EQ(c.retval->GetArrayLength(), 21);
  const char* names[] = {"V8NullCreate", "V8BoolCreate", "V8IntCreate", "V8UIntCreate", "V8DoubleCreate",
                         "V8DateCreate", "V8StringCreate", "V8ArrayCreate", "V8ArraySetValue", "V8ArrayGetValue",
                         "V8FunctionCreate", "V8FunctionExecute", "V8FunctionExecuteWithContext",
                         "V8ObjectCreate", "V8ObjectCreateWithAccessor", "V8ObjectSetValue", "V8ObjectGetValue",
                         "V8ObjectSetValueWithAccessor", "V8ObjectGetValueWithAccessor", "V8ContextEnterExit",
                         "V8ContextEval"};
  for (int i = 0; i < 21; ++i) {
    CefRefPtr<CefV8Value> pair = c.retval->GetValue(i);
    ASSERT_TRUE(pair && pair->GetArrayLength() == 2) << i;
    EXPECT_EQ(pair->GetValue(0)->GetStringValue(), names[i]);
    // Asks for the kind as well as the number, so that a signed integer with the same value would
    // not pass.
    EXPECT_EQ(Fake(pair->GetValue(1))->kind(), FakeV8Value::kUInt);
    EXPECT_EQ(Fake(pair->GetValue(1))->u, 100000u);
  }
}

// Exactly one argument is accepted, and it must be a string. The name is then looked up as it
// stands: other case, a trailing space or an empty string make it unknown, and the message repeats
// it unchanged.
TEST(PerfTestHandler, RunPerfTestArguments) {
  struct Case {
    CefV8ValueList args;
    std::string exception;
  } cases[] = {
      {{}, "Invalid function parameters"},
      {{fake::Int(5)}, "Invalid function parameters"},
      {{fake::Null()}, "Invalid function parameters"},
      {{fake::Str("V8BoolCreate"), fake::Str("V8BoolCreate")}, "Invalid function parameters"},
      {{fake::Str("v8boolcreate")}, "Unknown test: v8boolcreate"},
      {{fake::Str("V8BoolCreate ")}, "Unknown test: V8BoolCreate "},
      {{fake::Str("")}, "Unknown test: "},
  };
  for (const Case& c : cases) {
    Call call = Execute("RunPerfTest", c.args);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.exception, c.exception);
    // A call that fails with an exception must not leave a return value behind.
    EXPECT_FALSE(call.retval);
  }
  // Runs one real benchmark. Its number differs from run to run, so only the type and the sign can
  // be checked.
  Call run = Execute("RunPerfTest", {fake::Str("V8BoolCreate")});
  EXPECT_EQ(run.exception, "");
  ASSERT_TRUE(run.retval && run.retval->IsInt());
  EXPECT_GE(run.retval->GetIntValue(), 0);
}

// A single integer picks the kind of value to return, and no argument at all gives an integer. 10
// and numbers outside the table raise an exception, while 0, an argument of another type and a
// second argument quietly return nothing.
TEST(PerfTestHandler, ReturnValueTable) {
  struct Case {
    CefV8ValueList args;
    int kind;  // -1: no value
    std::string exception;
  } cases[] = {
      {{}, FakeV8Value::kInt, ""},
      {{fake::Int(0)}, -1, ""},
      {{fake::Int(1)}, FakeV8Value::kNull, ""},
      {{fake::Int(2)}, FakeV8Value::kBool, ""},
      {{fake::Int(3)}, FakeV8Value::kInt, ""},
      {{fake::Int(4)}, FakeV8Value::kUInt, ""},
      {{fake::Int(5)}, FakeV8Value::kDouble, ""},
      {{fake::Int(6)}, FakeV8Value::kDate, ""},
      {{fake::Int(7)}, FakeV8Value::kString, ""},
      {{fake::Int(8)}, FakeV8Value::kObject, ""},
      {{fake::Int(9)}, FakeV8Value::kArray, ""},
      {{fake::Int(10)}, -1, "Not implemented"},
      {{fake::Int(11)}, -1, "Not supported"},
      {{fake::Int(-1)}, -1, "Not supported"},
      {{fake::Str("7")}, -1, ""},
      {{fake::Dbl(7.5)}, -1, ""},
      {{fake::Int(7), fake::Int(7)}, -1, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Call call = Execute("PerfTestReturnValue", cases[i].args);
    EXPECT_TRUE(call.handled) << i;
    EXPECT_EQ(call.exception, cases[i].exception) << i;
    // The kind can be asked only of a value that exists, so a missing one is mapped to -1 first.
    EXPECT_EQ(call.retval ? Fake(call.retval)->kind() : -1, cases[i].kind) << i;
  }
  // The table above checks kinds; from here on the contents are checked. The calls use the result
  // without testing it, which relies on the kinds being right.
  EXPECT_EQ(Execute("PerfTestReturnValue", {}).retval->GetIntValue(), 1);
  EXPECT_EQ(Execute("PerfTestReturnValue", {fake::Int(2)}).retval->GetBoolValue(), true);
  EXPECT_EQ(Execute("PerfTestReturnValue", {fake::Int(3)}).retval->GetIntValue(), 1);
  EXPECT_EQ(Fake(Execute("PerfTestReturnValue", {fake::Int(4)}).retval)->u, 1u);
  EXPECT_EQ(Execute("PerfTestReturnValue", {fake::Int(5)}).retval->GetDoubleValue(), 1.234);
  // The date is the current time in milliseconds. Some time passes between the two readings, so
  // they may differ by up to 60000, which is one minute.
  EXPECT_NEAR(Fake(Execute("PerfTestReturnValue", {fake::Int(6)}).retval)->d,
              CefTime::Now().GetJsTime(), 60000);
  EXPECT_EQ(Execute("PerfTestReturnValue", {fake::Int(7)}).retval->GetStringValue(), "Hello, world!");
  EXPECT_EQ(Execute("PerfTestReturnValue", {fake::Int(9)}).retval->GetArrayLength(), 8);
  // An unknown function name is the one case that is not handled at all, unlike a known name with
  // bad arguments.
  EXPECT_FALSE(Execute("SomethingElse", {}).handled);
}

TEST(PerfTestDelegate, InstallsTheThreeFunctionsReadOnlyInEveryContext) {
  // The fake V8 state is shared by the process. It is reset before the test and again at the end,
  // so that nothing is left for the tests that follow.
  fake::V8State::Get().Reset();
  CefRefPtr<fake::FakeV8Context> context = new fake::FakeV8Context(nullptr);
  PerfTestDelegate().OnContextCreated(nullptr, nullptr, nullptr, context);
  // Values can be created only inside an entered context, and each enter needs its exit, or the
  // context would stay current after the callback.
  EXPECT_EQ(context->enters, 1);
  EXPECT_EQ(context->exits, 1);
  std::vector<std::string> names;
  for (auto& [name, value] : context->global->properties) {
    names.push_back(name);
    EXPECT_TRUE(value->IsFunction()) << name;
    EXPECT_EQ(Fake(value)->s, name);
    // Read-only keeps a script on the page from replacing the functions by assignment.
    EXPECT_EQ(context->global->attributes[name], V8_PROPERTY_ATTRIBUTE_READONLY) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GetPerfTests", "PerfTestReturnValue", "RunPerfTest"}));
  // Through the installed function, as a page calls it.
  CefRefPtr<CefV8Value> result = context->global->properties["PerfTestReturnValue"]->ExecuteFunction(nullptr, {});
  ASSERT_TRUE(result);
  // The call without arguments gives 1, as in the table above. This shows that the installed
  // function reaches the handler with its own name.
  EXPECT_EQ(result->GetIntValue(), 1);
  fake::V8State::Get().Reset();
}

// Checks the conversion to JavaScript time, which is milliseconds since the start of 1970 in UTC.
// Months and days count from 1, so these fields mean the first of January.
TEST(PerfTests, DateRowsAndTheFixedDate) {
  CefTime t;
  t.year = 2012;
  t.month = 1;
  t.day_of_month = 1;
  EXPECT_EQ(t.GetJsTime(), 1325376000000.0);
  // The last millisecond of the same day. A day has 86400000 of them, so the result is the first
  // value plus 86399999.
  t.hour = 23, t.minute = 59, t.second = 59, t.millisecond = 999;
  EXPECT_EQ(t.GetJsTime(), 1325462399999.0);
}

// ---- DOM test ----

class Node : public CefDOMNode {
 public:
  // The flag separates elements from text nodes. It decides whether the node takes a value, while
  // the name is simply what GetName returns.
  Node(bool element, std::string name) : element_(element), name_(std::move(name)) {}
  bool IsEditable() override { return false; }
  bool IsElement() override { return element_; }
  CefString GetName() override { return name_; }
  // Elements refuse a value and only text nodes keep one. Code that wrote to the DIV instead of
  // the text inside it would therefore leave no trace, and the test would fail.
  bool SetValue(const CefString& value) override {
    if (element_) return false;
    // The parameter hides the member of the same name, so the member needs this in front.
    this->value = value;
    return true;
  }
  CefRefPtr<CefDOMNode> GetParent() override { return parent; }
  CefRefPtr<CefDOMNode> GetFirstChild() override { return first_child; }
  bool HasElementAttribute(const CefString& name) override { return attributes.count(name) != 0; }
  CefString GetElementAttribute(const CefString& name) override {
    // The count comes first because operator[] on a map would add the missing attribute, and
    // HasElementAttribute would then find it.
    return attributes.count(name) ? attributes[name] : "";
  }
  void AddEventListener(const CefString& type, CefRefPtr<CefDOMEventListener> listener, bool capture) override {
    // Only records the registration. Events do not travel through this fake, so a test calls the
    // listener itself.
    listeners.push_back({type, listener, capture});
  }
  std::map<std::string, std::string> attributes;
  CefRefPtr<CefDOMNode> parent;
  // A counted pointer here would form a circle with parent, and neither node would ever be freed.
  // The price is that whoever builds a tree must hold on to the child for as long as the parent
  // may be asked for it.
  CefDOMNode* first_child = nullptr;  // not owned: children own their parents here
  std::string value;
  struct Added {
    std::string type;
    CefRefPtr<CefDOMEventListener> listener;
    bool capture;
  };
  std::vector<Added> listeners;

 private:
  bool element_;
  std::string name_;
};

class Document : public CefDOMDocument {
 public:
  CefRefPtr<CefDOMNode> GetElementById(const CefString& id) override {
    // An unknown id gives null, the case in which the page lacks the button or the description.
    return by_id.count(id) ? by_id[id] : nullptr;
  }
  // The start node alone decides whether something is selected, so a test that sets only the end
  // has no selection.
  bool HasSelection() override { return start != nullptr; }
  CefRefPtr<CefDOMNode> GetSelectionStartNode() override { return start; }
  int GetSelectionStartOffset() override { return start_offset; }
  CefRefPtr<CefDOMNode> GetSelectionEndNode() override { return end; }
  int GetSelectionEndOffset() override { return end_offset; }
  std::map<std::string, CefRefPtr<CefDOMNode>> by_id;
  CefRefPtr<CefDOMNode> start, end;
  int start_offset = 0, end_offset = 0;
};

// Makes an element without a parent or children. Text() can then hang a text node below it.
CefRefPtr<Node> Element(const std::string& name, std::map<std::string, std::string> attributes = {}) {
  CefRefPtr<Node> n = new Node(true, name);
  n->attributes = std::move(attributes);
  return n;
}

// Links both ways: the child owns the parent, and the parent only points back. The returned
// pointer must therefore be kept, while the element may be a temporary, as in Text(Element("P")).
// A null parent gives a detached node.
CefRefPtr<Node> Text(CefRefPtr<Node> parent) {
  CefRefPtr<Node> n = new Node(false, "#text");
  n->parent = parent;
  if (parent) parent->first_child = n.get();
  return n;
}

// The button is named by its value attribute. An end of the selection inside a text node is named
// by the element around it, with the id if there is one and the tag name if not: the text in the P
// without an id at offset 3 gives P:3, the one in p1 at offset 2 gives p1:2.
TEST(DomTest, SentenceNamesTheButtonAndTheSelection) {
  CefRefPtr<Node> button = Element("BUTTON", {{"id", "button"}, {"value", "Go"}});
  CefRefPtr<Node> p1_text = Text(Element("P", {{"id", "p1"}}));
  CefRefPtr<Node> p_text = Text(Element("P"));
  CefRefPtr<Node> detached = Text(nullptr);
  // An element with an id and no parent, used directly as the start of a selection: it must be
  // named by its own id.
  CefRefPtr<Node> span = Element("SPAN", {{"id", "s"}});
  struct Case {
    CefRefPtr<CefDOMNode> target, start, end;
    int from, to;
    // Without a value attribute, or without a target, the name is empty. That is why two of the
    // expected sentences have two spaces before "button".
    std::string sentence;
  } cases[] = {
      {button, nullptr, nullptr, 0, 0, "You clicked the Go button. Nothing is selected."},
      {button, p1_text, p1_text, 0, 5, "You clicked the Go button. The selection is from p1:0 to p1:5"},
      {button, p_text, p1_text, 3, 2, "You clicked the Go button. The selection is from P:3 to p1:2"},
      {button, span, p_text, 1, 4, "You clicked the Go button. The selection is from s:1 to P:4"},
      // A node without a parent is named itself, without crashing.
      {button, detached, detached, 0, 1, "You clicked the Go button. The selection is from #text:0 to #text:1"},
      {Element("BUTTON"), nullptr, nullptr, 0, 0, "You clicked the  button. Nothing is selected."},
      {nullptr, nullptr, nullptr, 0, 0, "You clicked the  button. Nothing is selected."},
  };
  for (const Case& c : cases) {
    // A new document for each row, so that a selection set by one row cannot show up in the next.
    CefRefPtr<Document> document = new Document();
    document->start = c.start;
    document->end = c.end;
    document->start_offset = c.from;
    document->end_offset = c.to;
    EXPECT_EQ(BuildClickSentence(c.target, document), c.sentence);
  }
}

class Event : public CefDOMEvent {
 public:
  // Holds counted references, so the document and the target live at least as long as the event.
  Event(CefRefPtr<CefDOMDocument> document, CefRefPtr<CefDOMNode> target) : document_(document), target_(target) {}
  CefRefPtr<CefDOMDocument> GetDocument() override { return document_; }
  CefRefPtr<CefDOMNode> GetTarget() override { return target_; }

 private:
  CefRefPtr<CefDOMDocument> document_;
  CefRefPtr<CefDOMNode> target_;
};

// Follows the DOM test from start to end. The visitor finds the button by its id and attaches the
// listener, and a click then makes the listener build the sentence and write it into the first
// child of the description.
TEST(DomTest, VisitorListensToTheButtonAndTheListenerWritesTheDescription) {
  CefRefPtr<Document> document = new Document();
  CefRefPtr<Node> button = Element("BUTTON", {{"value", "Go"}});
  CefRefPtr<Node> description = Element("DIV");
  // The variable keeps the text node alive, because the description points to it without owning
  // it.
  CefRefPtr<Node> text = Text(description);
  document->by_id = {{"button", button}, {"description", description}};
  CefRefPtr<CefDOMEventListener> listener = new DomClickListener();
  DomTestVisitor(listener).Visit(document);
  // Must hold before the first entry is read below.
  ASSERT_EQ(button->listeners.size(), 1u);
  EXPECT_EQ(button->listeners[0].type, "click");
  EXPECT_EQ(button->listeners[0].listener, listener);
  EXPECT_FALSE(button->listeners[0].capture);

  // The fake button does not send events, so the click is handed to the listener directly.
  listener->HandleEvent(new Event(document, button));
  EXPECT_EQ(text->value, "You clicked the Go button. Nothing is selected.");

  // No description, or one without a child: nothing is written anywhere.
  description->first_child = nullptr;
  // These calls have no result to compare. They pass by returning without following a null
  // pointer.
  listener->HandleEvent(new Event(document, button));
  document->by_id.erase("description");
  listener->HandleEvent(new Event(document, button));
  // No button: nothing is attached.
  CefRefPtr<Document> empty = new Document();
  // The document knows no ids, so the lookup of the button gives null and the visitor must stop
  // there.
  DomTestVisitor(listener).Visit(empty);
}

// The message makes a round trip. The page's renderer sends it to the browser process, where
// DomTestStartDelegate sends one of the same name back, and DomTestDelegate in the renderer takes
// that one. The process id passed in each call is that of the sender.
TEST(DomTest, OnlyItsMessageIsHandledOnEitherSide) {
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1, false);
  DomTestDelegate renderer;
  EXPECT_TRUE(renderer.OnProcessMessageReceived(nullptr, browser, PID_BROWSER, CefProcessMessage::Create(kDomTestMessage)));
  EXPECT_FALSE(renderer.OnProcessMessageReceived(nullptr, browser, PID_BROWSER, CefProcessMessage::Create("DOMTest.message")));
  DomTestStartDelegate start;
  EXPECT_FALSE(start.OnProcessMessageReceived(nullptr, browser, PID_RENDERER, CefProcessMessage::Create("DOMTest")));
  // Checked before the right message is sent, so that the single entry found afterwards can come
  // only from that message.
  EXPECT_TRUE(browser->sent.empty());
  EXPECT_TRUE(start.OnProcessMessageReceived(nullptr, browser, PID_RENDERER, CefProcessMessage::Create(kDomTestMessage)));
  ASSERT_EQ(browser->sent.size(), 1u);
  EXPECT_EQ(browser->sent[0].first, PID_RENDERER);
  EXPECT_EQ(browser->sent[0].second->GetName(), kDomTestMessage);
}

}  // namespace
