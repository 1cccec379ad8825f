// The download handler on fake engine objects, with real files in a
// temporary folder.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <map>
#include <memory>

#include "browser/download_handler.h"
#include "browser/download_names.h"
#include "resources/resource.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"

namespace {

using fake::BeforeDownloadRecord;
using fake::FakeDownloadItem;
using fake::FakeDownloadItemCallback;

TEST(DownloadNames, ReductionToAPlainFileName) {
  const std::string long_name = std::string(296, 'a') + ".exe";
  struct Case {
    std::string suggested, expected;
  } cases[] = {
      {"setup.exe", "setup.exe"},
      {"../../x.exe", "x.exe"},
      {"/etc/x.exe", "x.exe"},
      {"a\\b.exe", "b.exe"},
      {"..\\..\\Windows\\x.exe", "x.exe"},
      {".exe", "exe"},
      {" . .profile", "profile"},
      {"se\ntup.exe", "setup.exe"},
      {"re\r\x01port\x7f.xls", "report.xls"},
      {"a/\nb.exe", "b.exe"},
      {"photo\u202Egpj.exe", "photogpj.exe"},    // no reordering marks
      {"\xC2\x85name\xC2\x9B.txt", "name.txt"},  // C1 controls
      {"bad\xFF\xC0\xAF.txt", "bad.txt"},        // not UTF-8, "/" spelt overlong
      {"报表 2024.xls ", "报表 2024.xls"},
      {long_name, long_name},  // its length is judged against the folder
      {"..", ""},
      {"/", ""},
      {"x/", ""},
      {"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReduceToFileName(c.suggested), c.expected) << PrintableForLog(c.suggested);
}

TEST(DownloadNames, NumberedNames) {
  EXPECT_EQ(NumberedName("setup.exe", 1), "setup (1).exe");
  EXPECT_EQ(NumberedName("update.exe.zip", 2), "update.exe (2).zip");
  EXPECT_EQ(NumberedName("data", 3), "data (3)");
}

// What the engine would do: one download, its callbacks, its reports.
struct EngineDownload {
  explicit EngineDownload(uint32_t id) : item(new FakeDownloadItem(id)), callback(new FakeDownloadItemCallback) {}
  CefRefPtr<FakeDownloadItem> item;
  CefRefPtr<FakeDownloadItemCallback> callback;
  BeforeDownloadRecord before;
};

class RecordingState : public BrowserHandlerState {
 public:
  int MainBrowserId() override { return 1; }
  std::string GetStartupUrl() override { return {}; }
  CefRefPtr<OffscreenWindow> GetOffscreenWindow() override { return nullptr; }
  void PostCommand(int id) override { posted.push_back(id); }
  HWND GetMainHwnd() override { return nullptr; }
  void ShowDevTools(CefRefPtr<CefBrowser>) override {}
  std::vector<int> posted;
};

class DownloadHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Platform::Get().Reset();
    upgrade_cancelled = false;
    char* dir = g_dir_make_tmp("quorvel-downloads-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    documents_ = root_ + "/home/Documents";
    desktop_ = root_ + "/home/Desktop";
    handler_ = new DownloadHandler(
        state_, {[this] { return documents_; }, [this] { return desktop_; },
                 [this](const std::string& line) { log_.push_back(line); }});
  }
  void TearDown() override {
    fake::Platform::Get().Reset();
    upgrade_cancelled = false;
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  std::string PackageFolder() { return documents_ + "/Downloads"; }

  EngineDownload& Begin(uint32_t id, const std::string& suggested) {
    auto& d = downloads_[id] = std::make_unique<EngineDownload>(id);
    handler_->OnBeforeDownload(browser_, d->item, suggested, new fake::FakeBeforeDownloadCallback(&d->before));
    return *d;
  }
  // Progress with so many bytes in.
  void Progress(EngineDownload& d, int64_t received, int percent) {
    d.item->received = received;
    d.item->percent = percent;
    handler_->OnDownloadUpdated(browser_, d.item, d.callback);
  }
  // The engine writes where it was told to, then reports completion.
  void Complete(EngineDownload& d) {
    ASSERT_FALSE(d.before.continued.empty());
    d.item->in_progress = false;
    d.item->complete = true;
    d.item->full_path = d.before.continued.back();
    ASSERT_TRUE(g_file_set_contents(d.item->full_path.c_str(), "data", 4, nullptr));
    handler_->OnDownloadUpdated(browser_, d.item, d.callback);
  }
  void Fail(EngineDownload& d) {
    d.item->in_progress = false;
    handler_->OnDownloadUpdated(browser_, d.item, d.callback);
  }
  std::vector<int> TakePosted() { return std::exchange(state_.posted, {}); }

  std::string root_, documents_, desktop_;
  RecordingState state_;
  CefRefPtr<DownloadHandler> handler_;
  CefRefPtr<CefBrowser> browser_ = new fake::FakeBrowser(1, false);
  std::map<uint32_t, std::unique_ptr<EngineDownload>> downloads_;
  std::vector<std::string> log_;
};

TEST_F(DownloadHandlerTest, PackagesAreSavedWithoutAskingOthersGetTheSaveDialogWithTheirFilter) {
  struct Case {
    std::string suggested;
    bool package;
    std::string description, pattern;  // of the save dialog's filter
  } cases[] = {
      {"setup.exe", true, "", ""},
      {"update.exe.zip", true, "", ""},
      {"quorvel-client_2.2.2_amd64.deb", true, "", ""},
      {"notes.deb.txt", false, "(*.txt)", "*.txt"},
      {"CLIENT.DEB", false, "(*.DEB)", "*.DEB"},
      {"SETUP.EXE", false, "(*.EXE)", "*.EXE"},
      {"report.xls", false, "Microsft Excel 工作表(*.xls)", "*.xls"},
      {"report.xlsx", false, "Microsft Excel 工作表(*.xls)", "*.xls"},
      {"notes.txt", false, "(*.txt)", "*.txt"},
      {"data", false, "(*data)", "*data"},
      {"../../r.xls", false, "Microsft Excel 工作表(*.xls)", "*.xls"},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested);
    auto& dialogs = fake::Platform::Get().file_dialogs;
    dialogs.clear();
    EngineDownload& d = Begin(++id, c.suggested);
    if (c.package) {
      EXPECT_TRUE(dialogs.empty());
      EXPECT_EQ(d.before.continued, std::vector<std::string>{PackageFolder() + "/" + c.suggested});
      continue;
    }
    EXPECT_TRUE(d.before.continued.empty());
    ASSERT_EQ(dialogs.size(), 1u);
    const platform::FileDialogOptions& o = dialogs[0].first;
    EXPECT_EQ(o.mode, platform::FileDialogMode::kSave);
    EXPECT_EQ(o.initial_folder, desktop_);
    EXPECT_EQ(o.initial_name, ReduceToFileName(c.suggested));
    EXPECT_TRUE(o.confirm_overwrite);
    EXPECT_EQ(o.owner, nullptr);
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].description, c.description);
    EXPECT_EQ(o.filters[0].patterns, std::vector<std::string>{c.pattern});
  }
}

