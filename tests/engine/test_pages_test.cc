// The built-in test pages on the real engine: the binding benchmarks on every
// page, the DOM test's native click listener, and the dialog tests' file
// chooser.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "browser/client_browser_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "cef/cef_app.h"
#include "engine/webkit/file_chooser.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "resources/build_settings.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::Evaluate;
using engine_test::BrowserTest;
using engine_test::EventList;
using engine_test::RecordingClient;
using engine_test::WaitUntil;

BrowserMessageDelegateSet BuiltInDelegates() {
  BrowserMessageDelegateSet delegates;
  CreateBrowserMessageDelegates(delegates);
  return delegates;
}

class TestPagesTest : public BrowserTest {
 protected:
  // A fatal failure inside Open only returns from Open. The macro passes it on, so SetUp stops as
  // well and the test body does not run without a browser.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open({.window_class = "QVRLCLIENT-TEST",
                                  .title = "test pages",
                                  .client = new RecordingClient(BuiltInDelegates())}));
  }

  // The message of what the call throws, or "no exception: <value>".
  std::string Thrown(const std::string& call) {
    // The call is pasted into parentheses, so it must be an expression; statements have to be
    // wrapped in a function that is called at once. The prefix keeps a returned value from passing
    // for an error message: a call that returns 'mine' gives "no exception: mine".
    return Evaluate(view, "try { 'no exception: ' + (" + call + ") } catch (e) { e.message }");
  }

  // A message to the binding test and its answer: it comes after whatever
  // the page sent before it, and after what the browser process sent back.
  void RoundTrip() {
    // Clearing window.round first keeps the answer of an earlier round trip from ending this wait.
    // The callback is set before the message goes out, so the answer cannot arrive without a
    // receiver.
    Evaluate(view, "window.round = null; app.setMessageCallback('binding_test', function (n, a) {"
                   "  window.round = a[0]; return true; }); app.sendMessage('binding_test', ['ab']); 1");
    // The answer is the text reversed, so "ba" can only come from the other side and not from the
    // page's own "ab". A failure here returns from this helper alone, which is why callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(WaitFor("window.round", "ba"), "ba");
  }

  // Each entry reads "unhandled-message " followed by the message's name, in order of arrival.
  EventList Unhandled() { return client->Events({"unhandled-message"}); }
};

TEST_F(TestPagesTest, BenchmarkFunctionsOnEveryPage) {
  Show("<iframe srcdoc='<p>inner</p>'></iframe>");
  // The length, the first row and row 20, the last, together pin down both ends of the table;
  // adding or moving a test there means changing these lines.
  EXPECT_EQ(Evaluate(view, "GetPerfTests().length"), "21");
  EXPECT_EQ(Evaluate(view, "JSON.stringify(GetPerfTests()[0])"), R"(["V8NullCreate",100000])");
  EXPECT_EQ(Evaluate(view, "JSON.stringify(GetPerfTests()[20])"), R"(["V8ContextEval",100000])");
  // The frame's document loads on its own schedule, so its function is waited for and not read
  // once.
  EXPECT_EQ(WaitFor("typeof frames[0].RunPerfTest", "function"), "function");

  // Every row runs and gives a whole, non-negative number of milliseconds.
  EXPECT_EQ(Evaluate(view, "GetPerfTests().filter(function (t) {"
                           "  var ms = RunPerfTest(t[0]); return !(ms === (ms | 0) && ms >= 0); }).length"),
            "0");
  // Names are matched with their case. The checks below show that exactly one string is accepted:
  // no argument, a number, or a second argument is refused, where an ordinary script function
  // would ignore the extra one.
  EXPECT_EQ(Thrown("RunPerfTest('v8boolcreate')"), "Unknown test: v8boolcreate");
  EXPECT_EQ(Thrown("RunPerfTest()"), "Invalid function parameters");
  EXPECT_EQ(Thrown("RunPerfTest(5)"), "Invalid function parameters");
  EXPECT_EQ(Thrown("RunPerfTest('V8BoolCreate', 1)"), "Invalid function parameters");

  // Read-only: assigning leaves the function in place.
  EXPECT_EQ(Evaluate(view, "window.RunPerfTest = 5; typeof RunPerfTest"), "function");
  // Outside strict mode a write to a read-only property is dropped silently, as the line above
  // shows; in strict mode it throws. The directive only counts at the start of a function or
  // script, hence the wrapper function. The message is the script engine's own wording.
  EXPECT_EQ(Thrown("(function () { 'use strict'; window.GetPerfTests = 1; })()"),
            "Attempted to assign to readonly property.");
}

