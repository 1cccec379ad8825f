// The download handler on fake engine objects, with real files in a
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "browser/download_handler.h"
#include "browser/download_names.h"
#include "resources/resource.h"
#include "tests/fakes/fake_engine.h"
#include "tests/fakes/fake_platform.h"
#include "tests/support/os.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// A UTF-8 path as the file system takes it (on Windows a narrow path would be
// read in the ANSI code page).
fs::path U8(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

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

TEST(DownloadNames, ShortenedNamesKeepTheirExtensionAndWholeCharacters) {
  const std::string han = "报";  // 3 bytes
  struct Case {
    std::string name;
    size_t max;
    std::string expected;
  } cases[] = {
      {"setup.exe", 9, "setup.exe"},
      {"setup.exe", 8, "setu.exe"},
      {"update.exe.zip", 10, "update.zip"},
      {han + han + han + ".xls", 12, han + han + ".xls"},
      {han + han + han + ".xls", 11, han + han + ".xls"},
      {han + han + han + ".xls", 9, han + ".xls"},  // never half a character
      {"ab .exe", 6, "ab.exe"},                      // no blank before the extension
      {"noextension", 5, "noext"},
      {"a.verylongextension", 10, ""},
      {"abc.exe", 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortenedName(c.name, c.max), c.expected) << c.name << " " << c.max;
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
  std::string GetStartupUrl() override { return "http://saas.example.com.cn/client?version=2.2.1"; }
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
    root_ = test_support::MakeTempFolder("quorvel-downloads");
    ASSERT_FALSE(root_.empty());
    documents_ = root_ + "/home/Documents";
    desktop_ = root_ + "/home/Desktop";
    handler_ = new DownloadHandler(
        state_, {[this] { return documents_; }, [this] { return desktop_; },
                 [this](const std::string& line) { log_.push_back(line); }});
  }
  void TearDown() override {
    fake::Platform::Get().Reset();
    upgrade_cancelled = false;
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    ASSERT_FALSE(error) << error.message();
  }

  std::string PackageFolder() { return platform::JoinPath(documents_, "Downloads"); }
  std::string InPackageFolder(const std::string& name) { return platform::JoinPath(PackageFolder(), name); }

  // Asked for by a page of the service unless the test names another.
  EngineDownload& Begin(uint32_t id, const std::string& suggested,
                        const std::string& referrer = "http://a.saas.example.com.cn/desk") {
    auto& d = downloads_[id] = std::make_unique<EngineDownload>(id);
    d->item->referrer = referrer;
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
    ASSERT_TRUE(std::ofstream(U8(d.item->full_path), std::ios::binary) << "data");
    handler_->OnDownloadUpdated(browser_, d.item, d.callback);
  }
  // Ends it short of completion: a cancel of the client's own unless a
  // reason says otherwise.
  void Fail(EngineDownload& d, cef_download_end_reason_t reason = CEF_DOWNLOAD_END_CANCELLED,
            const std::string& detail = "") {
    d.item->in_progress = false;
    d.item->end_reason = reason;
    d.item->end_detail = detail;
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
      EXPECT_EQ(d.before.continued, std::vector<std::string>{InPackageFolder(c.suggested)});
      Fail(d);  // one upgrade at a time: out of the next one's way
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
  ASSERT_EQ(first.before.continued, std::vector<std::string>{InPackageFolder("setup.exe")});
  ASSERT_TRUE(fs::is_directory(PackageFolder()));
  if (auto mode = test_support::FolderModeBits(PackageFolder())) {
    EXPECT_EQ(*mode & 0777, 0700u);
  }
  // Packages of the same name once the earlier ones have landed and been
  // checked: numbered names, the landed files left alone.
  Complete(first);
  handler_->TakeCompletedPackage();
  handler_->EndPackageCheck(false);
  EngineDownload& second = Begin(2, "setup.exe");
  EXPECT_EQ(second.before.continued, std::vector<std::string>{InPackageFolder("setup (1).exe")});
  Complete(second);
  handler_->TakeCompletedPackage();
  handler_->EndPackageCheck(false);
  ASSERT_TRUE(std::ofstream(InPackageFolder("setup (2).exe"), std::ios::binary) << "mine");
  EngineDownload& third = Begin(3, "/etc/setup.exe");
  EXPECT_EQ(third.before.continued, std::vector<std::string>{InPackageFolder("setup (3).exe")});
  std::string kept;
  std::getline(std::ifstream(InPackageFolder("setup (2).exe"), std::ios::binary), kept);
  EXPECT_EQ(kept, "mine");
}

TEST_F(DownloadHandlerTest, ExistingDownloadsFolderKeepsItsMode) {
  fs::create_directories(PackageFolder());
  fs::permissions(PackageFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  Begin(1, "setup.exe");
  if (auto mode = test_support::FolderModeBits(PackageFolder())) {
    EXPECT_EQ(*mode & 0777, 0755u);
  }
}

TEST_F(DownloadHandlerTest, UnusableNamesAreRefusedWithALogLine) {
  struct Case {
    std::string suggested, logged;
  } cases[] = {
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
  EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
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
  EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
  Progress(package, 900, 90);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_PROGRESS});
  EXPECT_EQ(handler_->PackagePercent(), 90);
  Complete(package);
  EXPECT_EQ(TakePosted(), std::vector<int>{ID_UPGRADE_INSTALL});
  EXPECT_EQ(handler_->TakeCompletedPackage(), InPackageFolder("setup.exe"));
  EXPECT_FALSE(handler_->IsDownloadingPackage());
  EXPECT_EQ(log_, std::vector<std::string>{"升级包已下载：" + InPackageFolder("setup.exe")});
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
  EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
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

// One upgrade at a time: while a package downloads, waits for its check or
// is being checked, every other package request is refused with a log
// line; after an installer has started, for good.
TEST_F(DownloadHandlerTest, OnePackageAtATimeEachCompletionQueuedOnceWithItsPath) {
  const std::string refused = "升级包下载已拒绝：另一个升级正在进行：setup.exe";
  auto ExpectRefused = [&](uint32_t id) {
    log_.clear();
    EngineDownload& d = Begin(id, "setup.exe");
    EXPECT_TRUE(d.before.continued.empty());
    EXPECT_TRUE(d.before.released);
    EXPECT_EQ(log_, std::vector<std::string>{refused});
    Fail(d);
  };
  EngineDownload& first = Begin(1, "setup.exe");
  Progress(first, 10, 1);
  ExpectRefused(2);
  Complete(first);
  ExpectRefused(3);  // waiting for its check
  EXPECT_EQ(handler_->TakeCompletedPackage(), InPackageFolder("setup.exe"));
  EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);  // each once
  ExpectRefused(4);  // being checked
  handler_->EndPackageCheck(false);
  EngineDownload& next = Begin(5, "setup.exe");
  EXPECT_EQ(next.before.continued, std::vector<std::string>{InPackageFolder("setup (1).exe")});
  Complete(next);
  EXPECT_EQ(handler_->TakeCompletedPackage(), InPackageFolder("setup (1).exe"));
  handler_->EndPackageCheck(true);
  ExpectRefused(6);
  ExpectRefused(7);
  EXPECT_EQ(TakePosted(), (std::vector<int>{ID_UPGRADE_PROGRESS, ID_UPGRADE_INSTALL, ID_UPGRADE_INSTALL}));
  // Other files still go through the save dialog meanwhile.
  Begin(8, "report.xls");
  EXPECT_EQ(fake::Platform::Get().file_dialogs.size(), 1u);
}

// A package goes silently only for a page of the service's site; from
// anywhere else, or from nobody known, it is a file like any other.
TEST_F(DownloadHandlerTest, PackagesFromOtherSitesGoThroughTheSaveDialog) {
  struct Case {
    std::string referrer;
    bool silent;
  } cases[] = {
      {"http://saas.example.com.cn/client", true},
      {"http://b.saas.example.com.cn:8080/x", true},
      {"client://pages/error", true},
      {"http://other.com.cn/ad", false},
      {"https://saas.example.com.cn/", false},  // another scheme
      {"about:blank", false},
      {"", false},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.referrer);
    fake::Platform::Get().file_dialogs.clear();
    log_.clear();
    EngineDownload& d = Begin(++id, "setup.exe", c.referrer);
    if (c.silent) {
      EXPECT_EQ(d.before.continued, std::vector<std::string>{InPackageFolder("setup.exe")});
      EXPECT_TRUE(fake::Platform::Get().file_dialogs.empty());
      Fail(d);
      continue;
    }
    EXPECT_TRUE(d.before.continued.empty());
    ASSERT_EQ(fake::Platform::Get().file_dialogs.size(), 1u);
    EXPECT_EQ(fake::Platform::Get().file_dialogs[0].first.initial_folder, desktop_);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "升级包不是来自服务的网站，按普通文件下载：setup.exe（来源：" +
                           (c.referrer.empty() ? std::string("未知") : c.referrer) + "）");
    // Saved where the user says, it is a finished file, never an upgrade.
    fake::Platform::Get().AnswerFileDialog({root_ + "/setup.exe"});
    Complete(d);
    EXPECT_EQ(TakePosted(), std::vector<int>{ID_DOWNLOAD_DONE});
    EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
  }
}

