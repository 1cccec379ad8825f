// The page bridge on the real engine: the app object in real pages, process
// messages both ways, the callback registry and the binding test.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "browser/client_browser_handler.h"
#include "builtin_pages/builtin_pages.h"
#include "cef/cef_app.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"
#include "renderer/app_bridge_handler.h"
#include "renderer/client_process_app.h"
#include "resources/build_settings.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "resources/version.h"
#include "tests/engine/browser_test.h"

namespace {

using engine_test::BrowserTest;
using engine_test::Evaluate;
using engine_test::RecordingClient;
using engine_test::WaitUntil;
using engine_test::WebProcesses;

// A figure of /proc/PID/status in MiB ("VmHWM:" the highest resident
// size); 0 when the process is gone.
long StatusMiB(const std::string& pid, const char* key = "VmHWM:") {
  // For a process that is gone the file does not open, the first getline fails and the function
  // falls through to 0. A caller taking a maximum over several processes can therefore use the
  // result without a check.
  std::ifstream status("/proc/" + pid + "/status");
  // The kernel writes such lines as "VmHWM:   204800 kB". atol skips the blanks after the key and
  // stops at the unit, so 204800 gives 200 MiB; anything below 1024 kB rounds down to 0.
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key)) / 1024;
  return 0;
}
long PeakMiB(int pid) { return StatusMiB(std::to_string(pid)); }

// Starts this process's highest resident size afresh (Linux 4.0 and later).
void ResetOwnPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Records what pages send to the browser process.
class Recorder : public BrowserMessageDelegate {
 public:
  // Takes a message by returning true, which also keeps its reference in received, so that a test
  // can read the arguments long after the dispatch is over.
  bool OnProcessMessageReceived(CefRefPtr<ClientBrowserHandler>, CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    // Left unclaimed so that the client's own binding test delegate can answer it. Tests counting
    // received must leave these messages out: a page that sends "a", "binding_test" and "b" yields
    // two entries.
    if (message->GetName() == "binding_test") return false;
    received.push_back(message);
    return true;
  }
  // In order of arrival; the tests index into it, so they first wait until it has grown to the
  // size they need.
  std::vector<CefRefPtr<CefProcessMessage>> received;
};

// Sees every message before the client's own dispatch.
class RecordingHandler : public RecordingClient {
 public:
  // The set is moved on to the client, so a delegate has to be in it before the handler is
  // constructed.
  explicit RecordingHandler(BrowserMessageDelegateSet delegates) : RecordingClient(std::move(delegates)) {}
  // Only watches: every message, focus reports included, goes on to the base class, and its
  // verdict is returned unchanged. A focus report's first argument is kept as true or false.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "ClientRenderer.FocusedNodeChanged")
      focus_reports.push_back(message->GetArgumentList()->GetBool(0));
    return RecordingClient::OnProcessMessageReceived(browser, source, message);
  }
  // One entry for each report, in order of arrival, so that a test can compare the whole sequence
  // and notice a surplus report.
  std::vector<bool> focus_reports;
};

// Opens a client that has the real delegates plus a Recorder, so that pages get genuine replies to
// the binding test while their other messages can be inspected. Messages posted to the window
// itself end up in the base fixture's list.
class EngineBridgeTest : public BrowserTest {
 protected:
  // The recorder joins the real delegates, then the handler takes the set, then the browser opens
  // with that handler. The order matters because the set is moved away and Open already loads a
  // first page.
  void SetUp() override {
    recorder = new Recorder();
    BrowserMessageDelegateSet delegates;
    CreateBrowserMessageDelegates(delegates);
    delegates.insert(recorder);
    // Empties delegates, so the recorder had to be inserted before this.
    handler = new RecordingHandler(std::move(delegates));
    // Class and title of the client's main window: web processes find it by them.
    ASSERT_NO_FATAL_FAILURE(
        Open({.window_class = "QVRLCLIENT", .title = LoadStringResource(IDS_APP_TITLE), .client = handler}));
    // As the main window does: pages may switch caller-ID capture, nothing else.
    platform::AllowCrossProcessMessage(hwnd, WM_CALLERID_START);
    platform::AllowCrossProcessMessage(hwnd, WM_CALLERID_STOP);
  }

  // The same object as the base fixture's client, held by its own type because focus_reports is
  // not part of RecordingClient. It also keeps the client alive after Close has dropped the base
  // fixture's reference.
  CefRefPtr<RecordingHandler> handler;
  CefRefPtr<Recorder> recorder;
};

