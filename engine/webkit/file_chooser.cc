// File dialogs of a browser's host, on the platform's file dialog.
#include "engine/webkit/file_chooser.h"

#include <glib.h>

#include "engine/webkit/browser_objects.h"
#include "platform/gtk/widget_handles.h"

namespace quorvel::webkit {

platform::FileDialogOptions FileDialogOptionsFor(FileDialogMode mode, const std::string& title,
                                                 const std::string& default_file_path,
                                                 const std::vector<std::string>& accept_filters) {
  platform::FileDialogOptions options;
  // Any mode other than save and open-multiple falls back to opening a single file.
  options.mode = mode == FILE_DIALOG_SAVE            ? platform::FileDialogMode::kSave
                 : mode == FILE_DIALOG_OPEN_MULTIPLE ? platform::FileDialogMode::kOpenMultiple
                                                     : platform::FileDialogMode::kOpen;
  options.title = title;
  // "/home/u/a.txt" gives the folder "/home/u" and the name "a.txt". For a bare "a.txt" the folder
  // would be ".", which is relative and so left unset.
  if (!default_file_path.empty()) {
    g_autofree char* name = g_path_get_basename(default_file_path.c_str());
    g_autofree char* folder = g_path_get_dirname(default_file_path.c_str());
    options.initial_name = name;
    if (g_path_is_absolute(default_file_path.c_str())) options.initial_folder = folder;
  }
  for (const std::string& filter : accept_filters) {
    // ".png" becomes the pattern "*.png" and "image/png" is kept as a MIME type. An entry with
    // neither form, such as "png" or a lone ".", adds no filter.
    if (filter.size() > 1 && filter[0] == '.' && filter.find('/') == std::string::npos) {
      options.filters.push_back({"*" + filter, {"*" + filter}, {}});
    } else if (filter.find('/') != std::string::npos) {
      options.filters.push_back({filter, {}, {filter}});
    }
  }
  return options;
}

// Returns nothing: the chosen paths reach the callback later or not at all if it is null, though
// the dialog is shown either way.
void WebKitHost::RunFileDialog(FileDialogMode mode, const CefString& title, const CefString& default_file_path,
                               const std::vector<CefString>& accept_filters,
                               CefRefPtr<CefRunFileDialogCallback> callback) {
  platform::FileDialogOptions options = FileDialogOptionsFor(mode, title, default_file_path, accept_filters);
  if (browser_ && !browser_->closed()) {
    // GTK returns the topmost widget even when it is no window, so it is tested before it becomes
    // the owner. Without an owner the dialog is still shown.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(browser_->view()));
    if (top && gtk_widget_is_toplevel(top)) options.owner = platform::gtk::HandleOf(top);
  }
  // The host outlives its browser; the callback asks it whether the browser
  // is still there.
  CefRefPtr<CefBrowserHost> self = this;
  // The captured references keep host and callback alive until the dialog is done with the
  // function.
  platform::ShowFileDialog(options, [self, callback](std::vector<std::string> paths) {
    if (callback) callback->OnFileDialogDismissed(self, paths);
  });
}

}  // namespace quorvel::webkit
