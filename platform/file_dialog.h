// Native file dialogs: open one file, open several, or save.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

enum class FileDialogMode { kOpen, kOpenMultiple, kSave };

// A file matches a filter when it matches one of its patterns ("*.xls") or
// one of its MIME types ("text/*").
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
  std::vector<std::string> mime_types;
};

struct FileDialogOptions {
  FileDialogMode mode = FileDialogMode::kOpen;
  std::string title;           // empty: the toolkit's own title for the mode
  HWND owner = nullptr;        // null: a dialog of its own, not tied to a window
  std::string initial_folder;  // empty: the toolkit's choice
  std::string initial_name;    // save mode: the proposed file name
  std::vector<FileFilter> filters;  // the first one is selected
  bool confirm_overwrite = true;    // save mode: ask before replacing a file
};

// Called once the dialog has closed, on the UI thread: the chosen paths, in
// the order the dialog gave them; empty when it was cancelled or closed.
using FileDialogDone = std::function<void(std::vector<std::string> paths)>;

// Shows the dialog and returns at once; UI thread only.
void ShowFileDialog(const FileDialogOptions& options, FileDialogDone done);

}  // namespace platform