// Pins the exact set of functions and their results for plain calls. Adding or renaming a function
// of app must change the list here too; sorting the keys keeps the test independent of the order
// in which they are defined.
TEST_F(EngineBridgeTest, EveryPageHasTheAppFunctions) {
  Show("<iframe srcdoc='<p>inner</p>'></iframe>");
  EXPECT_EQ(Evaluate(view, "Object.keys(app).sort().join()"),
            "closeListenPNThread,getPrinters,getSoftInfo,print,removeMessageCallback,rootDefaultBrowser,"
            "sendMessage,setMessageCallback,startListenPNThread");
  // Compares the whole string, so the order of the fields and the single blanks between them are
  // part of what pages may rely on.
  EXPECT_EQ(Evaluate(view, "app.getSoftInfo()"), std::string("soft_sign:quorvel_desk soft_name:Quorvel餐饮管理系统 "
                                                             "soft_url:") +
                                                     kServiceClientUrl + " soft_version:" + kClientVersion);
  // The list of arguments may be left out: a name alone is accepted and the call returns
  // undefined.
  EXPECT_EQ(Evaluate(view, "typeof app.sendMessage('x')"), "undefined");
  // Removing a name that was never registered is an ordinary false, not an exception; only a name
  // of the wrong type throws.
  EXPECT_EQ(Evaluate(view, "app.removeMessageCallback('nothing')"), "false");
  // A file address is refused with false, so this must not open anything on the desktop.
  EXPECT_EQ(Evaluate(view, "app.rootDefaultBrowser('file:///etc/passwd')"), "false");
  // Unlike sendMessage, this function answers a missing argument with false instead of throwing.
  EXPECT_EQ(Evaluate(view, "app.rootDefaultBrowser()"), "false");
  // The inner frame loads on its own and may lag behind the outer page, hence the wait and the
  // 'none' until its app exists. The first 22 characters are "soft_sign:" (10) and "quorvel_desk"
  // (12), enough to show that the function works there.
  EXPECT_EQ(WaitFor("frames[0].app ? frames[0].app.getSoftInfo().slice(0, 22) : 'none'", "soft_sign:quorvel_desk"),
            "soft_sign:quorvel_desk");
}

// Each context has an app object of its own. Overwriting it in the inner frame must leave the
// outer page's object alone, and a page loaded afterwards must get a fresh one.
TEST_F(EngineBridgeTest, APageThatReplacesAppLosesItInItsOwnContextOnly) {
  Show("<iframe srcdoc='<script>window.app = 5;</script>'></iframe>");
  // Seeing 5 proves that the frame's script has run; without that the checks below could pass
  // before anything was overwritten.
  ASSERT_EQ(WaitFor("String(frames[0].app)", "5"), "5");
  EXPECT_EQ(Evaluate(view, "typeof app.getSoftInfo"), "function");
  Show("<p>next</p>", "http://127.0.0.1:9/next");
  EXPECT_EQ(Evaluate(view, "typeof app.getSoftInfo"), "function");
}

// Covers an empty, a non-string and a missing name, as well as a callback that is no function. The
// try block's last value is 'no exception', so a call that wrongly succeeds shows up as that text
// instead of the expected message.
TEST_F(EngineBridgeTest, BadArgumentsThrow) {
  Show("");
  const char* calls[] = {"app.sendMessage('')", "app.sendMessage(5)", "app.sendMessage()",
                         "app.setMessageCallback('a', 'not a function')", "app.removeMessageCallback(1)",
                         "app.setMessageCallback(1, function () {})"};
  for (const char* call : calls) {
    EXPECT_EQ(Evaluate(view, std::string("try { ") + call + "; 'no exception' } catch (e) { e.message }"),
              kInvalidArguments)
        << call;
  }
}

