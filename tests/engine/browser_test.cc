/*
 * Runs a real browser window for engine tests and writes down, as short strings, what its client
 * is told. Open creates the window and the client and waits for the first page; a test then drives
 * the view with Show, WaitFor and Click, and Close takes everything down again. The recording
 * client puts a wrapper around each of several real handlers, which records a call and passes it
 * on, so the client behaves as usual. Events are shared under one lock. Small loopback servers,
 * answering on their own threads, supply network results.
 */
#include "tests/engine/browser_test.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "cef/cef_app.h"
#include "engine/webkit/test_support.h"
#include "platform/window.h"

namespace engine_test {

// Gives the codes that tests expect a readable name; any other code appears as its number, so an
// unexpected error still shows which one it was.
std::string ErrorName(cef_errorcode_t code) {
  switch (code) {
    case ERR_ABORTED: return "aborted";
    case ERR_FAILED: return "failed";
    case ERR_CONNECTION_REFUSED: return "refused";
    case ERR_UNKNOWN_URL_SCHEME: return "unknown-scheme";
    case ERR_NAME_NOT_RESOLVED: return "not-resolved";
    case ERR_TIMED_OUT: return "timed-out";
    case ERR_FILE_NOT_FOUND: return "file-not-found";
    default: return std::to_string(static_cast<int>(code));
  }
}

// ---- RecordingClient

std::string RecordingClient::Tag(const CefRefPtr<CefBrowser>& browser) {
  // A missing browser counts as the main one and gets no prefix. Events with a list of prefixes
  // strips exactly this text, so the two must change together.
  return browser && browser->IsPopup() ? "popup: " : "";
}

// Stands in front of the client's own load handler. Each call is recorded before it is forwarded,
// so events caused by the client's handling come after their cause in the list.
class RecordingClient::Load : public CefLoadHandler {
 public:
  Load(RecordingClient* client, CefRefPtr<CefLoadHandler> real) : client_(client), real_(real) {}
  void OnLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f) override {
    // Without the frame's address: WebKit tells it only at the commit when
    // the page itself started the load.
    client_->Record(Tag(b) + Frame(f) + "load-start");
    real_->OnLoadStart(b, f);
  }
  // The status is part of the text, so a main-frame page served with 404 reads "load-end 404".
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, int status) override {
    client_->Record(Tag(b) + Frame(f) + "load-end " + std::to_string(status));
    real_->OnLoadEnd(b, f, status);
  }
  void OnLoadError(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, cef_errorcode_t code, const CefString& text,
                   const CefString& failed_url) override {
    // While the error is handled the frame names the failed address.
    const std::string frame_url = f->GetURL();
    // The frame's address is added only when it differs from the failed one, so the usual entry
    // stays short and a mismatch makes an exact comparison fail.
    client_->Record(Tag(b) + Frame(f) + "load-error " + ErrorName(code) + " " + failed_url +
                    (frame_url == failed_url ? "" : " (frame at " + frame_url + ")"));
    real_->OnLoadError(b, f, code, text, failed_url);
  }
  // Any status other than a crash is written as "killed".
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> b, cef_termination_status_t status) override {
    client_->Record(Tag(b) + "terminated " + (status == TS_PROCESS_CRASHED ? "crashed" : "killed"));
    real_->OnRenderProcessTerminated(b, status);
  }

 private:
  static std::string Frame(const CefRefPtr<CefFrame>& f) { return f->IsMain() ? "" : "frame "; }
  // A plain pointer: the client holds this handler, and a counted reference back would keep both
  // alive for good.
  RecordingClient* client_;
  CefRefPtr<CefLoadHandler> real_;
};

class RecordingClient::Display : public CefDisplayHandler {
 public:
  Display(RecordingClient* client, CefRefPtr<CefDisplayHandler> real) : client_(client), real_(real) {}
  // The real handler still decides whether the message is suppressed; recording does not change
  // the result.
  bool OnConsoleMessage(CefRefPtr<CefBrowser> b, const CefString& message, const CefString& source,
                        int line) override {
    client_->Record(Tag(b) + "console " + message);
    return real_->OnConsoleMessage(b, message, source, line);
  }

 private:
  RecordingClient* client_;
  CefRefPtr<CefDisplayHandler> real_;
};

