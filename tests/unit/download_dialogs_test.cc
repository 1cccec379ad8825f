// The main window's download commands and their dialogs, on the fake
// platform, fed by the main window's own download handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/download_handler.h"
#include "resources/resource.h"
#include "resources/strings.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/support/os.h"
#include "tests/support/wait.h"
#include "tests/unit/client_main_window.h"

namespace {

// Feeds fake download items to the real window's handler and reads the resulting dialogs from the
// fake platform. Reports travel as posted messages, so a dialog changes only once those are
// delivered.
class DownloadDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Platform::Get().Reset();
    fake::Engine::Get().Reset();
    ResetMainWindowForTest();
    ResetDownloadDialogsForTest();
    // A global that a cancelled upgrade leaves true, so it is cleared both before and after each
    // test.
    upgrade_cancelled = false;
    // Packages land in a folder of the test's own.
    folder = test_support::MakeTempFolder("quorvel-download-dialogs");
    ASSERT_FALSE(folder.empty());
    // These functions read folder through the fixture whenever they are called, so they must not
    // outlive it; TearDown replaces them with an empty environment.
    DownloadHandler::SetPlatformEnvironmentForTest(
        {[this] { return folder + "/Documents"; }, [this] { return folder + "/Desktop"; }, [](const std::string&) {}});
    hwnd = OpenClientMainWindow({"quorvel-client", "--url=http://127.0.0.1:1/client"});
    ASSERT_NE(hwnd, nullptr);
    downloads = MainBrowserHandler()->GetDownloadHandler();
  }
  void TearDown() override {
    ResetDownloadDialogsForTest();
    ResetMainWindowForTest();
    ResetGlobalCommandLine();
    upgrade_cancelled = false;
    DownloadHandler::SetPlatformEnvironmentForTest({});
    std::error_code error;
    // The error_code form does not throw, and a folder that is already gone counts as success.
    std::filesystem::remove_all(folder, error);
    ASSERT_FALSE(error) << error.message();
  }

  // A package download of the engine's, reporting so many bytes in.
  void PackageProgress(uint32_t id, int percent) {
    // A new id yields a null entry, so its first report also starts the download through
    // OnBeforeDownload; later reports for that id only update the same item.
    auto& item = items[id];
    if (!item) {
      item = new fake::FakeDownloadItem(id);
      item->referrer = "http://127.0.0.1:1/client";  // the service's page
      downloads->OnBeforeDownload(browser, item, "setup.exe", new fake::FakeBeforeDownloadCallback(&before));
    }
    // One more than the percentage, so the byte count is above zero even at 0 percent and grows
    // with each step.
    item->received = percent + 1;
    item->percent = percent;
    downloads->OnDownloadUpdated(browser, item, callback);
    // Delivered here so that callers can look at the dialog straight away.
    fake::Platform::Get().DeliverPosted();
  }
  // Asks for the current dialog each time, so it gives null once that has closed. A window pointer
  // taken earlier can still be read for its destroyed flag.
  fake::FakeWindow* ProgressWindow() {
    UpgradeProgressDialog* dialog = UpgradeProgressDialog::Current();
    return dialog ? fake::Platform::Get().Window(dialog->Window()) : nullptr;
  }
  std::vector<fake::FakeWindow*> OpenNotices() {
    std::vector<fake::FakeWindow*> open;
    // The fake's list keeps destroyed windows too, and the title separates notices from other
    // dialogs.
    for (fake::FakeWindow* w : fake::Platform::Get().windows)
      if (w->is_dialog && !w->destroyed && w->title == "文件下载") open.push_back(w);
    return open;
  }

  std::string folder;
  HWND hwnd = nullptr;
  CefRefPtr<CefDownloadHandler> downloads;
  CefRefPtr<CefBrowser> browser = new fake::FakeBrowser(1, false);
  std::map<uint32_t, CefRefPtr<fake::FakeDownloadItem>> items;
  // Shared by all downloads of a test, so its cancel count is compared with a value taken just
  // before, not with a fixed number.
  CefRefPtr<fake::FakeDownloadItemCallback> callback = new fake::FakeDownloadItemCallback;
  fake::BeforeDownloadRecord before;
};

