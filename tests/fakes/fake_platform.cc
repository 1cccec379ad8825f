/*
 * Runs the window, dialog and shell calls against in-memory records instead of a desktop. The free
 * functions in namespace platform add or look up entries in one shared Platform object, where a
 * test reads them back or answers them. A window handle is the address of its FakeWindow, and
 * destroying a window just flags the entry, so the handle can still be looked up until Reset frees
 * it. Posted messages wait in a queue until DeliverPosted or RunMessageLoop hands them to the
 * window procedures. The mutex guards queueing and recording, and is released before window
 * procedures or box answers run.
 */
#include "tests/fakes/fake_platform.h"

#include <fstream>
#include <iterator>

#include "platform/embedding.h"
#include "platform/end_requests.h"
#include "platform/graphics.h"
#include "platform/message_box.h"
#include "platform/printing.h"
#include "platform/shell.h"
#include "platform/toolkit.h"
#include "platform/url.h"

#include <utility>

namespace fake {

Platform& Platform::Get() {
  static Platform p;
  return p;
}

// Also run by the destructor. Window handles taken before this call no longer match an entry, and
// callbacks still waiting are dropped without being called.
void Platform::Reset() {
  std::lock_guard<std::mutex> lock(mu);
  posted.clear();
  boxes.clear();
  box_answer = nullptr;
  page_boxes.clear();
  work_area = {0, 0, 1920, 1040};
  for (FakeWindow* w : windows) delete w;
  windows.clear();
  positioned.clear();
  // Any negative value means that no quit was asked for; RunMessageLoop tests for that.
  quit_code = -1;
  fail_window_creation = false;
  fail_dialog_creation = false;
  file_dialogs.clear();
  end_request_handler = nullptr;
  ended_by_signal.clear();
  gl_current = false;
  delayed_tasks.clear();
  launched.clear();
  fail_launch = false;
  debian_installs.clear();
}

void Platform::AnswerFileDialog(std::vector<std::string> paths) {
  if (file_dialogs.empty()) return;
  // The callback is taken out and the entry erased before it runs, so it may open another file
  // dialog, which then joins the end of a consistent list.
  platform::FileDialogDone done = std::move(file_dialogs.front().second);
  file_dialogs.erase(file_dialogs.begin());
  if (done) done(std::move(paths));
}

// The pointers lead into page_boxes itself, so they hold only until another box is shown, which
// can move the elements, or until Reset.
std::vector<ShownPageBox*> Platform::OpenPageBoxes() {
  std::vector<ShownPageBox*> open;
  for (ShownPageBox& b : page_boxes)
    if (b.open) open.push_back(&b);
  return open;
}

void Platform::AnswerPageBox(int id, int button, bool checked) {
  for (ShownPageBox& b : page_boxes) {
    if (b.id != id || !b.open) continue;
    // Closed before the callback runs, so a second answer or an EndPageBox for the same id finds
    // no open box and does nothing.
    b.open = false;
    // As the real one: a box with OK alone answers OK.
    if ((b.box.flags & 0xF) != MB_OKCANCEL) button = IDOK;
    // The callback may show another box and so reallocate page_boxes, leaving b dangling. That is
    // why it runs from a local copy, and why the loop is left right after it.
    platform::PageBoxDone done = std::move(b.done);
    // A tick counts only where the box had a check label to tick.
    if (done) done({button, checked && !b.box.check_label.empty()});
    return;
  }
}

// Compares addresses without dereferencing the handle, so null or a stale value simply gives null.
// Destroyed windows are still found; callers that care must test the destroyed flag.
FakeWindow* Platform::Window(HWND hwnd) {
  for (FakeWindow* w : windows)
    if (reinterpret_cast<HWND>(w) == hwnd) return w;
  return nullptr;
}

// Swapping empties the queue in one step under the lock, so a message posted meanwhile lands
// either in this batch or in the next.
std::vector<PostedMessage> Platform::TakePosted() {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<PostedMessage> out;
  out.swap(posted);
  return out;
}

void Platform::DeliverPosted() {
  // The lock is already released here, so a window procedure may post again; such messages wait
  // for the next call. The window is looked up afresh for each message because an earlier one may
  // have destroyed it.
  for (const PostedMessage& m : TakePosted()) {
    FakeWindow* w = Window(m.hwnd);
    if (w && !w->destroyed && w->proc) w->proc(m.hwnd, m.message, m.wparam, m.lparam);
  }
}

}  // namespace fake