TEST_F(DownloadHandlerTest, PackageCompletingAfterCancelIsRemovedAndNotInstalled) {
  EngineDownload& package = Begin(1, "setup.exe");
  Progress(package, 10, 99);
  TakePosted();
  upgrade_cancelled = true;
  Complete(package);
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_FALSE(fs::exists(InPackageFolder("setup.exe")));
  EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
}

// Every way a wanted download can end short of its file is said: a log line
// and one failure for the main window; a cancel the user asked for is not.
TEST_F(DownloadHandlerTest, FailuresOfWantedDownloadsAreLoggedAndQueuedOnce) {
  struct Case {
    std::string name;
    cef_download_end_reason_t reason;
    bool removed;  // the file went away before the end was reported
    std::string told;
  } cases[] = {
      {"setup.exe", CEF_DOWNLOAD_END_NETWORK, false, "网络连接中断"},
      {"setup.exe", CEF_DOWNLOAD_END_DESTINATION, false, "文件无法写入，磁盘空间不足或没有写入权限"},
      {"setup.exe", CEF_DOWNLOAD_END_ENGINE_CANCELLED, false, "下载被浏览器中止"},
      {"setup.exe", CEF_DOWNLOAD_END_NONE, true, "下载的文件已被删除"},
      {"report.xls", CEF_DOWNLOAD_END_NETWORK, false, "网络连接中断"},
      {"report.xls", CEF_DOWNLOAD_END_NONE, true, "下载的文件已被删除"},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.told);
    log_.clear();
    EngineDownload& d = Begin(++id, c.name);
    const bool package = IsPackageName(c.name);
    if (!package) fake::Platform::Get().AnswerFileDialog({platform::JoinPath(root_, c.name)});
    const std::string path = d.before.continued.at(0);
    Progress(d, 10, 99);
    TakePosted();
    if (c.removed) {
      d.item->in_progress = false;
      d.item->complete = true;
      d.item->full_path = path;  // reported complete, but nothing is there
      handler_->OnDownloadUpdated(browser_, d.item, d.callback);
    } else {
      Fail(d, c.reason, "Error writing to file");
    }
    EXPECT_EQ(TakePosted(), std::vector<int>{ID_DOWNLOAD_ERROR});
    std::optional<DownloadHandler::Failure> failure = handler_->TakeFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->package, package);
    EXPECT_EQ(failure->path, path);
    EXPECT_EQ(failure->reason, c.told);
    EXPECT_FALSE(handler_->TakeFailure());
    EXPECT_EQ(handler_->TakeCompletedPackage(), std::nullopt);
    EXPECT_FALSE(handler_->IsDownloadingPackage());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], (package ? "升级包下载失败：" : "文件下载失败：") + path + "：" + c.told +
                           (c.removed ? "" : "（Error writing to file）"));
  }
  // Cancelled by the user (the upgrade's button, the dismissed dialog): quiet.
  EngineDownload& package = Begin(++id, "setup.exe");
  Progress(package, 10, 5);
  upgrade_cancelled = true;
  Progress(package, 20, 6);
  EngineDownload& sheet = Begin(++id, "report.xls");
  fake::Platform::Get().AnswerFileDialog({});
  log_.clear();
  TakePosted();
  Fail(package);
  Fail(sheet);
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(handler_->TakeFailure());
}

