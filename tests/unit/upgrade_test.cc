// Installing an upgrade package: checked copies of signed and damaged
// programs (made by tests/fixtures/make_signed_pe.py) on the fake desktop and
// message boxes, with real files and the real signature check.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser/download_handler.h"
#include "resources/build_settings.h"
#include "shell/upgrade.h"
#include "tests/fakes/fake_platform.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSigner[] = "Quorvel Software Co., Ltd.";
constexpr char kPackageName[] = "Quorvel餐饮管理系统.exe";
// Only passed along and compared with the target of the posted message. No window stands behind it
// in these tests.
const HWND kMainWindow = reinterpret_cast<HWND>(0x4D41);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, so a missing file and an empty one look
  // the same here.
  return {std::istreambuf_iterator<char>(in), {}};
}

// The mask drops the file type and keeps the permission bits along with set-user-id, set-group-id
// and sticky, so a stray special bit fails a comparison too. A missing file gives 0.
unsigned Mode(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Lists folders as well as files, relative to the given folder and in no particular order.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code a folder that does not exist gives the end iterator at once and not an
  // exception. Tests can so ask for an empty folder whether or not it was ever made.
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
    found.push_back(fs::relative(it->path(), folder).string());
  return found;
}

class UpgradeTest : public ::testing::Test {
 protected:
  // The fixtures are made once per test process.
  static void SetUpTestSuite() {
    char* dir = g_dir_make_tmp("quorvel-upgrade-fixtures-XXXXXX", nullptr);
    if (!dir) {
      // Only noted here. SetUp asserts that the note is empty, so each test fails with the reason.
      setup_error_ = "cannot make a temporary folder";
      return;
    }
    fixtures_ = dir;
    g_free(dir);
    std::string script = std::string(QUORVEL_FIXTURES_DIR) + "/make_signed_pe.py";
    std::string out_dir = fixtures_;
    // g_spawn_sync wants writable strings, hence data() on local copies. They stay valid because
    // the call returns only after the script has ended.
    char* argv[] = {const_cast<char*>("python3"), script.data(), out_dir.data(), nullptr};
    gchar* err = nullptr;
    gint status = 0;
    // A true result only says that the script was started and waited for. Whether it worked is in
    // the status, which also covers an end by a signal.
    if (!g_spawn_sync(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, &err, &status, nullptr) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      setup_error_ = std::string("fixture generation failed: ") + (err ? err : "");
    // err is null when the script could be started, and g_free accepts that.
    g_free(err);
  }
  static void TearDownTestSuite() {
    if (!fixtures_.empty()) fs::remove_all(fixtures_);
  }

  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, which could do nothing
    // without the fixtures.
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
    fake::Platform::Get().Reset();
    char* dir = g_dir_make_tmp("quorvel-upgrade-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root = dir;
    g_free(dir);
    fs::create_directories(root / "Downloads");
    // Filled in the order of the fields. Neither the folder for copies nor the desktop folder is
    // created here, so the code under test has to do it. The log function keeps a pointer to this
    // fixture, which owns the settings and so outlives them.
    settings = {kSigner, {fixtures_ + "/root.pem", ""}, (root / "data" / "packages").string(),
                (root / "Desktop").string(), [this](const std::string& line) { log += line + "\n"; }, {}};
  }
  void TearDown() override {
    fs::remove_all(root);
    // The flag is a global that outlives the fixture. A failed test could leave it set for the
    // next one.
    upgrade_cancelled = false;
  }

  // The fixture under the package's usual name in the Downloads folder.
  std::string Offer(const std::string& fixture) {
    fs::path package = root / "Downloads" / kPackageName;
    // Several cases offer their fixture under the same name, so an earlier file has to give way.
    fs::copy_file(fs::path(fixtures_) / fixture, package, fs::copy_options::overwrite_existing);
    return package.string();
  }

  void ExpectFailureBox() {
    const std::vector<fake::ShownBox>& boxes = fake::Platform::Get().boxes;
    // Has to hold before the entry is read. It also makes sure that one failure is not explained
    // twice.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, std::optional<std::string>("提示"));
    EXPECT_EQ(boxes[0].flags, MB_OK);
    // The exact wording is checked in a test of its own; here it matters that the official address
    // was filled in.
    EXPECT_EQ(boxes[0].text, UpgradeFailureText(kOfficialSiteUrl));
  }

  // Static, because the test framework makes a new fixture object for each test while these are
  // set once for the suite.
  static inline std::string fixtures_;
  static inline std::string setup_error_;
  fs::path root;
  UpgradeSettings settings;
  std::string log;
};

TEST_F(UpgradeTest, FailureTextJoinsThePiecesWithTheSiteInPlace) {
  EXPECT_EQ(UpgradeFailureText("https://example.test/dl"),
            "\t\t\t此次软件升级失败\n\n"
            "（提示：若在升级过程中出现操作系统的提示框，为了避免升级失败，请点击 运行 按钮）\n\n"
            "对于升级失败的处理办法：\n"
            "1.在下次登录软件时，再升级\n"
            "2.在 电脑上的下载文件夹中 找到 Quorvel餐饮管理系统.exe ,然后双击它进行升级安装（安装前请关闭运行的此软件）\n"
            "3.上官网下载最新版本（官网网址：https://example.test/dl），下载完后进行手动升级安装（安装前请关闭运行的此软件）\n");
}

TEST_F(UpgradeTest, SignedPackageStartsAsAPrivateCopyOnTheDesktopAndTheClientCloses) {
  // The same course for both signed programs. The fake platform is reset in each round, so the
  // counts below start from nothing.
  for (const char* fixture : {"valid_sha256.exe", "valid64_sha1.exe"}) {
    SCOPED_TRACE(fixture);
    fake::Platform::Get().Reset();
    const std::string package = Offer(fixture);
    EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kStarted);

    const std::vector<fake::LaunchedFile>& launched = fake::Platform::Get().launched;
    ASSERT_EQ(launched.size(), 1u);
    const fs::path copy = launched[0].path;
    // A copy of its own, in a folder nobody else can write to, not the download.
    EXPECT_EQ(copy.parent_path().parent_path(), settings.copies_folder);
    EXPECT_EQ(copy.filename(), kPackageName);
    // What was launched is byte for byte the offered package.
    EXPECT_EQ(launched[0].bytes, ReadFile(package));
    EXPECT_EQ(Mode(settings.copies_folder), 0700u);
    EXPECT_EQ(Mode(copy.parent_path()), 0700u);
    // Only the owner can read or write the copy, and it has no execute bit.
    EXPECT_EQ(Mode(copy), 0600u);
    EXPECT_EQ(launched[0].working_folder, settings.desktop_folder);
    EXPECT_TRUE(fs::is_directory(settings.desktop_folder));  // made when missing

    const std::vector<fake::PostedMessage> posted = fake::Platform::Get().TakePosted();
    // One message, to the main window: the client is asked to close so that the installer can
    // replace it.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, kMainWindow);
    EXPECT_EQ(posted[0].message, WM_CLOSE);
    EXPECT_TRUE(fake::Platform::Get().boxes.empty());
    EXPECT_TRUE(fs::exists(package));
  }
  EXPECT_NE(log.find("升级包已启动："), std::string::npos) << log;
}