namespace platform {

using fake::FakeWindow;
using fake::Platform;

static HWND NewWindow(FakeWindow* w) {
  Platform::Get().windows.push_back(w);
  return reinterpret_cast<HWND>(w);
}

RECT GetWorkArea() { return Platform::Get().work_area; }

HWND CreateTopLevelWindow(const WindowClass& cls, const std::string& title, const RECT& rect) {
  if (Platform::Get().fail_window_creation) return nullptr;
  auto* w = new FakeWindow;
  w->class_name = cls.class_name;
  w->title = title;
  w->proc = cls.proc;
  w->rect = rect;
  // The window is listed before WM_CREATE is sent, so that the procedure can already use its own
  // handle in other calls.
  HWND hwnd = NewWindow(w);
  // As in Win32, -1 from WM_CREATE refuses the window. The entry stays listed as destroyed, and
  // Reset frees it.
  if (w->proc && w->proc(hwnd, WM_CREATE, 0, 0) == -1) {
    w->destroyed = true;
    return nullptr;
  }
  return hwnd;
}

HWND CreateMessageWindow(const WindowClass& cls) {
  auto* w = new FakeWindow;
  w->class_name = cls.class_name;
  w->proc = cls.proc;
  return NewWindow(w);
}

HWND CreateHiddenTextField(HWND parent, const RECT& rect) {
  auto* w = new FakeWindow;
  w->class_name = "EDIT";
  w->parent = parent;
  w->rect = rect;
  return NewWindow(w);
}

bool DestroyWindow(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (!w || w->destroyed) return false;
  // Flagged before the procedure hears WM_DESTROY, so a nested DestroyWindow returns false instead
  // of sending the message twice.
  w->destroyed = true;
  w->visible = false;
  if (w->proc) w->proc(hwnd, WM_DESTROY, 0, 0);
  // The client pointer is cleared before the call, so the client hears of the end once.
  if (platform::GlWidgetClient* client = std::exchange(w->gl_client, nullptr)) client->OnGlWidgetDestroyed();
  return true;
}

bool IsWindow(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w && !w->destroyed;
}

// Returns the earlier visibility, not success, as Win32 does. The zoomed flag survives hiding and
// minimizing: maximize, minimize, and IsZoomed still says true until SW_RESTORE.
bool ShowWindow(HWND hwnd, int cmd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (!w) return false;
  bool was = w->visible;
  w->visible = cmd != SW_HIDE && cmd != SW_MINIMIZE;
  w->iconic = cmd == SW_MINIMIZE;
  if (cmd == SW_SHOWMAXIMIZED) w->zoomed = true;
  if (cmd == SW_RESTORE) w->zoomed = false;
  return was;
}

void UpdateWindow(HWND) {}
bool IsWindowVisible(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w && w->visible && !w->destroyed;
}
bool IsIconic(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w && w->iconic;
}
bool IsZoomed(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w && w->zoomed;
}
std::string GetWindowText(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w ? w->title : std::string();
}
std::string GetClassName(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w ? w->class_name : std::string();
}

RECT GetClientRect(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (!w) return {};
  return {0, 0, w->rect.width(), w->rect.height()};
}
RECT GetWindowRect(HWND hwnd) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  return w ? w->rect : RECT{};
}
// Client and window areas share one origin here, as the fake has no frame or title bar. A window
// at (100, 50) maps the client point (5, 5) to (105, 55), and an unknown handle leaves the point
// unchanged.
POINT ClientToScreen(HWND hwnd, POINT p) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (w) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

// The call is recorded even for an unknown handle. Width and height turn into edges: x 10 with
// width 200 gives right 210.
bool SetWindowPos(HWND hwnd, int x, int y, int width, int height) {
  Platform::Get().positioned.push_back({hwnd, RECT{x, y, x + width, y + height}});
  if (FakeWindow* w = Platform::Get().Window(hwnd)) w->rect = {x, y, x + width, y + height};
  return true;
}

// Keeps the size and shifts the edges. Unlike SetWindowPos, it adds nothing to the positioned
// list.
bool MoveWindowTopmost(HWND hwnd, int x, int y) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (!w) return false;
  w->rect = {x, y, x + w->rect.width(), y + w->rect.height()};
  return true;
}

// Accepts any handle; a message for a missing or destroyed window is dropped on delivery, not
// here.
bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Platform& p = Platform::Get();
  std::lock_guard<std::mutex> lock(p.mu);
  p.posted.push_back({hwnd, message, wparam, lparam});
  return true;
}