TEST_F(DownloadHandlerTest, PackageFolderIsMadeWhenMissingAndNamesNeverReplaceAFile) {
  EngineDownload& first = Begin(1, "../../setup.exe");
  ASSERT_EQ(first.before.continued, std::vector<std::string>{PackageFolder() + "/setup.exe"});
  struct stat st;
  ASSERT_EQ(stat(PackageFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Another package of the same name while the first still runs, then one
  // once it has landed: numbered names, the landed file left alone.
  EngineDownload& second = Begin(2, "setup.exe");
  EXPECT_EQ(second.before.continued, std::vector<std::string>{PackageFolder() + "/setup (1).exe"});
  Complete(first);
  Complete(second);
  ASSERT_TRUE(g_file_set_contents((PackageFolder() + "/setup (2).exe").c_str(), "mine", 4, nullptr));
  EngineDownload& third = Begin(3, "/etc/setup.exe");
  EXPECT_EQ(third.before.continued, std::vector<std::string>{PackageFolder() + "/setup (3).exe"});
  gchar* kept = nullptr;
  ASSERT_TRUE(g_file_get_contents((PackageFolder() + "/setup (2).exe").c_str(), &kept, nullptr, nullptr));
  EXPECT_STREQ(kept, "mine");
  g_free(kept);
}

TEST_F(DownloadHandlerTest, ExistingDownloadsFolderKeepsItsMode) {
  ASSERT_EQ(g_mkdir_with_parents(PackageFolder().c_str(), 0755), 0);
  ASSERT_EQ(g_chmod(PackageFolder().c_str(), 0755), 0);
  Begin(1, "setup.exe");
  struct stat st;
  ASSERT_EQ(stat(PackageFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(DownloadHandlerTest, UnusableOrOverlongNamesAreRefusedWithALogLine) {
  struct Case {
    std::string suggested, logged;
  } cases[] = {
      {std::string(296, 'a') + ".exe", "文件路径超出文件系统的长度限制"},
      {"../..", "文件名不可用"},
      {"\n\n", "文件名不可用：\\x0A\\x0A"},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    log_.clear();
    EngineDownload& d = Begin(++id, c.suggested);
    // Let go without Continue: the engine cancels it.
    EXPECT_TRUE(d.before.continued.empty());
    EXPECT_TRUE(d.before.released);
    EXPECT_TRUE(fake::Platform::Get().file_dialogs.empty());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(c.logged), std::string::npos) << log_[0];
    Fail(d);
    EXPECT_TRUE(TakePosted().empty());
  }
  EXPECT_EQ(handler_->LastPackagePath(), "");
}

TEST_F(DownloadHandlerTest, PackageAndSpreadsheetAtOnceKeepTheirOwnState) {
  EngineDownload& package = Begin(1, "setup.exe");
  EngineDownload& sheet = Begin(2, "report.xls");
  ASSERT_EQ(fake::Platform::Get().file_dialogs.size(), 1u);
  const std::string chosen = root_ + "/月报.xls";
  fake::Platform::Get().AnswerFileDialog({chosen});
  EXPECT_EQ(sheet.before.continued, std::vector<std::string>{chosen});

  Progress(package, 100, 10);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_PROGRESS});
  Progress(sheet, 300, 60);
  EXPECT_TRUE(TakePosted().empty());  // only packages report progress
  EXPECT_EQ(handler_->PackagePercent(), 10);
  Complete(sheet);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_DOWNLOAD_DONE});
  EXPECT_TRUE(handler_->IsDownloadingPackage());
  EXPECT_EQ(handler_->LastPackagePath(), "");
  Progress(package, 900, 90);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_PROGRESS});
  EXPECT_EQ(handler_->PackagePercent(), 90);
  Complete(package);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_INSTALL});
  EXPECT_EQ(handler_->LastPackagePath(), PackageFolder() + "/setup.exe");
  EXPECT_FALSE(handler_->IsDownloadingPackage());
  EXPECT_EQ(log_, std::vector<std::string>{"升级包已下载：" + PackageFolder() + "/setup.exe"});
}