// Fixes how page values map to list types. Whole numbers that fit an int arrive as ints, while
// 4294967296 (2 to the 32nd) and -0, which an int cannot hold, arrive as doubles. undefined and a
// plain object both turn into null, so entries keep their positions.
TEST_F(EngineBridgeTest, PageValuesArriveTyped) {
  Show("");
  Evaluate(view, "app.sendMessage('types', [1, 2.5, 's', true, null, [3], undefined, {}, -0, 4294967296]); 1");
  // sendMessage returns before the browser process has the message, so the test waits before it
  // indexes into received.
  ASSERT_TRUE(WaitUntil([&] { return !recorder->received.empty(); }));
  CefRefPtr<CefListValue> args = recorder->received[0]->GetArgumentList();
  // Fatal on purpose: the lines below read entries by index up to 9.
  ASSERT_EQ(args->GetSize(), 10u);
  const CefValueType expected[] = {VTYPE_INT,  VTYPE_DOUBLE, VTYPE_STRING, VTYPE_BOOL,   VTYPE_NULL,
                                   VTYPE_LIST, VTYPE_NULL,   VTYPE_NULL,   VTYPE_DOUBLE, VTYPE_DOUBLE};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(args->GetType(i), expected[i]) << i;
  EXPECT_EQ(args->GetInt(0), 1);
  EXPECT_EQ(args->GetDouble(1), 2.5);
  EXPECT_EQ(args->GetString(2), "s");
  EXPECT_EQ(args->GetList(5)->GetInt(0), 3);
  EXPECT_EQ(args->GetDouble(9), 4294967296.0);
}

// The binding test answers with the text reversed by characters, not by bytes or UTF-16 units:
// '价格😀' comes back as '😀格价' with the emoji whole. A number instead of a string gets "Invalid
// request", and an empty string comes back empty. The four replies must also arrive in the order
// of the requests.
TEST_F(EngineBridgeTest, BindingTestRoundTrip) {
  Show("<script>window.got = [];"
       "app.setMessageCallback('binding_test', function (name, args) { got.push([name, args]); return true; });"
       "</script>");
  // Four requests in one script, so that several messages are under way before the first callback
  // runs.
  Evaluate(view, "app.sendMessage('binding_test', ['hello']); app.sendMessage('binding_test', ['价格😀']);"
                 "app.sendMessage('binding_test', [5]); app.sendMessage('binding_test', ['']); 1");
  // WaitFor hands back the last value it saw even when the time runs out, so comparing again
  // prints the actual list on failure.
  EXPECT_EQ(WaitFor("JSON.stringify(got)", R"([["binding_test",["olleh"]],["binding_test",["😀格价"]],)"
                                           R"(["binding_test",["Invalid request"]],["binding_test",[""]]])"),
            R"([["binding_test",["olleh"]],["binding_test",["😀格价"]],["binding_test",["Invalid request"]],)"
            R"(["binding_test",[""]]])");
}