// The engine writes under a temporary name a few bytes longer: a name is
// only good if that fits the folder too. Packages are cut to fit; a name the
// user chose is refused with a box, and the dialog asks again.
TEST_F(DownloadHandlerTest, NamesMustFitWithTheEnginesTemporaryName) {
  ASSERT_TRUE(fs::create_directories(PackageFolder()));
  // The room a name has in a folder, beside the temporary name: the name's
  // limit, or the path's where that is tighter (Windows).
  auto room_in = [](const std::string& folder) {
    const platform::PathLimits limits = platform::PathLimitsOf(folder);
    return std::min(limits.name_max, limits.path_max - folder.size() - 1) - kDownloadTemporaryNameExtra;
  };
  const size_t room = room_in(PackageFolder());
  ASSERT_GT(room, 64u);
  const std::string han = "报";
  struct Case {
    std::string suggested, saved;
  } cases[] = {
      {std::string(room - 4, 'a') + ".exe", std::string(room - 4, 'a') + ".exe"},  // fits as it is
      {std::string(room - 3, 'a') + ".exe", std::string(room - 4, 'a') + ".exe"},
      {std::string(300, 'a') + ".exe", std::string(room - 4, 'a') + ".exe"},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suggested.size());
    log_.clear();
    EngineDownload& d = Begin(++id, c.suggested);
    ASSERT_EQ(d.before.continued, std::vector<std::string>{InPackageFolder(c.saved)});
    if (c.saved != c.suggested) {
      EXPECT_EQ(log_, std::vector<std::string>{"升级包文件名过长，已缩短：" + InPackageFolder(c.saved)});
    }
    Fail(d);
  }
  // Chinese names are cut between characters; a number still fits.
  std::string chinese;
  while (chinese.size() + 4 <= room + 6) chinese += han;
  ASSERT_TRUE(std::ofstream(U8(InPackageFolder(ShortenedName(chinese + ".exe", room))), std::ios::binary) << "x");
  EngineDownload& numbered = Begin(++id, chinese + ".exe");
  ASSERT_EQ(numbered.before.continued.size(), 1u);
  const std::string name = numbered.before.continued[0].substr(PackageFolder().size() + 1);
  EXPECT_LE(name.size(), room);
  const std::string suffix = " (1).exe";
  ASSERT_TRUE(name.ends_with(suffix)) << name;
  // Whole characters only: what is left is the one character repeated.
  std::string whole;
  while (whole.size() < name.size() - suffix.size()) whole += han;
  EXPECT_EQ(name.substr(0, name.size() - suffix.size()), whole);
  Fail(numbered);

  // The save dialog: too long by one byte, then a name that fits.
  auto& dialogs = fake::Platform::Get().file_dialogs;
  EngineDownload& sheet = Begin(++id, "report.xls");
  ASSERT_EQ(dialogs.size(), 1u);
  const size_t dialog_room = room_in(root_);
  const std::string too_long = platform::JoinPath(root_, std::string(dialog_room - 3, 'r') + ".xls");
  log_.clear();
  fake::Platform::Get().AnswerFileDialog({too_long});
  EXPECT_TRUE(sheet.before.continued.empty());
  EXPECT_FALSE(sheet.before.released);
  ASSERT_EQ(fake::Platform::Get().boxes.size(), 1u);
  EXPECT_EQ(fake::Platform::Get().boxes[0].text, DownloadHandler::kNameTooLongText);
  EXPECT_EQ(fake::Platform::Get().boxes[0].caption, std::optional<std::string>("提示"));
  EXPECT_EQ(log_, std::vector<std::string>{"文件名太长，无法保存：" + too_long});
  ASSERT_EQ(dialogs.size(), 1u);  // asked again
  EXPECT_EQ(dialogs[0].first.initial_folder, root_);
  EXPECT_EQ(dialogs[0].first.initial_name, std::string(dialog_room - 3, 'r') + ".xls");
  const std::string fits = platform::JoinPath(root_, std::string(dialog_room - 4, 'r') + ".xls");
  fake::Platform::Get().AnswerFileDialog({fits});
  EXPECT_EQ(sheet.before.continued, std::vector<std::string>{fits});
  EXPECT_EQ(fake::Platform::Get().boxes.size(), 1u);
}

}  // namespace