class RecordingClient::Request : public CefRequestHandler {
 public:
  Request(RecordingClient* client, CefRefPtr<CefRequestHandler> real) : client_(client), real_(real) {}
  bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, CefRefPtr<CefRequest> r) override {
    client_->Record(Tag(b) + "before-resource-load " + r->GetURL());
    return real_->OnBeforeResourceLoad(b, f, r);
  }
  // Asks the real handler first, because the event says whether the client answers the request
  // itself or leaves it to the network.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                                   CefRefPtr<CefRequest> r) override {
    CefRefPtr<CefResourceHandler> answer = real_->GetResourceHandler(b, f, r);
    client_->Record(Tag(b) + "resource " + r->GetURL() + (answer ? " answered" : " to the network"));
    return answer;
  }
  bool OnQuotaRequest(CefRefPtr<CefBrowser> b, const CefString& origin, int64_t size,
                      CefRefPtr<CefQuotaCallback> callback) override {
    client_->Record(Tag(b) + "quota " + origin + " " + std::to_string(size));
    return real_->OnQuotaRequest(b, origin, size, callback);
  }
  // Here too the real handler runs first: allow is its output, and the event records the decision.
  void OnProtocolExecution(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f, const CefString& url, bool user_gesture,
                           bool& allow) override {
    real_->OnProtocolExecution(b, f, url, user_gesture, allow);
    client_->Record(Tag(b) + "protocol " + url + (allow ? " to the desktop" : " refused"));
  }

 private:
  RecordingClient* client_;
  CefRefPtr<CefRequestHandler> real_;
};

class RecordingClient::Download : public CefDownloadHandler {
 public:
  Download(RecordingClient* client, CefRefPtr<CefDownloadHandler> real) : client_(client), real_(real) {}
  void OnBeforeDownload(CefRefPtr<CefBrowser> b, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    client_->Record(Tag(b) + "before-download " + name);
    real_->OnBeforeDownload(b, item, name, callback);
  }
  // Updates while data arrives count once in a row: how many there are is
  // the engine's business.
  void OnDownloadUpdated(CefRefPtr<CefBrowser> b, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override {
    // Completion is tested first; whatever is neither complete nor in progress counts as
    // cancelled.
    const std::string state = item->IsComplete() ? "complete" : item->IsInProgress() ? "in-progress" : "cancelled";
    bool repeated;
    {
      // Holds the lock only for the table of states. Record takes the same mutex, which is not
      // recursive, so calling it inside this block would deadlock.
      std::lock_guard<std::mutex> lock(client_->lock_);
      // A new id starts with an empty string, so its first in-progress update is recorded. Two
      // in-progress updates followed by a completion thus give two events.
      std::string& last = client_->download_states_[item->GetId()];
      repeated = state == "in-progress" && last == state;
      last = state;
    }
    if (!repeated) client_->Record(Tag(b) + "download " + state);
    // Forwarded even when the event was left out; the client must see each update.
    real_->OnDownloadUpdated(b, item, callback);
  }

 private:
  RecordingClient* client_;
  CefRefPtr<CefDownloadHandler> real_;
};

class RecordingClient::Dialogs : public CefJSDialogHandler {
 public:
  Dialogs(RecordingClient* client, CefRefPtr<CefJSDialogHandler> real) : client_(client), real_(real) {}
  bool OnJSDialog(CefRefPtr<CefBrowser> b, const CefString& origin, cef_jsdialog_type_t type,
                  const CefString& message, const CefString& default_text, CefRefPtr<CefJSDialogCallback> callback,
                  bool& suppress) override {
    // Indexed by the dialog type, so the order must match the enum: alert 0, confirm 1, prompt 2.
    static const char* const kTypes[] = {"alert", "confirm", "prompt"};
    client_->Record(Tag(b) + "dialog " + kTypes[type] + " " + message);
    // Without a preset answer the client shows or handles the dialog as usual.
    if (!client_->dialog_answer) return real_->OnJSDialog(b, origin, type, message, default_text, callback, suppress);
    // Answers at once and with empty text, so an accepted prompt gives the page an empty string.
    // Returning true tells the engine that the dialog is taken care of.
    callback->Continue(*client_->dialog_answer, "");
    return true;
  }