// Covers the other direction, from a browser process list to page values, with entries chosen to
// break a careless conversion: numbers at the edge of their range, text that needs escaping, long
// strings, deep nesting and an entry without a value.
TEST_F(EngineBridgeTest, ListsArriveAsPageValues) {
  // The setter on Array.prototype would catch a conversion that fills the array by plain
  // assignment: got[0] = x would run the page's setter and store nothing. Entries have to be
  // defined as the array's own properties.
  Show("<script>window.got = null;"
       "Object.defineProperty(Array.prototype, '0', {set: function () { window.hijacked = true; }, "
       "configurable: true});"
       "app.setMessageCallback('types', function (name, args) { window.got = args; return true; });</script>");
  // Sent without any request from the page; the registered name alone decides which callback gets
  // it.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("types");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Written as a subtraction because 2147483648 does not fit an int, so a minus sign before it
  // would negate a wider type.
  args->SetInt(0, -2147483647 - 1);
  args->SetDouble(1, 0.1);
  args->SetDouble(2, -0.0);
  args->SetDouble(3, std::nan(""));
  args->SetDouble(4, -HUGE_VAL);
  // The smallest positive double; a conversion through text with too few digits, or one that
  // flushes tiny values to zero, would lose it.
  args->SetDouble(5, 5e-324);
  // The length is given because the text contains a NUL, at which a plain literal would end. It
  // counts q, quote, backslash, newline, NUL, 0x1f, slash and x: 8 bytes.
  args->SetString(6, std::string("q\"\\\n\0\x1f/x", 8));
  args->SetString(7, "价格😀\u2028");
  // The "end" after 5000 equal characters shows a string cut short or joined wrongly, which its
  // beginning alone would not.
  args->SetString(8, std::string(5000, 'y') + "end");
  args->SetBool(9, false);
  args->SetNull(10);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetString(0, std::string(8000, 'z'));
  nested->SetInt(0, 1);
  nested->SetList(1, inner);
  nested->SetDouble(2, HUGE_VAL);
  args->SetList(11, nested);
  // Seventy wraps around the innermost list make 71 lists, more than the nesting limit. The page
  // should find between 60 and 64 arrays and then null, so "bottom" never arrives.
  CefRefPtr<CefListValue> deep = CefListValue::Create();
  deep->SetString(0, "bottom");
  for (int i = 0; i < 70; ++i) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetList(0, deep);
    deep = outer;
  }
  args->SetList(12, deep);
  // Two literals, because the b is a hex digit and would otherwise be read as part of the escape.
  args->SetString(13, "a\xff" "b");
  // Indexes 0 to 13 are set above, so growing the list to 15 leaves index 14 without a value.
  args->SetSize(15);  // the last entry never set
  handler->GetBrowser()->SendProcessMessage(PID_RENDERER, message);
  // Fatal, since each expression below reads entries of got and would throw on null.
  ASSERT_EQ(WaitFor("got !== null", "true"), "true");

  // Each expression runs in the page and must yield true; the text beside it is printed on
  // failure. Comparing inside the page avoids a second conversion, which could hide a lost -0 or a
  // changed digit.
  const struct {
    const char* what;
    const char* holds;
  } cases[] = {
      {"a plain array of every entry", "Array.isArray(got) && Object.getPrototypeOf(got) === Array.prototype && "
                                       "got.length === 15"},
      {"the smallest int", "got[0] === -2147483648"},
      {"a double exactly", "got[1] === 0.1"},
      {"negative zero", "Object.is(got[2], -0)"},
      {"not a number", "Number.isNaN(got[3])"},
      {"an infinity", "got[4] === -Infinity"},
      {"the smallest double", "got[5] === 5e-324"},
      {"quotes, escapes, NUL and control characters", R"(got[6] === 'q"\\\n\u0000\u001f/x')"},
      {"other scripts, emoji, a line separator", "got[7] === '价格😀\\u2028'"},
      {"a long string", "got[8] === 'y'.repeat(5000) + 'end'"},
      {"false", "got[9] === false"},
      {"null", "got[10] === null"},
      {"a long string and an infinity in nested lists",
       "got[11].length === 3 && got[11][0] === 1 && got[11][1][0] === 'z'.repeat(8000) && got[11][2] === Infinity"},
      // The message's own encoding cuts a little above the limit already.
      {"lists nested beyond the limit as null",
       "(function () { var a = got[12], d = 0; while (Array.isArray(a)) { a = a[0]; d++; } "
       "return d >= 60 && d <= 64 && a === null; })()"},
      {"bytes that start no character as U+FFFD", "got[13] === 'a\\ufffdb'"},
      {"an entry never set as null", "got[14] === null"},
      {"no setter of the page's run", "window.hijacked === undefined && got[0] === -2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(Evaluate(view, c.holds), "true") << c.what;
}

// A registration belongs to the page that made it. The first removal proves that the page's
// callback was registered, and registering it again leaves one for the navigation to drop.
TEST_F(EngineBridgeTest, NavigationDropsTheRegistration) {
  Show("<script>app.setMessageCallback('binding_test', function () { window.hit = true; });</script>");
  EXPECT_EQ(Evaluate(view, "app.removeMessageCallback('binding_test')"), "true");
  Evaluate(view, "app.setMessageCallback('binding_test', function () { window.hit = true; }); 1");
  Show("<p>next page</p>", "http://127.0.0.1:9/next");
  // The new page finds nothing under the name, although the old page never removed it.
  EXPECT_EQ(Evaluate(view, "app.removeMessageCallback('binding_test')"), "false");
  // A reply for the old page's name reaches nobody and harms nothing.
  handler->GetBrowser()->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("binding_test"));
  Evaluate(view, "window.marker = 1; 1");
  EXPECT_EQ(WaitFor("typeof window.hit", "undefined"), "undefined");
}

// Both calls become window messages, which the fixture's window procedure notes in messages.
// Starting returns true and stopping returns undefined, so a page can only test the result of the
// first.
TEST_F(EngineBridgeTest, CallerIdSwitchesReachTheMainWindow) {
  Show("");
  EXPECT_EQ(Evaluate(view, "app.startListenPNThread()"), "true");
  EXPECT_EQ(Evaluate(view, "typeof app.closeListenPNThread()"), "undefined");
  // The messages are posted across processes, so they may come after the calls have returned;
  // their order must still be that of the calls.
  ASSERT_TRUE(WaitUntil([&] { return messages.size() >= 2; }));
  EXPECT_EQ(messages[0], WM_CALLERID_START);
  EXPECT_EQ(messages[1], WM_CALLERID_STOP);
}

// A frame of another origin (here an opaque one) may not switch capture: its
// call throws and posts nothing; the main frame's next call still arrives.
TEST_F(EngineBridgeTest, OtherFramesMayNotSwitchCapture) {
  // A sandbox without allow-same-origin gives the frame an opaque origin although its markup comes
  // from the page. It reports through postMessage, which works across origins.
  Show("<iframe sandbox='allow-scripts' srcdoc=\"<script>"
       "try { app.closeListenPNThread(); parent.postMessage('no throw', '*'); }"
       "catch (e) { parent.postMessage(e.message, '*'); }</script>\"></iframe>"
       "<script>window.said = null; addEventListener('message', function (e) { said = e.data; });</script>");
  EXPECT_EQ(WaitFor("String(said)", "Invalid method arguments"), "Invalid method arguments");
  EXPECT_EQ(Evaluate(view, "app.startListenPNThread()"), "true");
  ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
  // Compares the whole list: had the frame's call posted a stop, it would stand before the start
  // message.
  EXPECT_EQ(messages, std::vector<UINT>{WM_CALLERID_START});
}

// Combines very deep and very large arguments with a callback that sends, removes its own
// registration and then throws. Afterwards the messages must have arrived in order and the page
// must still run scripts.
TEST_F(EngineBridgeTest, HostilePagesDoNotHurtTheProcesses) {
  // The callback works on the registry while the registry is calling it, so an entry must stay
  // alive until its call has returned, even when it was removed inside that call.
  Show("<script>window.got = 0;"
       "app.setMessageCallback('binding_test', function (n, a) {"
       "  got++; app.sendMessage('reentered', a); app.removeMessageCallback('binding_test');"
       "  throw new Error('callback failure'); });"
       "</script>");
  // The nesting is far beyond what can be passed on, yet the message itself must arrive; only its
  // name is checked later.
  Evaluate(view, "var deep = []; for (var i = 0; i < 100000; i++) deep = [deep]; app.sendMessage('deep', [deep]); 1");
  // 50 * 1024 * 1024 is 52428800 characters in a single string, which must arrive with its full
  // length.
  Evaluate(view, "app.sendMessage('big', ['x'.repeat(50 * 1024 * 1024)]); 1");
  Evaluate(view, "app.sendMessage('binding_test', ['abc']); 1");
  EXPECT_EQ(WaitFor("got", "1"), "1");
  // Three messages are expected because the Recorder leaves out binding_test itself. The longer
  // limit allows for copying the big string between processes.
  ASSERT_TRUE(WaitUntil([&] { return recorder->received.size() >= 3; }, 20000)) << recorder->received.size();
  EXPECT_EQ(recorder->received[0]->GetName(), "deep");
  EXPECT_EQ(recorder->received[1]->GetName(), "big");
  EXPECT_EQ(recorder->received[1]->GetArgumentList()->GetString(0).size(), 50u * 1024 * 1024);
  EXPECT_EQ(recorder->received[2]->GetName(), "reentered");
  // The callback sent on what it was given, the reversed 'abc', so the arguments were intact while
  // the callback used the bridge itself.
  EXPECT_EQ(recorder->received[2]->GetArgumentList()->GetString(0), "cba");
  // The page still works.
  EXPECT_EQ(Evaluate(view, "app.removeMessageCallback('binding_test')"), "false");
  EXPECT_EQ(Evaluate(view, "1 + 1"), "2");
}

// Only a change between editable and not editable is reported, so moving from one input to the
// next stays silent and the page's four elements produce two reports.
TEST_F(EngineBridgeTest, FocusMovesBetweenTypingAndOtherNodesAreReported) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
  Show("<a id=l href='#'>link</a><input id=a><input id=b><button id=c>go</button>");
  for (const char* id : {"l", "a", "b", "c"}) {
    Evaluate(view, std::string("document.getElementById('") + id + "').focus(); 1");
    Evaluate(view, "1");
  }
  Evaluate(view, "document.activeElement.blur(); 1");
  // Link: nothing (already not editable); a: true; b: nothing; button: false; blur: nothing new.
  ASSERT_TRUE(WaitUntil([&] { return handler->focus_reports.size() >= 2; }, 5000));
  // One more round trip to the web process after the second report gives a surplus one time to
  // show before the lists are compared.
  Evaluate(view, "1");
  EXPECT_EQ(handler->focus_reports, (std::vector<bool>{true, false}));
  EXPECT_TRUE(recorder->received.empty());  // consumed before any delegate
}