TEST_F(DownloadDialogsTest, ProgressDialogOpensOwnerlessAtTheFirstReportAndFollowsThePackage) {
  platform::SendMessage(hwnd, WM_COMMAND, ID_UPGRADE_PROGRESS, 0);
  EXPECT_EQ(ProgressWindow(), nullptr);  // no package running
  PackageProgress(1, 12);
  fake::FakeWindow* w = ProgressWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->parent, nullptr);
  EXPECT_EQ(w->rect, (RECT{0, 0, 293, 95}));  // where the template puts it
  const platform::DialogTemplate& t = w->dialog_template;
  EXPECT_FALSE(t.has_caption);
  EXPECT_TRUE(t.topmost);
  EXPECT_EQ(t.font_points, 8);
  // ASSERT, because the entries are indexed next.
  ASSERT_EQ(t.controls.size(), 3u);
  EXPECT_EQ(t.controls[0].kind, platform::DialogControl::kDefPushButton);
  EXPECT_EQ(t.controls[0].text, "取消升级");
  EXPECT_EQ(t.controls[2].text, "升级包正在下载，即将升级软件，请稍等...");
  EXPECT_EQ(w->progress[IDC_UPGRADE_PROGRESS_BAR], 12);
  PackageProgress(1, 47);
  // The same window: a later report moves the bar of the open dialog instead of opening another.
  EXPECT_EQ(ProgressWindow(), w);
  EXPECT_EQ(w->progress[IDC_UPGRADE_PROGRESS_BAR], 47);
  // Hidden (the upgrade flow does that), shown again by the next report.
  HideUpgradeProgress();
  EXPECT_FALSE(w->visible);
  PackageProgress(1, 60);
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(ProgressWindow(), w);
}