// Calls the procedure at once on the caller's thread, ahead of anything still queued.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  FakeWindow* w = Platform::Get().Window(hwnd);
  if (!w || w->destroyed || !w->proc) return 0;
  return w->proc(hwnd, message, wparam, lparam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

// An empty queue ends the loop with 0 instead of blocking, so a test cannot hang here. After
// PostQuitMessage the batch being delivered is still finished, and messages posted during it stay
// queued.
int RunMessageLoop() {
  Platform& p = Platform::Get();
  while (p.quit_code < 0) {
    if (p.posted.empty()) break;
    p.DeliverPosted();
  }
  return p.quit_code < 0 ? 0 : p.quit_code;
}

void PostQuitMessage(int exit_code) { Platform::Get().quit_code = exit_code; }

int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  Platform& p = Platform::Get();
  fake::ShownBox box{owner, text, caption, flags};
  std::function<int(const fake::ShownBox&)> answer;
  {
    // The answer function is copied under the lock but called after it is released, because it may
    // itself post a message or show a box, which would lock the same non-recursive mutex again.
    std::lock_guard<std::mutex> lock(p.mu);
    p.boxes.push_back(box);
    answer = p.box_answer;
  }
  return answer ? answer(box) : IDOK;
}

int ShowPageBox(const PageBox& box, PageBoxDone done) {
  Platform& p = Platform::Get();
  // Entries stay in the list after closing, so the size plus one gives unused ids: 1 for the first
  // box, 2 for the second, until Reset starts over.
  const int id = static_cast<int>(p.page_boxes.size()) + 1;
  p.page_boxes.push_back({id, box, std::move(done)});
  return id;
}

// Closes the box from the program's side: the callback gets a default result, and the ended flag
// sets this apart from a user's answer.
void EndPageBox(int id) {
  for (fake::ShownPageBox& b : Platform::Get().page_boxes) {
    if (b.id != id || !b.open) continue;
    b.open = false;
    b.ended = true;
    PageBoxDone done = std::move(b.done);
    if (done) done({});
    return;
  }
}

HWND CreateDialogFromTemplate(const DialogTemplate& tmpl, HWND owner, DialogCommandHandler on_command) {
  if (Platform::Get().fail_dialog_creation) return nullptr;
  auto* w = new FakeWindow;
  w->dialog_template = tmpl;
  w->is_dialog = true;
  w->title = tmpl.caption;
  w->parent = owner;
  // Dialog units read as pixels: placement arithmetic stays checkable.
  w->rect = {tmpl.x, tmpl.y, tmpl.x + tmpl.width, tmpl.y + tmpl.height};
  w->on_command = std::move(on_command);
  // Each progress bar gets a slot at 0. GetDlgItem finds only controls that have a slot here, so
  // for other kinds it returns null.
  for (const DialogControl& c : tmpl.controls)
    if (c.kind == DialogControl::kProgressBar) w->progress[c.id] = 0;
  return NewWindow(w);
}

// Control handles are the dialog's handle tagged with the id in the window list.
HWND GetDlgItem(HWND dialog, int control_id) {
  FakeWindow* d = Platform::Get().Window(dialog);
  if (!d || !d->progress.count(control_id)) return nullptr;
  // Each call makes a new entry, so two handles for one control differ. They still reach the same
  // position, since that is kept in the dialog under the control id.
  auto* w = new FakeWindow;
  w->class_name = "control:" + std::to_string(control_id);
  w->parent = dialog;
  return NewWindow(w);
}

static int* ProgressSlot(HWND progress) {
  FakeWindow* c = Platform::Get().Window(progress);
  if (!c || !c->parent) return nullptr;
  FakeWindow* d = Platform::Get().Window(c->parent);
  if (!d) return nullptr;
  // Skips the eight characters of "control:" to recover the id, so "control:1001" gives 1001. The
  // handle must therefore come from GetDlgItem.
  int id = std::stoi(c->class_name.substr(8));
  return &d->progress[id];
}

void ProgressSetRange(HWND, int, int) {}
void ProgressSetPos(HWND progress, int pos) {
  if (int* slot = ProgressSlot(progress)) *slot = pos;
}
void SetDlgItemText(HWND dialog, int control_id, const std::string& text) {
  if (FakeWindow* d = Platform::Get().Window(dialog)) d->texts[control_id] = text;
}
int ProgressGetPos(HWND progress) {
  int* slot = ProgressSlot(progress);
  return slot ? *slot : 0;
}

