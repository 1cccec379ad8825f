// File dialogs on a real display: what the chooser is set up with, and what
// its answer hands back.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "tests/support/wait.h"

namespace {

using test_support::WaitUntil;

// Polls GTK's list of top-level windows until a visible file chooser turns up, because the dialog
// may not be on screen as soon as it is asked for. With several visible, the last in the list
// wins, so a test should have one open at a time. Null when none appeared, hence the assertion
// after each call.
GtkFileChooser* OpenChooser() {
  GtkFileChooser* found = nullptr;
  WaitUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    // Frees the list cells only; the windows still belong to GTK.
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

// Gives each test a temporary folder of its own, so a path handed back can be compared exactly.
class FileDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void SetUp() override {
    char* dir = g_dir_make_tmp("quorvel-file-dialog-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    // g_rmdir removes only an empty folder, so a test that creates a file under another name must
    // add it here. Removing one that was never made does no harm.
    for (const char* name : {"a.txt", "b.log"}) g_remove((folder_ + "/" + name).c_str());
    g_rmdir(folder_.c_str());
  }
  void Touch(const std::string& name) { ASSERT_TRUE(g_file_set_contents((folder_ + "/" + name).c_str(), "x", 1, nullptr)); }
  std::string folder_;
};

TEST_F(FileDialogTest, SaveStartsInTheFolderWithTheNameAndFiltersAndHandsBackThePath) {
  // Empty optional means no answer yet; an empty vector inside it is an answer without files.
  std::optional<std::vector<std::string>> answer;
  platform::FileDialogOptions options;
  options.mode = platform::FileDialogMode::kSave;
  options.title = "Save it";
  options.initial_folder = folder_;
  options.initial_name = "report.xls";
  options.filters = {{"Sheets (*.xls)", {"*.xls"}, {}}, {"Text", {}, {"text/*"}}};
  platform::ShowFileDialog(options, [&](std::vector<std::string> paths) { answer = std::move(paths); });
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Save it");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  // The chooser may take up its folder late. The result of the wait is ignored because the
  // comparison below reports the folder actually found.
  WaitUntil([&] {
    g_autofree char* current = gtk_file_chooser_get_current_folder(chooser);
    return current && folder_ == current;
  });
  g_autofree char* current = gtk_file_chooser_get_current_folder(chooser);
  EXPECT_EQ(std::string(current ? current : ""), folder_);
  g_autofree char* name = gtk_file_chooser_get_current_name(chooser);
  EXPECT_STREQ(name, "report.xls");
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 2u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Sheets (*.xls)");
  g_slist_free(filters);
  EXPECT_FALSE(answer.has_value());  // nothing until the dialog closes
  // The chooser checks the name before it answers, perhaps later.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
  // No report.xls exists in the fresh folder, so overwrite confirmation has nothing to ask and the
  // answer is simply folder plus name.
  EXPECT_EQ(*answer, std::vector<std::string>{folder_ + "/report.xls"});
}

TEST_F(FileDialogTest, OpenHandsBackTheChosenFileAndCancelNothing) {
  Touch("a.txt");
  Touch("b.log");
  std::optional<std::vector<std::string>> answer;
  platform::FileDialogOptions options;
  options.mode = platform::FileDialogMode::kOpenMultiple;
  platform::ShowFileDialog(options, [&](std::vector<std::string> paths) { answer = std::move(paths); });
  GtkFileChooser* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  ASSERT_TRUE(gtk_file_chooser_select_filename(chooser, (folder_ + "/b.log").c_str()));
  // Selecting a file can take effect after the call returns; accepting before the chooser reports
  // b.log could answer without it.
  ASSERT_TRUE(WaitUntil([&] {
    GSList* chosen = gtk_file_chooser_get_filenames(chooser);
    bool selected = chosen && folder_ + "/b.log" == static_cast<char*>(chosen->data);
    // Unlike the filter list, this one hands over its strings too, so both are freed.
    g_slist_free_full(chosen, g_free);
    return selected;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::vector<std::string>{folder_ + "/b.log"});

  // Without the reset, the first answer would satisfy the wait below at once.
  answer.reset();
  platform::ShowFileDialog(options, [&](std::vector<std::string> paths) { answer = std::move(paths); });
  chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  // The response GTK gives when the window is closed; the callback must still run, with no paths.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->empty());
}

}  // namespace