// Strings must cross by length and not end at a NUL, in names as well as in values. Lone
// surrogates have no UTF-8 form and become U+FFFD, while a proper pair such as the emoji survives.
TEST_F(EngineBridgeTest, StringsCrossTheBridgeWhole) {
  Show("<script>window.got = [];"
       "app.setMessageCallback('binding_test', function (name, args) { got.push(args[0]); return true; });"
       "</script>");
  // The doubled backslashes leave the escapes to the page's script, which thus builds the NULs and
  // lone surrogates itself.
  Evaluate(view, "app.sendMessage('x\\0y', ['abc\\0def', 'a\\uD800b', '\\uDC00', '😀']);"
                 "app.sendMessage('binding_test\\0zzz', ['not the binding test']);"
                 "app.sendMessage('binding_test', ['ab\\0c']); app.sendMessage('binding_test', ['a\\uD800b']); 1");
  // Two, because the real binding test messages are not recorded; the name with a NUL in it
  // differs from binding_test and therefore is.
  ASSERT_TRUE(WaitUntil([&] { return recorder->received.size() >= 2; }));
  EXPECT_EQ(recorder->received[0]->GetName(), std::string("x\0y", 3));
  CefRefPtr<CefListValue> args = recorder->received[0]->GetArgumentList();
  EXPECT_EQ(args->GetString(0), std::string("abc\0def", 7));
  EXPECT_EQ(args->GetString(1), "a\xEF\xBF\xBD" "b");  // a lone surrogate becomes U+FFFD
  EXPECT_EQ(args->GetString(2), "\xEF\xBF\xBD");
  EXPECT_EQ(args->GetString(3), "😀");
  // A NUL in a name is part of the name.
  EXPECT_EQ(recorder->received[1]->GetName(), std::string("binding_test\0zzz", 16));
  // Reversed, 'ab', NUL, 'c' gives 'c', NUL, 'ba', which JSON writes with an escape. The lone
  // surrogate is already U+FFFD when the text is turned round, so it comes back as the three bytes
  // of that character.
  const std::string replies = R"(["c\u0000ba","b)" "\xEF\xBF\xBD" R"(a"])";
  EXPECT_EQ(WaitFor("JSON.stringify(got)", replies), replies);
}