TEST_F(TestPagesTest, ReturnValuesArriveAsTheirKinds) {
  Show("");
  // The seen text is the value's typeof, a space and the value as a string, so null reads "object
  // null" and the number 1 differs from true. Dates, objects and arrays have no fixed or telling
  // string form, so their rows reduce them to a comparison, JSON or a length first.
  struct Case {
    const char* call;
    const char* seen;
  } cases[] = {
      {"PerfTestReturnValue()", "number 1"},
      {"PerfTestReturnValue(0)", "undefined undefined"},
      {"PerfTestReturnValue(1)", "object null"},
      {"PerfTestReturnValue(2)", "boolean true"},
      {"PerfTestReturnValue(3)", "number 1"},
      {"PerfTestReturnValue(4)", "number 1"},
      {"PerfTestReturnValue(5)", "number 1.234"},
      {"PerfTestReturnValue(6) instanceof Date && Math.abs(PerfTestReturnValue(6) - Date.now()) < 60000",
       "boolean true"},
      {"PerfTestReturnValue(7)", "string Hello, world!"},
      {"JSON.stringify(PerfTestReturnValue(8))", "string {}"},
      {"Array.isArray(PerfTestReturnValue(9)) && PerfTestReturnValue(9).length", "number 8"},
      {"PerfTestReturnValue('7')", "undefined undefined"},
      {"PerfTestReturnValue(1, 2)", "undefined undefined"},
  };
  for (const Case& c : cases) {
    std::string call = c.call;
    // Passing the call as an argument evaluates it once, so typeof and the text describe the same
    // value.
    EXPECT_EQ(Evaluate(view, "(function (v) { return typeof v + ' ' + v; })(" + call + ")"), c.seen) << c.call;
  }
  // These two kinds throw, unlike a wrong argument type or count, which quietly gives undefined in
  // the rows above.
  EXPECT_EQ(Thrown("PerfTestReturnValue(10)"), "Not implemented");
  EXPECT_EQ(Thrown("PerfTestReturnValue(11)"), "Not supported");
}

TEST_F(TestPagesTest, APageThatDeclaresTheNamesItselfKeepsItsOwn) {
  // Installed before the page's scripts run: a function declaration of the
  // page replaces the read-only property for that page only; a var does not.
  Show("<script>function RunPerfTest() { return 'mine'; } var GetPerfTests = 7;</script>");
  EXPECT_EQ(Evaluate(view, "RunPerfTest()"), "mine");
  // The var finds the existing property and declares nothing new; its "= 7" then runs as a plain
  // assignment, which the read-only property ignores. Otherwise this would read "number".
  EXPECT_EQ(Evaluate(view, "typeof GetPerfTests"), "function");
  Show("<p>next</p>", "http://127.0.0.1:9/next");
  // The native function's complaint shows that it is back: the previous page's version would have
  // given "no exception: mine".
  EXPECT_EQ(Thrown("RunPerfTest()"), "Invalid function parameters");
}

// The observer's callback is empty because the tests read its queue with takeRecords(). It watches
// character data only, so a write counts when it changes the existing text node. click() runs the
// listeners before it returns, so clickAndRead sees the text that this very click produced.
constexpr char kDomPage[] =
    "<button id='button' value='Go'>Go</button>"
    "<p id='p1'>Hello world</p><p>no id here</p>"
    "<div id='description'>not clicked yet</div>"
    "<script>"
    "window.writes = new MutationObserver(function () {});"
    "writes.observe(document.getElementById('description'), {characterData: true, subtree: true});"
    "function select(node, from, to) {"
    "  var r = document.createRange(); r.setStart(node, from); r.setEnd(node, to);"
    "  getSelection().removeAllRanges(); getSelection().addRange(r); }"
    "function clickAndRead() {"
    "  document.getElementById('button').click();"
    "  return document.getElementById('description').firstChild.nodeValue; }"
    "</script>";

