// quorvel-error: the notice the installer shows when an install fails.
//
// It shows one modal, always-on-top dialog and exits with 0 once the user
// dismisses it with "确定", Enter or Esc. Command-line arguments are
// ignored, with one exception: "--version" as the only argument prints the
// version and exits 0 without needing a display. The dialog is a dialog
// template of the platform's: its backend gives the notice its native look.

#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_template.h"
#include "error_config.h"
#include "platform/dialog.h"
#include "platform/toolkit.h"
#include "platform/window.h"

namespace {

constexpr char kProgramName[] = "quorvel-error";

HWND g_dialog = nullptr;

// Any command (the button, Enter, Esc) ends the notice.
void Dismiss(int) {
  platform::DestroyWindow(g_dialog);
  platform::PostQuitMessage(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", kProgramName, quorvel_error::kVersion);
    return 0;
  }
  // The toolkit never sees the arguments: options such as --display or
  // --class must not change what is shown, and unknown ones must not abort.
  if (std::string problem = platform::StartToolkit(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, problem.c_str());
    return 1;
  }
  g_dialog = platform::CreateDialogFromTemplate(quorvel_error::NoticeTemplate(quorvel_error::kFeedbackContact),
                                                nullptr, Dismiss);
  if (!g_dialog) {
    std::fprintf(stderr, "%s: the notice could not be created\n", kProgramName);
    return 1;
  }
  platform::ShowWindow(g_dialog, SW_SHOW);
  return platform::RunMessageLoop();
}