TEST_F(DownloadHandlerTest, CancelledUpgradeStopsOnlyThePackage) {
  EngineDownload& package = Begin(1, "setup.exe");
  EngineDownload& sheet = Begin(2, "report.xls");
  fake::Platform::Get().AnswerFileDialog({root_ + "/r.xls"});
  Progress(package, 10, 1);
  TakePosted();
  upgrade_cancelled = true;  // the progress dialog's button
  EXPECT_FALSE(handler_->IsDownloadingPackage());
  Progress(sheet, 10, 1);
  EXPECT_EQ(sheet.callback->cancels, 0);
  Progress(package, 20, 2);
  EXPECT_EQ(package.callback->cancels, 1);
  EXPECT_FALSE(upgrade_cancelled);
  EXPECT_TRUE(TakePosted().empty());
  Progress(package, 30, 3);  // reports before the engine's cancel lands
  EXPECT_EQ(package.callback->cancels, 1);
  Fail(package);
  Complete(sheet);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_DOWNLOAD_DONE});
  EXPECT_EQ(handler_->LastPackagePath(), "");
}

TEST_F(DownloadHandlerTest, DismissedSaveDialogCancelsOnlyItsOwnDownload) {
  EngineDownload& first = Begin(1, "a.xls");
  EngineDownload& second = Begin(2, "b.txt");
  fake::Platform::Get().AnswerFileDialog({});
  EXPECT_TRUE(first.before.continued.empty());
  EXPECT_TRUE(first.before.released);
  fake::Platform::Get().AnswerFileDialog({root_ + "/b.txt"});
  EXPECT_EQ(second.before.continued, std::vector<std::string>{root_ + "/b.txt"});
  Progress(second, 5, 50);
  EXPECT_EQ(second.callback->cancels, 0);
  Fail(first);
  Complete(second);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_DOWNLOAD_DONE});
  EXPECT_TRUE(log_.empty());
}

TEST_F(DownloadHandlerTest, ProgressPostsOnlyForPackagesAfterTheFirstBytes) {
  struct Case {
    std::string name;
    int64_t received;
    bool posts;
  } cases[] = {
      {"setup.exe", 0, false},
      {"setup.exe", 1, true},
      {"report.xls", 0, false},
      {"report.xls", 4096, false},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.received));
    EngineDownload& d = Begin(++id, c.name);
    fake::Platform::Get().AnswerFileDialog({root_ + "/" + c.name});
    Progress(d, c.received, -1);
    EXPECT_EQ(TakePosted(), c.posts ? std::vector<int>{ID_UPGRADE_PROGRESS} : std::vector<int>{});
    Fail(d);
  }
}

TEST_F(DownloadHandlerTest, PendingCancelStaysWithTheRunningPackageNotTheNextOne) {
  EngineDownload& old_package = Begin(1, "setup.exe");
  Progress(old_package, 10, 1);
  upgrade_cancelled = true;
  // The page offers the package again before the old one reports.
  EngineDownload& new_package = Begin(2, "setup.exe");
  EXPECT_FALSE(upgrade_cancelled);
  EXPECT_TRUE(handler_->IsDownloadingPackage());
  TakePosted();
  Progress(new_package, 10, 1);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_PROGRESS});
  EXPECT_EQ(new_package.callback->cancels, 0);
  Progress(old_package, 20, 2);
  EXPECT_EQ(old_package.callback->cancels, 1);
  EXPECT_TRUE(TakePosted().empty());
}

TEST_F(DownloadHandlerTest, PackageCompletingAfterCancelIsRemovedAndNotInstalled) {
  EngineDownload& package = Begin(1, "setup.exe");
  Progress(package, 10, 99);
  TakePosted();
  upgrade_cancelled = true;
  Complete(package);
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_FALSE(g_file_test((PackageFolder() + "/setup.exe").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(handler_->LastPackagePath(), "");
}

}  // namespace