TEST_F(TestPagesTest, DomTestWritesWhatWasClickedAndSelected) {
  Show(kDomPage);
  // As the DOM test page does once it has loaded; the browser process answers.
  Evaluate(view, "app.sendMessage('DOMTest.Message'); 1");
  Evaluate(view, "select(document.getElementById('p1').firstChild, 0, 5); 1");
  // The listener is added only after the browser process has answered, and until then a click
  // leaves "not clicked yet". Polling clicks again each time until the text appears; later checks
  // can then click just once.
  EXPECT_EQ(WaitFor("clickAndRead()", "You clicked the Go button. The selection is from p1:0 to p1:5"),
            "You clicked the Go button. The selection is from p1:0 to p1:5");

  // A selection in a paragraph without an id: named by the element.
  Evaluate(view, "select(document.getElementsByTagName('p')[1].firstChild, 3, 5); 1");
  // Offsets 3 to 5 lie in the second paragraph's text node. The name is an uppercase P because
  // HTML elements report their tag names in capitals.
  EXPECT_EQ(Evaluate(view, "clickAndRead()"), "You clicked the Go button. The selection is from P:3 to P:5");

  // Changing the value after the listener was added shows that it is read at each click.
  Evaluate(view, "getSelection().removeAllRanges(); document.getElementById('button').value = 'Stop'; 1");
  EXPECT_EQ(Evaluate(view, "clickAndRead()"), "You clicked the Stop button. Nothing is selected.");

  // Further messages add no second listener: one write per click.
  for (int i = 0; i < 3; ++i)
    client->GetBrowser()->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("DOMTest.Message"));
  Evaluate(view, "app.sendMessage('DOMTest.Message'); 1");
  // The answer comes back after the messages sent before it were dealt with, so a second listener,
  // if one were added, would be in place before the clicks are counted.
  ASSERT_NO_FATAL_FAILURE(RoundTrip());
  // The first takeRecords() throws away the writes of earlier clicks. The second runs in the same
  // script, before the observer's callback could empty the queue, so it counts this click's writes
  // alone.
  EXPECT_EQ(Evaluate(view, "writes.takeRecords(); clickAndRead(); writes.takeRecords().length"), "1");
  EXPECT_EQ(Unhandled(), EventList{});
}

TEST_F(TestPagesTest, DomTestLeavesAPageWithoutTheElementsAlone) {
  Show("<p id='description'>text</p><script>window.errors = 0; onerror = function () { errors++; };</script>");
  Evaluate(view, "app.sendMessage('DOMTest.Message'); 1");
  // Without this wait the check below could pass simply because the message had not been handled
  // yet.
  ASSERT_NO_FATAL_FAILURE(RoundTrip());
  EXPECT_EQ(Evaluate(view, "document.getElementById('description').textContent + ' ' + errors"), "text 0");
  // The page's own document functions are not what the test uses.
  Show(std::string(kDomPage) +
       "<script>Document.prototype.getElementById = function () { return null; };"
       "Node.prototype.addEventListener = function () {};</script>");
  Evaluate(view, "app.sendMessage('DOMTest.Message'); 1");
  // The page has replaced getElementById with a function that returns null, so clickAndRead()
  // would fail here; querySelector still works. Nothing was selected on this fresh page, hence the
  // second sentence.
  EXPECT_EQ(WaitFor("(function () { var b = document.querySelector('#button'); b.click();"
                    "  return document.querySelector('#description').firstChild.nodeValue; })()",
                    "You clicked the Go button. Nothing is selected."),
            "You clicked the Go button. Nothing is selected.");
}

// The file chooser that is open now; null for none.
GtkFileChooser* ShownChooser() {
  // Visibility matters because a dialog that was answered can stay in GTK's list while something
  // still holds it. The result is borrowed: freeing the list drops no reference to the windows,
  // and a caller that needs the chooser beyond its closing must take its own.
  GtkFileChooser* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_FILE_CHOOSER(w->data);
  g_list_free(windows);
  return found;
}

// The wait's result is ignored and the search repeated, so a timeout gives null; callers must
// check for that before using the chooser.
GtkFileChooser* OpenChooser() {
  WaitUntil([] { return ShownChooser() != nullptr; });
  return ShownChooser();
}

// Each answer is kept as a pair of message name and first argument, the list of chosen paths, so a
// cancelled save is recorded as ["DialogTest.FileSave",[]].
constexpr char kDialogPage[] =
    "<script>window.got = [];"
    "['DialogTest.FileOpen', 'DialogTest.FileOpenMultiple', 'DialogTest.FileSave'].forEach(function (n) {"
    "  app.setMessageCallback(n, function (name, args) { got.push([name, args[0]]); return true; }); });"
    "</script>";