// Copies are kept for a while because an installer may still be running from one. The age limit
// lies between 23 and 25 hours, and the cleaning happens while a new package is installed.
TEST_F(UpgradeTest, CopiesOfEarlierUpgradesGoOnceADayOld) {
  const fs::path copies = settings.copies_folder;
  // The last name is as old as the first but does not look like a folder for a copy, so it must
  // stay.
  for (const char* name : {"package-old", "package-recent", "other-old"}) {
    fs::create_directories(copies / name);
    std::ofstream(copies / name / "setup.exe") << "MZ";
  }
  const auto now = fs::file_time_type::clock::now();
  // Set after the files were written, because creating a file in a folder renews the folder's
  // time.
  fs::last_write_time(copies / "package-old", now - std::chrono::hours(25));
  fs::last_write_time(copies / "package-recent", now - std::chrono::hours(23));
  fs::last_write_time(copies / "other-old", now - std::chrono::hours(25));
  EXPECT_EQ(InstallUpgradePackage(Offer("valid_sha256.exe"), kMainWindow, settings), UpgradeResult::kStarted);
  ASSERT_EQ(fake::Platform::Get().launched.size(), 1u);
  std::vector<std::string> left = FilesUnder(copies);
  // The order of a directory listing is not fixed, so both lists are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  const std::string started = fs::relative(fake::Platform::Get().launched[0].path, copies).string();
  // The folder of the new copy has a name that is not known beforehand, so it is taken from the
  // path that was launched.
  std::vector<std::string> expected = {"other-old", "other-old/setup.exe", "package-recent",
                                       "package-recent/setup.exe", fs::path(started).parent_path().string(),
                                       started};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(UpgradeTest, PackageThatFailsItsCheckIsRenamedExplainedAndNotStarted) {
  struct Case {
    const char* fixture;
    // With false the root is swapped for another one, so a properly signed package fails only for
    // its chain.
    bool test_root;  // else a root that vouches for nothing here
    const char* reason;
  };
  const Case cases[] = {
      {"unsigned.exe", true, "（unsigned）"},
      {"tampered.exe", true, "（bad digest）"},
      {"bad_signature.exe", true, "（bad signature）"},
      {"other_signer.exe", true, "（other signer）"},
      {"expired.exe", true, "（expired）"},
      {"valid_sha256.exe", false, "（untrusted chain）"},
      {"setup.exe", true, "（malformed）"},
      {"past_end.exe", true, "（malformed）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    fake::Platform::Get().Reset();
    log.clear();
    // Set on purpose, so that the check below can show that a refusal clears it.
    upgrade_cancelled = true;
    if (!c.test_root) settings.trust = {fixtures_ + "/other_root.pem", ""};
    const std::string package = Offer(c.fixture);
    // Read before the installation, because a refused package is no longer found under this name
    // afterwards.
    const std::string bytes = ReadFile(package);

    EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kRefused);
    EXPECT_TRUE(fake::Platform::Get().launched.empty());
    // The client stays open when nothing was started.
    EXPECT_TRUE(fake::Platform::Get().TakePosted().empty());
    ExpectFailureBox();
    EXPECT_FALSE(upgrade_cancelled);
    // The advice to double-click the package must not find the untrusted one.
    EXPECT_FALSE(fs::exists(package));
    EXPECT_EQ(ReadFile(package + ".untrusted"), bytes);
    // The refused package must not leave its private copy behind either.
    EXPECT_TRUE(FilesUnder(settings.copies_folder).empty());
    EXPECT_NE(log.find(std::string("升级包签名无效") + c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("升级包已改名：" + package + ".untrusted"), std::string::npos) << log;
    // Puts the usual root back for the next case, since the settings are shared by the loop.
    settings.trust = {fixtures_ + "/root.pem", ""};
  }
}

// Three failures that say nothing against the package itself. They end in kNotStarted and not in
// kRefused, and the file is not renamed, so the advice to start it by hand still works.
TEST_F(UpgradeTest, PackageTheDesktopCannotStartOrThatCannotBeCopiedStaysAndIsExplained) {
  // Refused by the desktop (no application for the type, or it did not start).
  upgrade_cancelled = true;
  fake::Platform::Get().fail_launch = true;
  std::string package = Offer("valid_sha256.exe");
  EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kNotStarted);
  ExpectFailureBox();
  EXPECT_FALSE(upgrade_cancelled);
  EXPECT_TRUE(fake::Platform::Get().TakePosted().empty());
  EXPECT_TRUE(fs::exists(package));
  // The copy had already been made when the launch failed, so it has to be removed again.
  EXPECT_TRUE(FilesUnder(settings.copies_folder).empty());
  EXPECT_NE(log.find("升级包无法启动："), std::string::npos) << log;

  // A trust store that cannot be read says nothing against the package.
  fake::Platform::Get().Reset();
  fake::Platform::Get().fail_launch = false;
  // The package from the first part is still in the Downloads folder and is used again, now with a
  // root file that does not exist.
  settings.trust = {(root / "missing.pem").string(), ""};
  EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kNotStarted);
  ExpectFailureBox();
  EXPECT_TRUE(fake::Platform::Get().launched.empty());
  EXPECT_TRUE(fs::exists(package));
  EXPECT_NE(log.find("升级包签名无效（unreadable）"), std::string::npos) << log;

  // Gone before it could be copied: nothing is checked, renamed or started.
  fake::Platform::Get().Reset();
  fs::remove(package);
  EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kNotStarted);
  ExpectFailureBox();
  EXPECT_TRUE(fake::Platform::Get().launched.empty());
  // Shows that no renamed file was left either, which a check for the old name alone would miss.
  EXPECT_TRUE(FilesUnder(root / "Downloads").empty());
  EXPECT_TRUE(FilesUnder(settings.copies_folder).empty());
  EXPECT_NE(log.find("升级包无法复制："), std::string::npos) << log;
}

TEST_F(UpgradeTest, NothingWithoutABrowserHandler) {
  // Without a browser handler there is no package to ask for. The command must return quietly,
  // with neither a box nor a request to close.
  OnUpgradeInstallCommand(nullptr, kMainWindow);
  EXPECT_TRUE(fake::Platform::Get().boxes.empty());
  EXPECT_TRUE(fake::Platform::Get().TakePosted().empty());
}

}  // namespace