TEST_F(DownloadDialogsTest, PackageIsCheckedOffTheUiThreadThenTheDialogClosesAndTheNextMayCome) {
  PackageProgress(1, 90);
  fake::FakeWindow* w = ProgressWindow();
  ASSERT_NE(w, nullptr);
  // Complete, but not a signed program: its check refuses it.
  const std::string path = folder + "/Documents/Downloads/setup.exe";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // check opens the file. It creates no folders, so Documents/Downloads must already exist.
  ASSERT_TRUE(std::ofstream(path, std::ios::binary) << "MZ but nothing more");
  // The end state is set on the same item before it is reported, since PackageProgress can only
  // report a percentage.
  items[1]->in_progress = false;
  items[1]->complete = true;
  items[1]->full_path = path;
  downloads->OnDownloadUpdated(browser, items[1], callback);
  fake::Platform::Get().DeliverPosted();
  // Checked on another thread; meanwhile the dialog says so over a full bar.
  EXPECT_TRUE(w->visible);
  EXPECT_EQ(w->texts[IDC_UPGRADE_TEXT], kUpgradeCheckingText);
  EXPECT_EQ(w->progress[IDC_UPGRADE_PROGRESS_BAR], 100);
  std::vector<fake::PostedMessage> posted;
  // The result comes from another thread at an unknown time, hence the wait. TakePosted removes
  // messages without running them, so the state before the verdict can be checked first.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    for (const fake::PostedMessage& m : fake::Platform::Get().TakePosted()) posted.push_back(m);
    return !posted.empty();
  }));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wparam, static_cast<WPARAM>(ID_UPGRADE_CHECKED));
  EXPECT_TRUE(fake::Platform::Get().boxes.empty());
  // Runs the held-back message on this thread; only now may the dialog close and the message box
  // appear.
  platform::SendMessage(posted[0].hwnd, posted[0].message, posted[0].wparam, posted[0].lparam);
  EXPECT_TRUE(w->destroyed);
  EXPECT_EQ(ProgressWindow(), nullptr);
  ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u);
  EXPECT_EQ(fake::Platform::Get().boxes[0].caption, std::optional<std::string>("提示"));
  // The refused package is kept under a new name, not deleted, and nothing was launched.
  EXPECT_TRUE(std::filesystem::exists(path + ".untrusted"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(fake::Platform::Get().launched.empty());
  EXPECT_TRUE(fake::Platform::Get().Window(hwnd) && !fake::Platform::Get().Window(hwnd)->destroyed);
  // The check is over: the next package may come, with a dialog of its own.
  PackageProgress(2, 3);
  ASSERT_NE(ProgressWindow(), nullptr);
  EXPECT_TRUE(ProgressWindow()->visible);
  // No entry means that no text was set on the new dialog, so the checking text of the last
  // package has not carried over.
  EXPECT_EQ(ProgressWindow()->texts.count(IDC_UPGRADE_TEXT), 0u);
}

TEST_F(DownloadDialogsTest, CancelButtonEnterAndEscCancelTheUpgrade) {
  uint32_t id = 0;
  // Esc sends IDCANCEL in a Windows dialog. IDOK, which elsewhere accepts, must cancel here as
  // well.
  for (int command : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(command);
    upgrade_cancelled = false;
    PackageProgress(++id, 30);
    fake::FakeWindow* w = ProgressWindow();
    ASSERT_NE(w, nullptr);
    // A report already on its way when the user cancels.
    fake::Platform::Get().TakePosted();
    // The queue was emptied just before, so no older message mixes with this late report, which
    // must not reopen the dialog.
    platform::PostMessage(hwnd, WM_COMMAND, ID_UPGRADE_PROGRESS, 0);
    w->on_command(command);
    EXPECT_TRUE(upgrade_cancelled);
    EXPECT_TRUE(w->destroyed);
    EXPECT_EQ(UpgradeProgressDialog::Current(), nullptr);
    fake::Platform::Get().DeliverPosted();
    EXPECT_EQ(ProgressWindow(), nullptr);
    // The package stops at its next report, which brings no dialog back.
    int cancels = callback->cancels;
    // The id is already known, so this reports on the running download and starts no new one; that
    // is the path on which the cancel has to take effect.
    PackageProgress(id, 40);
    EXPECT_EQ(callback->cancels, cancels + 1);
    EXPECT_EQ(ProgressWindow(), nullptr);
  }
  // The page offers the package again: a new dialog.
  PackageProgress(++id, 5);
  ASSERT_NE(ProgressWindow(), nullptr);
  EXPECT_EQ(ProgressWindow()->progress[IDC_UPGRADE_PROGRESS_BAR], 5);
}

TEST_F(DownloadDialogsTest, NoticesAreCentredOnTheMainWindowAndCloseOneByOne) {
  platform::SendMessage(hwnd, WM_COMMAND, ID_DOWNLOAD_DONE, 0);
  platform::SendMessage(hwnd, WM_COMMAND, ID_DOWNLOAD_DONE, 0);
  std::vector<fake::FakeWindow*> notices = OpenNotices();
  ASSERT_EQ(notices.size(), 2u);
  // Both notices take the same place. Integer division drops the half, (1536 - 121) / 2 = 707, so
  // the rectangle is 899, 494, 1020, 546.
  for (fake::FakeWindow* n : notices) {
    EXPECT_TRUE(n->visible);
    EXPECT_EQ(n->parent, hwnd);
    // Main window 1536 × 832 at (192, 104); the notice 121 × 52.
    EXPECT_EQ(n->rect, (RECT{192 + (1536 - 121) / 2, 104 + (832 - 52) / 2, 192 + (1536 - 121) / 2 + 121,
                             104 + (832 - 52) / 2 + 52}));
    const platform::DialogTemplate& t = n->dialog_template;
    EXPECT_TRUE(t.has_caption && t.system_menu);
    EXPECT_EQ(t.font_name, "宋体");
    EXPECT_EQ(t.font_points, 12);
    ASSERT_EQ(t.controls.size(), 2u);
    EXPECT_EQ(t.controls[0].text, "确定");
    EXPECT_EQ(t.controls[1].text, "文件下载完成");
  }
  notices[0]->on_command(IDOK);  // the button or Enter
  EXPECT_TRUE(notices[0]->destroyed);
  EXPECT_FALSE(notices[1]->destroyed);
  notices[1]->on_command(IDCANCEL);  // Esc or the close box
  EXPECT_TRUE(OpenNotices().empty());
  // The dialogs' own count must agree with the windows the fake still shows as open.
  EXPECT_EQ(OpenDownloadNotices(), 0);
}

TEST_F(DownloadDialogsTest, AtMostFiveNoticesOpenWhileEveryCompletionCounts) {
  // Completions beyond the limit open no notice but still count, so the two totals differ; that
  // needs a limit below seven.
  for (int i = 0; i < 7; ++i) platform::SendMessage(hwnd, WM_COMMAND, ID_DOWNLOAD_DONE, 0);
  std::vector<fake::FakeWindow*> notices = OpenNotices();
  EXPECT_EQ(notices.size(), static_cast<size_t>(kMaxOpenDownloadNotices));
  EXPECT_EQ(CompletedDownloads(), 7);
  // Closing one frees its place: the eighth completion opens a notice again and the number open is
  // back at the limit.
  notices[2]->on_command(IDOK);
  platform::SendMessage(hwnd, WM_COMMAND, ID_DOWNLOAD_DONE, 0);
  EXPECT_EQ(OpenNotices().size(), static_cast<size_t>(kMaxOpenDownloadNotices));
  EXPECT_EQ(CompletedDownloads(), 8);
}

TEST_F(DownloadDialogsTest, NoticeThatCannotBeMadeSaysSo) {
  fake::Platform::Get().fail_dialog_creation = true;
  platform::SendMessage(hwnd, WM_COMMAND, ID_DOWNLOAD_DONE, 0);
  ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u);
  EXPECT_EQ(fake::Platform::Get().boxes[0].text, "内存不足，请关闭不使用的软件，再重试");
  EXPECT_EQ(fake::Platform::Get().boxes[0].caption, std::optional<std::string>("内存不足"));
  EXPECT_EQ(fake::Platform::Get().boxes[0].owner, nullptr);
  // A notice that failed to open must not hold a place, or repeated failures would use up the
  // limit.
  EXPECT_EQ(OpenDownloadNotices(), 0);
}