TEST_F(TestPagesTest, DialogTestPageOpensTheChooserAndGetsTheAnswer) {
  Show(kDialogPage, kDialogTestUrl);
  Evaluate(view, "app.sendMessage('DialogTest.FileSave'); 1");
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "My Save Dialog");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  g_autofree char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "test.txt");
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  std::vector<std::string> names;
  for (GSList* f = filters; f; f = f->next) names.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
  // Only the list itself is freed; the filters belong to the chooser.
  g_slist_free(filters);
  EXPECT_EQ(names, (std::vector<std::string>{"text/*", "*.log", "*.patch"}));
  // This stands in for the user pressing Cancel. The page still gets an answer, with an empty
  // list, so it is not left waiting.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(WaitFor("JSON.stringify(got)", R"([["DialogTest.FileSave",[]]])"), R"([["DialogTest.FileSave",[]]])");

  // Any other name, also one that only starts like a request, is no request.
  Evaluate(view, "app.sendMessage('DialogTest.FileOpenX'); app.sendMessage('DialogTest.File'); 1");
  // One name extends a real request and the other is cut short, so a prefix match in either
  // direction would be caught. The exact list also shows that the earlier FileSave was not
  // reported as unhandled.
  ASSERT_TRUE(WaitUntil([&] { return Unhandled().size() >= 2; }));
  EXPECT_EQ(Unhandled(), (EventList{"unhandled-message DialogTest.FileOpenX", "unhandled-message DialogTest.File"}));
}

TEST_F(TestPagesTest, DialogRequestsFromOtherPagesOpenNothing) {
  // A longer last segment, a path below the page and another host are all refused, so the address
  // has to be the dialog page's own and not merely start like it.
  for (std::string url : {std::string(kDialogTestUrl) + "x", std::string(kDialogTestUrl) + "/sub",
                          std::string("http://127.0.0.1:9/dialogs")}) {
    Show(kDialogPage, url);
    // The event of the previous address has the same text and would end the wait below too early.
    client->ClearEvents();
    Evaluate(view, "app.sendMessage('DialogTest.FileOpen'); 1");
    // Declined as it came: no chooser can follow.
    ASSERT_TRUE(client->WaitForEvent("unhandled-message DialogTest.FileOpen")) << url;
    EXPECT_EQ(ShownChooser(), nullptr) << url;
  }
}

TEST_F(TestPagesTest, AnAnswerAfterTheBrowserClosedGoesNowhere) {
  Show(kDialogPage, kDialogTestUrl);
  Evaluate(view, "app.sendMessage('DialogTest.FileOpenMultiple'); 1");
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  // The chooser is used after its owner window is destroyed, so the test holds a reference of its
  // own until the unref near the end.
  g_object_ref(chooser);
  platform::DestroyWindow(hwnd);
  hwnd = nullptr;
  // The client gives no browser once it has closed, so from here on the answer has no page to go
  // to.
  ASSERT_TRUE(WaitUntil([&] { return !client->GetBrowser(); }));
  // The dialog outlives its owner; answering it now reaches no page and
  // opens nothing else.
  if (gtk_widget_get_visible(GTK_WIDGET(chooser))) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(WaitUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(chooser)); }));
  g_object_unref(chooser);
  EXPECT_EQ(ShownChooser(), nullptr);
}

TEST(FileChooserOptions, AcceptFiltersDefaultPathAndMode) {
  using quorvel::webkit::FileDialogOptionsFor;
  platform::FileDialogOptions o =
      FileDialogOptionsFor(FILE_DIALOG_SAVE, "Save", "/tmp/out/test.txt", {"text/*", ".log", "bogus", ".patch"});
  EXPECT_EQ(o.mode, platform::FileDialogMode::kSave);
  EXPECT_EQ(o.title, "Save");
  EXPECT_EQ(o.initial_folder, "/tmp/out");
  EXPECT_EQ(o.initial_name, "test.txt");
  // Fatal, because the lines below index the filters and would read past the end of a shorter
  // list.
  ASSERT_EQ(o.filters.size(), 3u);
  EXPECT_EQ(o.filters[0].mime_types, (std::vector<std::string>{"text/*"}));
  EXPECT_TRUE(o.filters[0].patterns.empty());
  EXPECT_EQ(o.filters[1].patterns, (std::vector<std::string>{"*.log"}));
  EXPECT_EQ(o.filters[2].patterns, (std::vector<std::string>{"*.patch"}));

  // A bare file name has no folder part, so the folder stays empty; an empty path, checked last,
  // leaves the name empty too.
  o = FileDialogOptionsFor(FILE_DIALOG_OPEN_MULTIPLE, "", "test.txt", {});
  EXPECT_EQ(o.mode, platform::FileDialogMode::kOpenMultiple);
  EXPECT_EQ(o.initial_name, "test.txt");
  EXPECT_EQ(o.initial_folder, "");
  EXPECT_TRUE(o.filters.empty());
  EXPECT_EQ(FileDialogOptionsFor(FILE_DIALOG_OPEN, "", "", {}).initial_name, "");
}

}  // namespace
