// The engine test kit: the real engine in a real window, a client that
// records what the engine tells it, and helpers to drive pages.
//
// RecordingClient is the client's own ClientBrowserHandler; each callback of
// its load, life-span, display, request, download and dialog handlers is
// appended to one list of events (a line with its arguments) before the
// client's own handler acts, so that a test asserts the order:
//
//   EXPECT_EQ(client->Events({"load-", "commit"}),
//             (EventList{"load-start", "commit " + url, "load-end 200"}));
//
// A popup's events begin with "popup: ". What WebKit does not tell the
// client is recorded from the view, after the client has acted on it: a
// main-frame load's commit ("commit URL"), a request to close the view
// ("close") and the beforeunload question ("beforeunload").
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "browser/client_browser_handler.h"
#include "tests/engine/engine_test_support.h"

namespace engine_test {

using EventList = std::vector<std::string>;

// The short name a recorded load error gives a code ("refused", "aborted",
// ...); the number for codes without one.
std::string ErrorName(cef_errorcode_t code);

// Records the client's callbacks; see the top of this file.
class RecordingClient : public ClientBrowserHandler {
 public:
  explicit RecordingClient(BrowserMessageDelegateSet delegates = {});

  // Everything recorded so far, in order; or only the events that begin
  // with one of the prefixes (after a popup's "popup: ").
  EventList Events();
  EventList Events(std::initializer_list<std::string_view> prefixes);
  void ClearEvents();
  // A line of the test's own among the events.
  void Record(const std::string& event);
  // Waits until `event` is among the events (a popup's with its "popup: ").
  bool WaitForEvent(const std::string& event, int timeout_ms = 20000);
  int Count(const std::string& event);
  ~RecordingClient() override;

  // How WebKit's own beforeunload question is answered: true leaves the
  // page. Unset, the question stays open until AnswerBeforeUnload, as a
  // user would leave it.
  std::optional<bool> leave_on_beforeunload = true;
  void AnswerBeforeUnload(bool leave);
  // The answer to alert, confirm and prompt instead of the client's message
  // boxes; unset, the client's own boxes are shown.
  std::optional<bool> dialog_answer;

  // CefClient: the client's handlers behind recording ones.
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return load_; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return display_; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return request_; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return download_; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return dialogs_; }
  // Messages that no part of the client took: "unhandled-message NAME".
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, bool user_gesture) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // "popup: " for a popup's events, nothing for the main browser's.
  static std::string Tag(const CefRefPtr<CefBrowser>& browser);

 private:
  class Load;
  class Display;
  class Request;
  class Download;
  class Dialogs;
  static gboolean OnViewScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, RecordingClient* client);

  std::mutex lock_;  // request callbacks may come on other threads
  std::vector<std::string> events_;
  std::map<uint32_t, std::string> download_states_;  // the last update's, per download
  WebKitScriptDialog* open_beforeunload_ = nullptr;    // a question left open
  CefRefPtr<CefLoadHandler> load_;
  CefRefPtr<CefDisplayHandler> display_;
  CefRefPtr<CefRequestHandler> request_;
  CefRefPtr<CefDownloadHandler> download_;
  CefRefPtr<CefJSDialogHandler> dialogs_;
};

// Answers GET requests on loopback, each connection on a thread of its own:
// each path a fixed response; any other path 404.
class LoopbackServer {
 public:
  struct Response {
    std::string content_type, extra_headers, body;
    int status = 200;
    // Announces twice the body's length and sends only the body: the
    // connection stays open until the client gives up on it.
    bool stall = false;
    // Announces twice the body's length, sends the body and resets the
    // connection: the rest never comes.
    bool reset = false;
  };
  explicit LoopbackServer(std::map<std::string, Response> routes);
  ~LoopbackServer();
  std::string Url(const std::string& path) const;

 private:
  void Serve();
  void Answer(int client);
  const std::map<std::string, Response> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;  // guards the two below
  std::set<int> open_;
  std::vector<std::thread> answering_;
};

// A loopback port that refuses connections (bound, never listening), or
// with listening one that takes them and never answers.
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening = false);
  ~LoopbackPort();
  std::string Url(const std::string& path) const;
  // A listening port: whether a connection is waiting to be taken.
  bool Asked() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// WebKit's web processes started by this program, by process id.
std::set<int> WebProcesses();

// What BrowserTest::Open opens.
struct BrowserOptions {
  // The client's command line after the program's name.
  std::vector<std::string> switches = {"--url=about:blank"};
  // Web processes find the client's main window by class and title.
  std::string window_class = "QVTEST";
  std::string title = "engine test";
  int width = 800, height = 600;
  // What the browser opens first; empty: the client's start address.
  std::string url = "about:blank";
  CefRefPtr<RecordingClient> client = nullptr;  // null: one without message delegates
};

// A main window of its own with the main browser in it, as the client's
// main window holds it. The window records the commands and the messages
// from WM_USER up that reach it.
class BrowserTest : public ::testing::Test {
 protected:
  using Options = BrowserOptions;

  static void SetUpTestSuite() { StartEngineOnce(); }
  void TearDown() override { Close(); }

  // Opens the window and its browser and waits for the first page to have
  // loaded (its load-end); the events start empty then. Call it inside
  // ASSERT_NO_FATAL_FAILURE.
  void Open(Options options = {});
  // Closes popups and window without asking their pages, and waits until
  // every browser has closed. Open may follow.
  void Close();

  // Shows html (behind a UTF-8 meta tag) as the page at url and waits until
  // its scripts have run (timeout_ms bounds that wait).
  void Show(const std::string& html, const std::string& url = "http://127.0.0.1:9/page", int timeout_ms = 20000);
  // Evaluates expression until it gives expected; returns the last result.
  std::string WaitFor(const std::string& expression, const std::string& expected, int timeout_ms = 10000);
  // The view's address.
  std::string Uri();
  // How many WM_COMMAND of this id the window got.
  int Commands(int id);
  // A click in the middle of the view, as the user's: pages may ask before
  // they are left only once the user has done something in them.
  void Click();

  HWND hwnd = nullptr;
  CefRefPtr<RecordingClient> client;
  WebKitWebView* view = nullptr;
  std::vector<WPARAM> commands;
  std::vector<UINT> messages;
};

}  // namespace engine_test