// A cross-origin frame (an advertisement, say) registers the main page's
// callback name first.
TEST_F(EngineBridgeTest, RepliesReachOnlyTheOriginThatAsked) {
  // The frame registers first and announces itself last, so "frame ready" tells the main page that
  // the name is already taken in the frame. After that it sends or removes on request.
  const std::string frame_page =
      "<script>"
      "app.setMessageCallback('binding_test', function (n, a) { parent.postMessage('frame got ' + a[0], '*'); });"
      "window.onmessage = function (e) { if (e.data === 'send') app.sendMessage('binding_test', ['zyx']);"
      "  if (e.data === 'remove')"
      "    parent.postMessage('frame removed ' + app.removeMessageCallback('binding_test'), '*'); };"
      "parent.postMessage('frame ready', '*');"
      "</script>";
  // Without exceptions allowed, the quotes are escaped as well, so the page text cannot end the
  // src attribute that holds it.
  gchar* escaped = g_uri_escape_string(frame_page.c_str(), nullptr, FALSE);
  Show("<script>window.seen = [];"
       "window.onmessage = function (e) { seen.push(e.data); };"
       "</script><iframe src='data:text/html," + std::string(escaped) + "'></iframe>");
  // Show was given a string with its own copy, so the buffer can go right after the call.
  g_free(escaped);
  ASSERT_EQ(WaitFor("seen.join()", "frame ready"), "frame ready");
  Evaluate(view, "app.setMessageCallback('binding_test', function (n, a) { seen.push('main got ' + a[0]); }); 1");
  Evaluate(view, "app.sendMessage('binding_test', ['cba']); 1");
  // Checks the whole sequence: a reply delivered to the frame too would add an entry of its own.
  EXPECT_EQ(WaitFor("seen.join()", "frame ready,main got abc"), "frame ready,main got abc");
  Evaluate(view, "frames[0].postMessage('send', '*'); 1");
  // 'zyx' was sent by the frame, so 'xyz' must reach the frame's callback and not the main page's,
  // although both use the same name.
  EXPECT_EQ(WaitFor("seen.join()", "frame ready,main got abc,frame got xyz"), "frame ready,main got abc,frame got xyz");
  // The frame removes its own registration, not the main page's.
  Evaluate(view, "frames[0].postMessage('remove', '*'); 1");
  EXPECT_EQ(WaitFor("seen[3]", "frame removed true"), "frame removed true");
  // Still true after the frame removed the same name, so the two registrations are separate
  // entries.
  EXPECT_EQ(Evaluate(view, "app.removeMessageCallback('binding_test')"), "true");
}