// The interval is ignored and nothing fires by itself; the callback waits in the window's map for
// a test to call. Setting the same id again replaces it.
void SetTimer(HWND hwnd, int timer_id, unsigned, std::function<void()> callback) {
  if (FakeWindow* w = Platform::Get().Window(hwnd)) w->timers[timer_id] = std::move(callback);
}
void KillTimer(HWND hwnd, int timer_id) {
  if (FakeWindow* w = Platform::Get().Window(hwnd)) w->timers.erase(timer_id);
}

}  // namespace platform

namespace platform {
bool AllowCrossProcessMessage(HWND hwnd, UINT message) {
  fake::FakeWindow* w = fake::Platform::Get().Window(hwnd);
  if (!w || w->destroyed) return false;
  w->cross_process_messages.insert(message);
  return true;
}

// As the real backend: the first top-level window with the title decides.
bool PostFromOtherProcess(const std::string& title, UINT message, WPARAM wparam, LPARAM lparam) {
  for (fake::FakeWindow* w : fake::Platform::Get().windows) {
    if (w->destroyed || w->is_dialog || w->parent || w->title != title) continue;
    // A title match that has not allowed the message ends the search, even if a later window with
    // the same title would accept it.
    if (!w->cross_process_messages.count(message)) return false;
    return PostMessage(reinterpret_cast<HWND>(w), message, wparam, lparam);
  }
  return false;
}

HWND FindWindow(const std::string& class_name, const std::string& title) {
  for (fake::FakeWindow* w : fake::Platform::Get().windows)
    if (!w->destroyed && w->class_name == class_name && w->title == title) return reinterpret_cast<HWND>(w);
  return nullptr;
}
}  // namespace platform

namespace platform {
void ShowFileDialog(const FileDialogOptions& options, FileDialogDone done) {
  fake::Platform::Get().file_dialogs.emplace_back(options, std::move(done));
}
}  // namespace platform

namespace platform {
// The fakes need no toolkit.
std::string StartToolkit() { return ""; }
}  // namespace platform

namespace platform {
// The test delivers a request by calling the handler; ending is recorded.
void WatchEndRequests(std::function<void(int)> on_request) {
  fake::Platform::Get().end_request_handler = std::move(on_request);
}
void EndProcessBySignal(int signal_number) { fake::Platform::Get().ended_by_signal.push_back(signal_number); }
}  // namespace platform

namespace platform {
// A machine without a GPU, as the test machines are.
GraphicsFacts ProbeGraphics() { return {}; }
bool HasRenderNode() { return false; }

// Records what would be started, with the bytes it would run.
bool LaunchFileWithDefaultApplication(const std::string& path, const std::string& working_folder,
                                      std::string* why) {
  fake::Platform& p = fake::Platform::Get();
  if (p.fail_launch) {
    *why = "refused by the test";
    return false;
  }
  // The content is read now because the caller may change or delete the file afterwards. A file
  // that cannot be opened is recorded with empty bytes.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  p.launched.push_back({path, working_folder, bytes});
  return true;
}

// Records the hand-over; the test ends it.
void InstallDebianPackage(const std::string& path, const std::string& working_folder,
                          std::function<void(const PackageInstall&)> done) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fake::Platform::Get().debian_installs.push_back({path, working_folder, bytes, std::move(done)});
}
}  // namespace platform

namespace platform {
// A few public suffixes, enough for the unit tests; "*" as the list's own
// default rule makes any other last label a suffix. No IP addresses.
std::string RegistrableDomain(const std::string& host) {
  // The order does not matter, since the loop below keeps the longest match.
  static const char* const kSuffixes[] = {"com.cn", "com", "cn", "net", "org", "test"};
  if (host.empty() || host.find_first_not_of("0123456789.") == std::string::npos ||
      host.find(':') != std::string::npos)
    return "";
  std::string suffix;
  for (const char* s : kSuffixes) {
    const std::string candidate = s;
    if ((host == candidate || host.ends_with("." + candidate)) && candidate.size() > suffix.size())
      suffix = candidate;
  }
  // With no dot, rfind gives npos, and adding one wraps to 0, so "localhost" becomes its own
  // suffix and the next line returns empty.
  if (suffix.empty()) suffix = host.substr(host.rfind('.') + 1);
  if (host == suffix) return "";
  const std::string rest = host.substr(0, host.size() - suffix.size() - 1);
  return rest.substr(rest.rfind('.') + 1) + "." + suffix;
}
}  // namespace platform

namespace platform {
// No print service in unit tests: no queues, and every job refused.
PrinterList ListPrinters(PrintServiceWait) { return {{}, "no print service"}; }
PrintJobResult SubmitPrintJob(const PrintJobRequest&, PrintServiceWait) { return {0, "no print service"}; }
}  // namespace platform
