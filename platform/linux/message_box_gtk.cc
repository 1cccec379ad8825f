// Message boxes as modal GTK message dialogs.
#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

#include "platform/gtk/ui_thread.h"
#include "platform/gtk/widget_handles.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace platform {
namespace {

int ShowOnUiThread(HWND owner, const std::string& text, const std::optional<std::string>& caption, unsigned flags) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (flags & 0xF0) {
    case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
  }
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

}  // namespace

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