TEST_F(DownloadDialogsTest, FailedPackageClosesTheProgressDialogAndSaysWhy) {
  PackageProgress(1, 99);
  fake::FakeWindow* w = ProgressWindow();
  ASSERT_NE(w, nullptr);
  // No longer in progress and never marked complete, with an end reason set: this is how the
  // handler is shown a failure. The box then names that reason.
  items[1]->in_progress = false;
  items[1]->end_reason = CEF_DOWNLOAD_END_NETWORK;
  downloads->OnDownloadUpdated(browser, items[1], callback);
  fake::Platform::Get().DeliverPosted();
  EXPECT_TRUE(w->destroyed);
  EXPECT_EQ(ProgressWindow(), nullptr);
  ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u);
  const fake::ShownBox& box = fake::Platform::Get().boxes[0];
  EXPECT_EQ(box.text, "升级包下载失败：网络连接中断\n\n请检查网络和磁盘空间后，重新登录软件再升级");
  EXPECT_EQ(box.caption, std::optional<std::string>("提示"));
  EXPECT_EQ(box.owner, nullptr);
  // The next package starts afresh.
  PackageProgress(2, 1);
  ASSERT_NE(ProgressWindow(), nullptr);
  // w still refers to the closed window, so a different pointer proves that a new dialog was made.
  EXPECT_NE(ProgressWindow(), w);
}

}  // namespace