 private:
  RecordingClient* client_;
  CefRefPtr<CefJSDialogHandler> real_;
};

// The base class is built first, so its handlers exist when the wrappers ask for them. The
// qualified calls skip virtual dispatch and fetch the base's own handlers rather than a wrapper.
// The request to end the main loop is only recorded, so closing the main window does not stop the
// test program.
RecordingClient::RecordingClient(BrowserMessageDelegateSet delegates)
    : ClientBrowserHandler(std::move(delegates), [this] { Record("end-main-loop"); }),
      load_(new Load(this, ClientBrowserHandler::GetLoadHandler())),
      display_(new Display(this, ClientBrowserHandler::GetDisplayHandler())),
      request_(new Request(this, ClientBrowserHandler::GetRequestHandler())),
      download_(new Download(this, ClientBrowserHandler::GetDownloadHandler())),
      dialogs_(new Dialogs(this, ClientBrowserHandler::GetJSDialogHandler())) {}

// Returns a copy, so a caller can walk through it while further events are being recorded.
EventList RecordingClient::Events() {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

// Picks events by their beginning and ignores the popup mark: "load-end" finds both "load-end 200"
// and "popup: load-end 200", each returned whole. The mark for inner frames is not stripped, so
// "frame load-end 200" is not found.
EventList RecordingClient::Events(std::initializer_list<std::string_view> prefixes) {
  EventList chosen;
  for (const std::string& event : Events()) {
    std::string_view what = event;
    if (what.rfind("popup: ", 0) == 0) what.remove_prefix(7);
    for (std::string_view prefix : prefixes) {
      if (what.rfind(prefix, 0) == 0) {
        chosen.push_back(event);
        // An event that fits several prefixes is returned once.
        break;
      }
    }
  }
  return chosen;
}

void RecordingClient::ClearEvents() {
  std::lock_guard<std::mutex> lock(lock_);
  events_.clear();
}

// Takes the lock itself, so it must not be called while the caller holds it.
void RecordingClient::Record(const std::string& event) {
  std::lock_guard<std::mutex> lock(lock_);
  events_.push_back(event);
}

// Compares whole events, including any popup or frame mark, unlike the search by prefix.
int RecordingClient::Count(const std::string& event) {
  int n = 0;
  for (const std::string& e : Events()) n += e == event;
  return n;
}

// An event recorded before the call also satisfies it, so a test waiting for a repeat has to clear
// the list first.
bool RecordingClient::WaitForEvent(const std::string& event, int timeout_ms) {
  return WaitUntil([&] { return Count(event) > 0; }, timeout_ms);
}

// The base class dispatches first; only a message that nobody claimed leaves an event, and that
// event follows whatever the dispatch caused.
bool RecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message) {
  const bool handled = ClientBrowserHandler::OnProcessMessageReceived(browser, source, message);
  if (!handled) Record(Tag(browser) + "unhandled-message " + message->GetName());
  return handled;
}

// Recorded after the decision so that a refusal is part of the event. The popup mark here concerns
// the opener, not the window about to be created.
bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& target_url, const CefString& target_frame_name,
                                    bool user_gesture) {
  const bool refused = ClientBrowserHandler::OnBeforePopup(browser, frame, target_url, target_frame_name, user_gesture);
  Record(Tag(browser) + "before-popup " + target_url + (refused ? " refused" : ""));
  return refused;
}

namespace {

// WebKit's side of what the client is not told: a main-frame load's commit,
// the close requests of the view and the beforeunload question, which the
// engine asks itself.
void OnViewLoadChanged(WebKitWebView* view, WebKitLoadEvent event, RecordingClient* client) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // The signal delivers only the view, so whether it is a popup is read from the mark that
  // OnAfterCreated put on it.
  const bool popup = g_object_get_data(G_OBJECT(view), "qv-test-popup") != nullptr;
  client->Record(std::string(popup ? "popup: " : "") + "commit " + (uri ? uri : ""));
}

// The engine's close request: the page's window.close(), or its consent to
// a close the client asked for.
void OnViewClose(WebKitWebView* view, RecordingClient* client) {
  const bool popup = g_object_get_data(G_OBJECT(view), "qv-test-popup") != nullptr;
  client->Record(std::string(popup ? "popup: " : "") + "close");
}

}  // namespace

