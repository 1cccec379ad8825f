// File dialogs as GTK file choosers, shown without blocking the main loop.
#include <gtk/gtk.h>

#include "platform/file_dialog.h"
#include "platform/gtk/widget_handles.h"

namespace platform {
namespace {

GtkFileChooserAction ActionFor(FileDialogMode mode) {
  return mode == FileDialogMode::kSave ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
}

// Runs for each way the dialog can be answered. Anything but accept, such as Cancel or closing the
// window, leaves paths empty, and that empty list is how the callback learns that nothing was
// chosen.
void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<FileDialogDone*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      // GTK hands over both the list and its strings, so each name is copied and freed here, and
      // the list nodes after the loop.
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
  }
  // Destroying the dialog frees `done`; take it out first.
  FileDialogDone callback = std::move(*done);
  // Done before the callback runs, so the chooser is already gone if the callback opens another
  // dialog; dialog must not be used after this.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (callback) callback(std::move(paths));
}

}  // namespace

// Returns as soon as the chooser is shown; the result reaches done later, from the main loop
// through OnResponse.
void ShowFileDialog(const FileDialogOptions& options, FileDialogDone done) {
  GtkWidget* owner = gtk::WidgetOf(options.owner);
  // An owner that is not a window widget counts as none.
  GtkWindow* parent = owner && GTK_IS_WINDOW(owner) ? GTK_WINDOW(owner) : nullptr;
  bool save = options.mode == FileDialogMode::kSave;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.empty() ? nullptr : options.title.c_str(), parent,
                                                  ActionFor(options.mode), "_Cancel", GTK_RESPONSE_CANCEL,
                                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // OnResponse reads the choice as file names, which only local files are sure to have.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.mode == FileDialogMode::kOpenMultiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.confirm_overwrite);
  if (!options.initial_folder.empty()) gtk_file_chooser_set_current_folder(chooser, options.initial_folder.c_str());
  if (save && !options.initial_name.empty()) gtk_file_chooser_set_current_name(chooser, options.initial_name.c_str());
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.description.c_str());
    // Patterns and MIME types in one filter are alternatives: a file matching any of them is
    // listed.
    for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    for (const std::string& type : f.mime_types) gtk_file_filter_add_mime_type(filter, type.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // The signal connection owns this copy and deletes it when the handler goes away, even if the
  // dialog is destroyed without a response.
  auto* callback = new FileDialogDone(std::move(done));
  g_signal_connect_data(dialog, "response", G_CALLBACK(OnResponse), callback,
                        [](gpointer data, GClosure*) { delete static_cast<FileDialogDone*>(data); },
                        GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace platform
