// A recording stand-in for the windowing side of the platform, for unit tests.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/gl_widget.h"
#include "platform/message_box.h"
#include "platform/package_installer.h"
#include "platform/window.h"

namespace fake {

struct PostedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

struct ShownBox {
  HWND owner;
  std::string text;
  std::optional<std::string> caption;
  unsigned flags;
};

// A page box, open until answered or ended.
struct ShownPageBox {
  int id;
  platform::PageBox box;
  platform::PageBoxDone done;
  bool open = true;
  bool ended = false;  // closed by EndPageBox
};

// A file handed to the desktop's default application.
struct LaunchedFile {
  std::string path, working_folder;
  std::string bytes;  // the file's content when it was handed over
};

// A Debian package handed to the system's installer; the test answers
// through done, as the installer's end would.
struct DebianInstall {
  std::string path, working_folder;
  std::string bytes;
  std::function<void(const platform::PackageInstall&)> done;
};

struct FakeWindow {
  std::string class_name, title;
  platform::WindowProc proc = nullptr;
  RECT rect;                // screen
  bool visible = false, iconic = false, zoomed = false, destroyed = false;
  bool is_dialog = false;
  HWND parent = nullptr;
  platform::DialogCommandHandler on_command;
  std::map<int, int> progress;  // control id -> position
  std::map<int, std::string> texts;  // control id -> text set after creation
  std::map<int, std::function<void()>> timers;
  std::set<UINT> cross_process_messages;  // what other processes may post
  platform::DialogTemplate dialog_template;  // dialogs: what they were made from
  // GL widgets: their client, hears the widget's end; renders asked for;
  // cursor shown.
  platform::GlWidgetClient* gl_client = nullptr;
  int gl_renders = 0;
  void* cursor = nullptr;
};

// Process-wide state of the fake; Reset() between tests.
struct Platform {
  std::mutex mu;
  std::vector<PostedMessage> posted;
  std::vector<ShownBox> boxes;
  std::function<int(const ShownBox&)> box_answer;  // default: IDOK
  std::vector<ShownPageBox> page_boxes;            // every one shown, oldest first
  RECT work_area{0, 0, 1920, 1040};
  std::vector<FakeWindow*> windows;
  std::vector<std::pair<HWND, RECT>> positioned;
  int quit_code = -1;
  bool fail_window_creation = false;
  bool fail_dialog_creation = false;
  // File dialogs shown and not answered yet, oldest first.
  std::vector<std::pair<platform::FileDialogOptions, platform::FileDialogDone>> file_dialogs;
  std::function<void(int)> end_request_handler;  // WatchEndRequests
  std::vector<int> ended_by_signal;              // EndProcessBySignal
  // No GL in unit tests unless a test makes one current itself.
  bool gl_current = false;
  std::vector<std::pair<unsigned, std::function<void()>>> delayed_tasks;  // PostDelayedUiTask
  std::vector<LaunchedFile> launched;            // LaunchFileWithDefaultApplication
  bool fail_launch = false;
  std::vector<DebianInstall> debian_installs;    // InstallDebianPackage

  static Platform& Get();
  void Reset();
  ~Platform() { Reset(); }
  FakeWindow* Window(HWND hwnd);
  // Runs the queued posts through their window procedures, in order.
  void DeliverPosted();
  std::vector<PostedMessage> TakePosted();
  // The page boxes still open, oldest first.
  std::vector<ShownPageBox*> OpenPageBoxes();
  // Answers an open page box as its user would.
  void AnswerPageBox(int id, int button, bool checked = false);
  // Closes the oldest open file dialog with these paths (empty: cancelled).
  void AnswerFileDialog(std::vector<std::string> paths);
};

}  // namespace fake
