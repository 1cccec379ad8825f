// Message boxes as modal GTK message dialogs.
#include <gtk/gtk.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace platform {
namespace {

GtkMessageType MessageType(unsigned flags) {
  switch (flags & 0xF0) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
  }
  return GTK_MESSAGE_OTHER;
}

int ShowOnUiThread(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  const GtkMessageType type = MessageType(flags);
  bool ok_cancel = (flags & 0xF) == MB_OKCANCEL;
  GtkWidget* owner_widget = gtk::WidgetOf(owner);
  GtkWindow* parent = owner_widget && GTK_IS_WINDOW(owner_widget) ? GTK_WINDOW(owner_widget) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                             ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
  // No caption: the system's default one.
  gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption->c_str() : "Error");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response == GTK_RESPONSE_OK) return IDOK;
  // Closing a box that only has OK counts as OK.
  return ok_cancel ? IDCANCEL : IDOK;
}

struct Request {
  HWND owner = nullptr;
  std::string text;
  std::optional<std::string> caption;
  unsigned flags = 0;
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  int result = IDCANCEL;
};

// Page boxes still open, by id. UI thread only.
struct OpenPageBox {
  GtkWidget* dialog;
  GtkWidget* check;  // null without a check box
  bool ok_cancel;
  PageBoxDone done;
};

std::map<int, OpenPageBox>& OpenPageBoxes() {
  static std::map<int, OpenPageBox> boxes;
  return boxes;
}

// The box has been answered, or is ended: it goes, then its caller hears.
void FinishPageBox(int id, bool ended, gint response) {
  auto it = OpenPageBoxes().find(id);
  if (it == OpenPageBoxes().end()) return;
  OpenPageBox box = std::move(it->second);
  OpenPageBoxes().erase(it);
  PageBoxAnswer answer;
  if (!ended) {
    answer.button = response == GTK_RESPONSE_OK || !box.ok_cancel ? IDOK : IDCANCEL;
    answer.checked = box.check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box.check));
  }
  gtk_widget_destroy(box.dialog);
  if (box.done) box.done(answer);
}

void OnPageBoxResponse(GtkDialog*, gint response, gpointer id) { FinishPageBox(GPOINTER_TO_INT(id), false, response); }

}  // namespace

int ShowPageBox(const PageBox& box, PageBoxDone done) {
  static int last_id = 0;
  const int id = ++last_id;
  const bool ok_cancel = (box.flags & 0xF) == MB_OKCANCEL;
  GtkWidget* owner_widget = gtk::WidgetOf(box.owner);
  GtkWindow* parent = owner_widget && GTK_IS_WINDOW(owner_widget) ? GTK_WINDOW(owner_widget) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(0), MessageType(box.flags), GTK_BUTTONS_NONE,
                                             "%s", box.text.c_str());
  if (ok_cancel)
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.empty() ? g_dgettext("gtk30", "_Cancel")
                                                                       : box.cancel_label.c_str(),
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.empty() ? g_dgettext("gtk30", "_OK") : box.ok_label.c_str(),
                        GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  ok_cancel && box.default_button == IDCANCEL ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  GtkWidget* check = nullptr;
  if (!box.check_label.empty()) {
    check = gtk_check_button_new_with_mnemonic(box.check_label.c_str());
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), check, FALSE, FALSE,
                     0);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), box.caption.c_str());
  // Not modal: the grab of a modal box holds up the close box of its owner
  // too (GTK drops a window's delete events while another window has the
  // grab), and the owner's page is kept waiting by whoever shows the box.
  // Owned boxes are only transient: kept above everything they stop their
  // owner's repaints under some window managers.
  if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(OnPageBoxResponse), GINT_TO_POINTER(id));
  OpenPageBoxes()[id] = {dialog, check, ok_cancel, std::move(done)};
  gtk_widget_show_all(dialog);
  return id;
}

void EndPageBox(int id) { FinishPageBox(id, true, GTK_RESPONSE_NONE); }

int MessageBox(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  if (IsUiThread()) return ShowOnUiThread(owner, text, caption, flags);
  Request request;
  request.owner = owner;
  request.text = text;
  request.caption = caption;
  request.flags = flags;
  gtk::PostUiTask([&request] {
    int result = ShowOnUiThread(request.owner, request.text, request.caption, request.flags);
    std::lock_guard<std::mutex> lock(request.mu);
    request.result = result;
    request.done = true;
    request.done_cv.notify_one();
  });
  std::unique_lock<std::mutex> lock(request.mu);
  request.done_cv.wait(lock, [&] { return request.done; });
  return request.result;
}

}  // namespace platform