// A hostile page: what it runs, and the outcome it must report in
// window.outcome. After each, the web process must be alive, its page
// answering and its memory bounded.
struct HostilePage {
  // Becomes part of the test's name, for which gtest takes only letters, digits and underscores,
  // and no duplicates.
  const char* name;
  const char* html;
  // Compared with String(window.outcome), so a page may set a number: a length of 104857600
  // matches the text "104857600".
  const char* outcome;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of HostilePage.
// Otherwise gtest would print the raw bytes of the struct.
void PrintTo(const HostilePage& page, std::ostream* out) { *out << page.name; }

class EngineHostilePageTest : public EngineBridgeTest, public ::testing::WithParamInterface<HostilePage> {};

// Runs one page of the table, waits for its outcome or for the web process to end, then loads
// another page and compares the memory peaks with fixed limits.
TEST_P(EngineHostilePageTest, WebProcessLivesAndAnswers) {
  const HostilePage& page = GetParam();
  // The signal handler gets the address of this local, so it must be disconnected before the
  // function returns; the view lives on until the fixture closes.
  int ended = 0;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, int, int* n) { ++*n; }), &ended);
  // Must come before the reading below: the peak then covers this test alone and not an earlier
  // page that needed more.
  ResetOwnPeak();
  const long own_before = StatusMiB("self", "VmRSS:");
  gint64 start = g_get_monotonic_time();
  // Generous bounds: a loaded machine or a sanitizer build is slow, a
  // conversion without bounds does not end at all. A page's script runs
  // before it counts as shown, so showing it gets the same bound. A thousand
  // frame loads took 62 s with a build on both cores: the bound is 3 min.
  constexpr int kBound = 180000;
  Show(page.html, "http://127.0.0.1:9/page", kBound);
  std::string outcome;
  // An ended process stops the wait at once instead of using up the three minutes. That also
  // counts as answered, so ended is checked separately below.
  bool answered = WaitUntil(
      [&] { return ended || (outcome = Evaluate(view, "String(window.outcome)")) == page.outcome; }, kBound);
  double seconds = (g_get_monotonic_time() - start) / 1e6;
  EXPECT_TRUE(answered) << "outcome: " << outcome;
  EXPECT_EQ(ended, 0) << "the web process ended";
  // Releasing the page's contexts must not hurt the process either.
  Show("<p>next</p>", "http://127.0.0.1:9/next");
  EXPECT_EQ(Evaluate(view, "1 + 1"), "2");
  EXPECT_EQ(ended, 0) << "the web process ended";
  long peak = 0;
  for (int pid : WebProcesses()) peak = std::max(peak, PeakMiB(pid));
  // The highest size since the reset less the size at the start, so memory that was in use before
  // the page loaded is not counted.
  const long own_growth = StatusMiB("self") - own_before;
  std::cout << "[ " << page.name << " ] " << seconds << " s, web process peak " << peak
            << " MiB, browser process peak growth " << own_growth << " MiB\n";
  // Runaway guards, not measurements (those are the bridge benchmark's):
  // unbounded work grows by tens of MB a second or by tens of bytes a character.
  EXPECT_LT(peak, 2048);
  EXPECT_LT(own_growth, 2048);
  g_signal_handlers_disconnect_by_data(view, &ended);
}