// Returns FALSE for other kinds of dialog, which leaves them to the remaining handlers, and TRUE
// for the beforeunload question. That one is answered at once when the test has set an answer.
gboolean RecordingClient::OnViewScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                             RecordingClient* client) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  const bool popup = g_object_get_data(G_OBJECT(view), "qv-test-popup") != nullptr;
  client->Record(std::string(popup ? "popup: " : "") + "beforeunload");
  if (client->leave_on_beforeunload) {
    webkit_script_dialog_confirm_set_confirmed(dialog, *client->leave_on_beforeunload);
  } else if (!client->open_beforeunload_) {
    // The extra reference keeps the question open after this handler has returned, until
    // AnswerBeforeUnload settles it.
    client->open_beforeunload_ = webkit_script_dialog_ref(dialog);
  }
  return TRUE;
}

// Does nothing when no question is open, so a second call is harmless.
void RecordingClient::AnswerBeforeUnload(bool leave) {
  if (!open_beforeunload_) return;
  // Clears the member before the dialog is closed, so a question raised as a consequence finds the
  // place free. The answer has to be set before the close, and the reference is dropped last.
  WebKitScriptDialog* dialog = std::exchange(open_beforeunload_, nullptr);
  webkit_script_dialog_confirm_set_confirmed(dialog, leave);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

// Gives back the reference of a question that was never answered.
RecordingClient::~RecordingClient() {
  if (open_beforeunload_) webkit_script_dialog_unref(open_beforeunload_);
}

// Hooks the view's own signals for what the client is not told, before the base class handles the
// new browser. The popup mark has to be set before a signal arrives, or the event would be filed
// under the main window.
void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  Record(Tag(browser) + "created");
  if (WebKitWebView* view = quorvel::webkit::ViewOf(browser)) {
    // After the client's own handlers: the dialog is the engine's only when
    // the client left it alone.
    if (browser->IsPopup()) g_object_set_data(G_OBJECT(view), "qv-test-popup", GINT_TO_POINTER(1));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnViewLoadChanged), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnViewScriptDialog), this);
    g_signal_connect(view, "close", G_CALLBACK(OnViewClose), this);
  }
  ClientBrowserHandler::OnAfterCreated(browser);
}

bool RecordingClient::DoClose(CefRefPtr<CefBrowser> browser) {
  Record(Tag(browser) + "do-close");
  return ClientBrowserHandler::DoClose(browser);
}

// The signals carry a plain pointer to this client, so they are cut here; a later one could
// otherwise reach a client that no longer exists.
void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  Record(Tag(browser) + "before-close");
  if (WebKitWebView* view = quorvel::webkit::ViewOf(browser)) g_signal_handlers_disconnect_by_data(view, this);
  ClientBrowserHandler::OnBeforeClose(browser);
}

// ---- Loopback servers