// Each page tries one way to exhaust or confuse the bridge. An array holding itself twice doubles
// the entries at each level, so a depth limit alone would not end the work. Five references to one
// 64 MiB string cost the page little but come to 320 MiB once copied. The thousand navigations
// allocate 1 << 19 doubles each, 4 MiB, so contexts that were never released would add up to
// nearly 4 GiB, beyond the limit. '</' + 'script>' is split because the whole tag would end the
// outer script.
const HostilePage kHostilePages[] = {
    {"stale_app_of_a_navigated_frame",
     "<iframe id=f srcdoc='<p>1</p>'></iframe><script>"
     "var f = document.getElementById('f'), old = null;"
     "f.onload = function () {"
     "  if (!old) { old = f.contentWindow.app; f.srcdoc = '<p>2</p>'; return; }"
     "  try { old.setMessageCallback('x', function () {}); window.outcome = 'no exception'; }"
     "  catch (e) { window.outcome = 'threw'; }"
     "};</script>",
     "threw"},
    {"stale_app_inside_a_message_callback",
     "<iframe id=f srcdoc='<p>1</p>'></iframe><script>"
     "var f = document.getElementById('f'), old = null;"
     "app.setMessageCallback('binding_test', function () {"
     "  var stale;"
     "  try { old.setMessageCallback('y', function () {}); stale = 'no exception'; } catch (e) { stale = 'threw'; }"
     "  window.outcome = stale + ', then ' + app.removeMessageCallback('binding_test');"
     "});"
     "f.onload = function () {"
     "  if (!old) { old = f.contentWindow.app; f.srcdoc = '<p>2</p>'; return; }"
     "  app.sendMessage('binding_test', ['x']);"
     "};</script>",
     "threw, then true"},
    {"array_holding_itself_twice",
     "<script>var a = []; a[0] = a; a[1] = a;"
     "try { app.sendMessage('x', a); window.outcome = 'sent'; } catch (e) { window.outcome = e.message; }</script>",
     "Invalid method arguments"},
    {"sparse_array_of_greatest_length",
     "<script>var a = []; a.length = 2147483647; a[5] = 'x';"
     "try { app.sendMessage('x', a); window.outcome = 'sent'; } catch (e) { window.outcome = e.message; }</script>",
     "Invalid method arguments"},
    {"array_of_two_million_entries",
     "<script>var a = new Array(2000000).fill(1);"
     "try { app.sendMessage('x', a); window.outcome = 'sent'; } catch (e) { window.outcome = e.message; }</script>",
     "Invalid method arguments"},
    {"one_string_many_times",
     "<script>var s = 'x'.repeat(64 << 20), a = [s, s, s, s, s];"
     "try { app.sendMessage('x', a); window.outcome = 'sent'; } catch (e) { window.outcome = e.message; }</script>",
     "Invalid method arguments"},
    {"nested_a_hundred_thousand_deep",
     "<script>var d = []; for (var i = 0; i < 100000; i++) d = [d];"
     "try { app.sendMessage('x', [d]); window.outcome = 'sent'; } catch (e) { window.outcome = e.message; }</script>",
     "sent"},
    {"frame_removed_during_a_conversion",
     "<iframe id=f srcdoc='<p>1</p>'></iframe><script>"
     "document.getElementById('f').onload = function () {"
     "  var w = frames[0], a = [1];"
     "  Object.defineProperty(a, 0, {get: function () { document.getElementById('f').remove(); return 1; }});"
     "  try { w.app.sendMessage('x', a); window.outcome = 'sent'; } catch (e) { window.outcome = 'threw'; }"
     "};</script>",
     "sent"},
    {"a_hundred_megabytes_to_the_binding_test",
     "<script>app.setMessageCallback('binding_test', function (n, a) { window.outcome = a[0].length; });"
     "app.sendMessage('binding_test', ['x'.repeat(100 << 20)]);</script>",
     "104857600"},
    {"frames_navigated_a_thousand_times",
     "<iframe id=f></iframe><script>"
     "var f = document.getElementById('f'), left = 1000;"
     "f.onload = function () {"
     "  if (--left > 0) f.srcdoc = '<script>window.big = new Array(1 << 19).fill(1.5);</' + 'script>' + left;"
     "  else window.outcome = 'done'; };"
     "f.srcdoc = 'first';</script>",
     "done"},
    {"console_log_of_many_distinct_objects",
     "<script>var many = []; for (var i = 0; i < 200000; i++) many.push({i: i});"
     "console.log(many); window.outcome = 'logged';</script>",
     "logged"},
};

// Uses the entry's name instead of its index, so a single page can be picked with a test filter
// and keeps its name when the table changes.
INSTANTIATE_TEST_SUITE_P(Table, EngineHostilePageTest, ::testing::ValuesIn(kHostilePages),
                         [](const ::testing::TestParamInfo<HostilePage>& info) { return info.param.name; });

}  // namespace