namespace {

// The port is left at zero, so the system picks a free one and getsockname reads it back. Tests
// running side by side thus do not compete for a fixed port. The caller owns the descriptor.
int BindLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

// Listens before the thread starts, so a client may connect as soon as the constructor returns; it
// waits in the queue until it is accepted. The routes do not change afterwards, which lets the
// answering threads read them without the lock.
LoopbackServer::LoopbackServer(std::map<std::string, Response> routes) : routes_(std::move(routes)) {
  fd_ = BindLoopback(&port_);
  listen(fd_, 16);
  thread_ = std::thread([this] { Serve(); });
}

// The order matters. Shutting down the listening socket ends the accept loop, and joining its
// thread guarantees that no further connection is added. The open connections are then shut down
// to release threads blocked on them, and those are joined. The listening descriptor is closed
// last, so its number cannot be reused while a thread might still use it.
LoopbackServer::~LoopbackServer() {
  shutdown(fd_, SHUT_RDWR);
  thread_.join();
  {
    // Released before the joins below: each answering thread needs this lock to finish, so holding
    // it longer would deadlock.
    std::lock_guard<std::mutex> lock(lock_);
    for (int client : open_) shutdown(client, SHUT_RDWR);  // stalled ones too
  }
  for (std::thread& t : answering_) t.join();
  close(fd_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::Serve() {
  for (;;) {
    int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Any failure ends the loop; the destructor causes one on purpose.
    if (client < 0) return;
    // Held until the thread is stored, so even a quick answer cannot erase its descriptor before
    // it was inserted.
    std::lock_guard<std::mutex> lock(lock_);
    open_.insert(client);
    answering_.emplace_back([this, client] { Answer(client); });
  }
}

// Serves one request on a connection, on a thread of its own. It reads to the blank line after the
// headers, looks up the path and sends the answer, then closes in an orderly way, after a stall or
// with a reset.
void LoopbackServer::Answer(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  bool stall = false, reset = false;
  if (request.rfind("GET ", 0) == 0) {  // not a connection closed unused
    // "GET /a?x=1 HTTP/1.1" first gives "/a?x=1" and then "/a", so the query plays no part in
    // finding the route. Without a question mark the path stays whole.
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    path = path.substr(0, path.find('?'));
    auto it = routes_.find(path);
    std::string answer;
    if (it == routes_.end()) {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      const Response& r = it->second;
      stall = r.stall;
      reset = r.reset;
      // Announces twice the body for a stalled or reset answer, so a client with 10 of 20 bytes
      // keeps waiting for the rest. An empty body announces 0 either way, so such a route needs
      // some text to look unfinished.
      const size_t length = r.body.size() * (stall || reset ? 2 : 1);
      // The extra headers are inserted as they are, so each must bring its own line end.
      answer = "HTTP/1.1 " + std::to_string(r.status) + " Whatever\r\nContent-Type: " + r.content_type + "\r\n" +
               r.extra_headers + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" +
               r.body;
    }
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the client into an error return instead of a signal that would end the test program.
    for (size_t sent = 0; sent < answer.size();) {
      ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  // Until the client closes (or the server ends).
  while (stall && read(client, buffer, sizeof buffer) > 0) {
  }
  if (reset) {
    // Closed with a reset rather than an orderly end.
    linger abort{1, 0};
    // Lingering for zero seconds makes the close below discard unsent data and reset the
    // connection.
    setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  // Erasing and closing happen under one lock, so the destructor cannot shut down a descriptor
  // number that was closed and handed out again.
  std::lock_guard<std::mutex> lock(lock_);
  open_.erase(client);
  close(client);
}

// Without listen the port stays reserved but connections to it are refused, which gives a
// dependable address for that error.
LoopbackPort::LoopbackPort(bool listening) {
  fd_ = BindLoopback(&port_);
  if (listening) listen(fd_, 16);
}

LoopbackPort::~LoopbackPort() { close(fd_); }

// Looks without waiting: a pending connection makes the listening socket readable. Nothing is
// accepted, so the client gets no answer and the result stays true on the next call.
bool LoopbackPort::Asked() const {
  pollfd waiting{fd_, POLLIN, 0};
  return poll(&waiting, 1, 0) > 0;
}

std::string LoopbackPort::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Finds the web processes that are direct children of this one by reading /proc, so those of
// another test program running at the same time are left out.
std::set<int> WebProcesses() {
  std::set<int> pids;
  DIR* proc = opendir("/proc");
  // When /proc cannot be opened the loop ends at once and the set stays empty.
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    // Entries that are not numbers give 0 and are skipped.
    int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...
    size_t close = line.rfind(')');
    // The kernel cuts process names to 15 characters, hence the missing end. A process that
    // vanished meanwhile leaves the line empty, so no bracket is found and it is skipped.
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    // Starts after the last bracket, since the name itself may contain blanks or brackets. "42
    // (WebKitWebProces) S 17" leaves "S 17", so the parent is 17.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid()) pids.insert(pid);
  }
  if (proc) closedir(proc);
  return pids;
}

// ---- BrowserTest

namespace {

// What the open test's window records.
std::vector<WPARAM>* g_commands = nullptr;
// The window procedure is a plain function and cannot see the fixture; these pointers connect it
// with the lists of the open test and are null between tests.
std::vector<UINT>* g_messages = nullptr;

// Keeps the low word of a command, which is its id, and each message from WM_USER upwards.
// Recording consumes nothing; the default handling follows in every case.
LRESULT RecordingWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && g_commands) g_commands->push_back(LOWORD(wparam));
  if (message >= WM_USER && g_messages) g_messages->push_back(message);
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

// Sets up in the order the parts need each other: switches, lists, window, client, browser. Its
// assertions only leave this function, so a caller must check for a fatal failure before using
// view or client.
void BrowserTest::Open(Options options) {
  std::vector<const char*> argv = {"quorvel-engine-tests"};
  for (const std::string& s : options.switches) argv.push_back(s.c_str());
  CefCommandLine::InitGlobalFromArgv(static_cast<int>(argv.size()), argv.data());
  // Empties the lists before the window procedure can write to them, so nothing from an earlier
  // Open remains.
  commands.clear();
  messages.clear();
  g_commands = &commands;
  g_messages = &messages;
  const RECT rect{0, 0, options.width, options.height};
  hwnd = platform::CreateTopLevelWindow({options.window_class, RecordingWindowProc, {}}, options.title, rect);
  ASSERT_NE(hwnd, nullptr);
  platform::ShowWindow(hwnd, SW_SHOW);
  client = options.client ? options.client : CefRefPtr<RecordingClient>(new RecordingClient());
  // Has to come before the browser is created, since the client may need its main window as soon
  // as the first callbacks arrive.
  client->SetMainHwnd(hwnd);
  CefWindowInfo info;
  info.SetAsChild(hwnd, rect);
  const std::string url = options.url.empty() ? client->GetStartupUrl() : options.url;
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, {}));
  // Creation only starts above; the client has its browser some time later, and only then can the
  // view be looked up.
  ASSERT_TRUE(WaitUntil([&] { return client->GetBrowser() != nullptr; }));
  view = quorvel::webkit::ViewOf(client->GetBrowser());
  ASSERT_NE(view, nullptr);
  // Waits for the first main-frame load to end, so the startup page cannot finish later and
  // disturb the page a test shows.
  ASSERT_TRUE(WaitUntil([&] { return !client->Events({"load-end"}).empty(); }))
      << testing::PrintToString(client->Events());
  // Tests begin with an empty list and see only what they caused themselves.
  client->ClearEvents();
}

// Closes the popups first, then the main window, and waits until the client counts no browser any
// more. Only then are the pointers to the lists and the references dropped, because closing still
// produces messages and events.
void BrowserTest::Close() {
  if (client) {
    for (const CefRefPtr<CefBrowser>& popup : client->PopupBrowsers()) popup->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(WaitUntil([&] { return client->PopupBrowsers().empty(); }, 5000)) << "a popup did not close";
  }
  // The test may have destroyed the window itself, so it is checked first.
  if (hwnd && platform::IsWindow(hwnd)) platform::DestroyWindow(hwnd);
  if (client) {
    EXPECT_TRUE(WaitUntil([&] { return client->BrowserCount() == 0; }, 5000)) << "a browser did not close";
  }
  // Clears the pointers only when they belong to this fixture, so another one's recording is left
  // alone.
  if (g_commands == &commands) {
    g_commands = nullptr;
    g_messages = nullptr;
  }
  hwnd = nullptr;
  view = nullptr;
  client = nullptr;
  const char* argv[] = {"quorvel-engine-tests"};
  // Replaces the command line with a bare one, so switches from this test do not affect the next.
  CefCommandLine::InitGlobalFromArgv(1, argv);
}

// Shows markup under a given address without fetching that address; it serves as the page's
// location. The charset is stated because the markup may hold any UTF-8 text.
void BrowserTest::Show(const std::string& html, const std::string& url, int timeout_ms) {
  // The last script runs after the inline scripts in html, so a true window.ready means that they
  // are done. Inner frames may still be loading; a test that needs them waits for them itself.
  const std::string doc = "<meta charset='utf-8'>" + html + "<script>window.ready = true;</script>";
  webkit_web_view_load_alternate_html(view, doc.c_str(), url.c_str(), url.c_str());
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(view, "window.ready === true") == "true"; }, timeout_ms));
}

// Returns the last value seen, whether or not it matched, so the caller compares again and a
// failure shows what the page really had.
std::string BrowserTest::WaitFor(const std::string& expression, const std::string& expected, int timeout_ms) {
  std::string last;
  WaitUntil([&] { return (last = Evaluate(view, expression)) == expected; }, timeout_ms);
  return last;
}

// A view without an address gives null, which must not be turned into a string directly.
std::string BrowserTest::Uri() {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// Counts the commands with this id that the window has received since Open.
int BrowserTest::Commands(int id) {
  int n = 0;
  for (WPARAM c : commands) n += c == static_cast<WPARAM>(id);
  return n;
}

// Sends a press and a release of the left button to the middle of the view through GTK, so the
// page sees them as input by the user and not as a script's click.
void BrowserTest::Click() {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  ASSERT_NE(window, nullptr);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // The event owns a reference to its window and drops it in gdk_event_free; without the extra
    // reference here that would take away one belonging to the widget.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = gtk_widget_get_allocated_width(widget) / 2;
    event->button.y = gtk_widget_get_allocated_height(widget) / 2;
    event->button.button = 1;
    // An event made by hand has no device, so the seat's pointer is set before it is dispatched.
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace engine_test
