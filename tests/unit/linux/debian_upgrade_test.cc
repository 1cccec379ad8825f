// Installing a Debian upgrade package: packages and keys made by
// tests/fixtures/make_signed_debs.py, the real check, the fake installer
// and message boxes.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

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

// Every fixture is offered under this one name, so a verdict can't come from the file name:
// older.deb also arrives as 2.2.2 and must still be refused.
constexpr char kPackageName[] = "quorvel-client_2.2.2_amd64.deb";
// Never a real window; the value only has to match the hwnd of the posted WM_CLOSE.
const HWND kMainWindow = reinterpret_cast<HWND>(0x4D42);

// Reads up to the end-of-stream iterator that {} stands for. A file that can't be opened gives an
// empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DebianUpgradeTest : public ::testing::Test {
 protected:
  // Only the packages these tests use, once per test process.
  static void SetUpTestSuite() {
    char* dir = g_dir_make_tmp("quorvel-deb-fixtures-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    fixtures_ = dir;
    g_free(dir);
    const std::string script = std::string(QUORVEL_FIXTURES_DIR) + "/make_signed_debs.py";
    // The script gets the output folder first, then the packages to make. A new test's fixture has
    // to be added here, before the nullptr that ends the list.
    const char* argv[] = {"python3",          script.c_str(),       fixtures_.c_str(), "accepted-xz.deb",
                          "unsigned.deb",     "other-key.deb",      "older.deb",       "other-package.deb",
                          "wrong-architecture.deb", nullptr};
    gchar* err = nullptr;
    gint status = 0;
    // A failure is only recorded here; SetUp then fails each test with the text. err stays null
    // when python3 ran but exited non-zero, so the message then has no detail after the colon.
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
                      nullptr, &err, &status, nullptr) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      setup_error_ = std::string("fixture generation failed: ") + (err ? err : "");
    g_free(err);
  }
  static void TearDownTestSuite() {
    // Empty when the temporary folder could not be made, and then there is nothing to remove.
    if (!fixtures_.empty()) fs::remove_all(fixtures_);
  }

  void SetUp() override {
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
    fake::Platform::Get().Reset();
    char* dir = g_dir_make_tmp("quorvel-deb-upgrade-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root = dir;
    g_free(dir);
    // Only Downloads is made here. The copies folder, data/packages, exists only once the code
    // under test has created it, and fs::is_empty throws on a missing folder.
    fs::create_directories(root / "Downloads");
    // The first line of vendor.fpr goes into the settings and is also the signer expected in the
    // log.
    std::ifstream fpr(fixtures_ + "/vendor.fpr");
    std::getline(fpr, vendor);
    settings = {"Quorvel Software Co., Ltd.",
                {},
                (root / "data" / "packages").string(),
                (root / "Desktop").string(),
                [this](const std::string& line) { log += line + "\n"; },
                {fixtures_ + "/vendor.gpg", vendor, "quorvel-client", "amd64", "2.2.1"}};
  }
  // upgrade_cancelled outlives the fixture object, so a test that sets it and stops early would
  // pass it on to the next one.
  void TearDown() override {
    fs::remove_all(root);
    upgrade_cancelled = false;
  }

  std::string Offer(const std::string& fixture) {
    fs::path package = root / "Downloads" / kPackageName;
    fs::copy_file(fs::path(fixtures_) / fixture, package, fs::copy_options::overwrite_existing);
    return package.string();
  }

  // Exactly one box is required, so a second message fails the check too. The size is tested first
  // because boxes[0] needs an element.
  bool FailureBoxShown() {
    const std::vector<fake::ShownBox>& boxes = fake::Platform::Get().boxes;
    return boxes.size() == 1 && boxes[0].owner == nullptr &&
           boxes[0].caption == std::optional<std::string>("提示") &&
           boxes[0].text == UpgradeFailureText(kOfficialSiteUrl);
  }
  bool ClosePosted() {
    for (const fake::PostedMessage& m : fake::Platform::Get().TakePosted())
      if (m.hwnd == kMainWindow && m.message == WM_CLOSE) return true;
    return false;
  }

  // Static because SetUpTestSuite fills them once for all tests; the members below are new for
  // each test, as GoogleTest builds a fresh fixture object every time.
  static inline std::string fixtures_;
  static inline std::string setup_error_;
  fs::path root;
  std::string vendor;
  UpgradeSettings settings;
  std::string log;
};

TEST_F(DebianUpgradeTest, AcceptedPackageGoesToTheInstallerAsAPrivateCopyAndTheClientClosesWhenItIsDone) {
  const std::string package = Offer("accepted-xz.deb");
  EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kInstalling);

  std::vector<fake::DebianInstall>& installs = fake::Platform::Get().debian_installs;
  ASSERT_EQ(installs.size(), 1u);
  const fs::path copy = installs[0].path;
  // Two levels up, because the copy lies in a subfolder of its own:
  // data/packages/<subfolder>/quorvel-client_2.2.2_amd64.deb.
  EXPECT_EQ(copy.parent_path().parent_path(), settings.copies_folder);
  EXPECT_EQ(copy.filename(), kPackageName);
  EXPECT_EQ(installs[0].bytes, ReadFile(package));
  EXPECT_EQ(installs[0].working_folder, settings.desktop_folder);
  EXPECT_TRUE(fake::Platform::Get().launched.empty());  // not the Windows path
  // Nothing closes while the installer works.
  EXPECT_FALSE(ClosePosted());

  // The fake keeps the callback and the test calls it by hand, which is what lets the check above
  // look at the time before the installer finishes.
  installs[0].done({true, platform::PackageInstaller::kPackageKit, "/transaction/1"});
  EXPECT_TRUE(ClosePosted());
  EXPECT_TRUE(fake::Platform::Get().boxes.empty());
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(package));
  // Compares the whole log, so an extra line or a changed order fails as well.
  EXPECT_EQ(log, "升级包已交给安装程序：" + copy.string() + "（签名者：" + vendor + "，版本：2.2.2）\n" +
                     "升级包已由安装程序接手：" + copy.string() + "（PackageKit）\n");
}

TEST_F(DebianUpgradeTest, InstallerFailureShowsTheTextAndKeepsTheDownload) {
  const std::string package = Offer("accepted-xz.deb");
  // Set beforehand so that the check after the failure proves the flag was cleared, not just never
  // set.
  upgrade_cancelled = true;
  ASSERT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kInstalling);
  std::vector<fake::DebianInstall>& installs = fake::Platform::Get().debian_installs;
  ASSERT_EQ(installs.size(), 1u);
  const fs::path copy = installs[0].path;

  installs[0].done({false, platform::PackageInstaller::kPackageKit, "Failed to obtain authentication. (error 4)"});
  EXPECT_TRUE(FailureBoxShown());
  EXPECT_FALSE(ClosePosted());
  EXPECT_FALSE(upgrade_cancelled);
  EXPECT_FALSE(fs::exists(copy));
  // The copy's own subfolder has to go with it.
  EXPECT_FALSE(fs::exists(copy.parent_path()));
  EXPECT_TRUE(fs::exists(package));  // a signed package: the text's advice may use it
  // The searched text stops before "(error 4)", so the test leaves open how that part is logged.
  EXPECT_NE(log.find("升级包无法安装：" + copy.string() + "：PackageKit：Failed to obtain authentication."),
            std::string::npos)
      << log;
}

TEST_F(DebianUpgradeTest, RefusedPackagesAreRenamedWithTheReasonLogged) {
  const std::pair<const char*, const char*> cases[] = {
      {"unsigned.deb", "unsigned"},         {"other-key.deb", "other key"},
      {"older.deb", "not newer"},           {"other-package.deb", "other package"},
      {"wrong-architecture.deb", "wrong architecture"},
  };
  for (const auto& [fixture, word] : cases) {
    SCOPED_TRACE(fixture);
    // FailureBoxShown wants a single box and the log check below starts at position 0, so
    // leftovers from the previous case would fail this one.
    fake::Platform::Get().Reset();
    log.clear();
    const std::string package = Offer(fixture);
    EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kRefused);
    EXPECT_TRUE(fake::Platform::Get().debian_installs.empty());
    EXPECT_TRUE(FailureBoxShown());
    EXPECT_FALSE(ClosePosted());
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(fs::exists(package + ".untrusted"));
    // rfind with position 0 matches only at the start, so the refusal must be the first thing
    // logged; what follows the last colon is not checked.
    EXPECT_EQ(log.rfind(std::string("升级包签名无效（") + word + "）：" + package + "：", 0), 0u) << log;
    EXPECT_NE(log.find("升级包已改名：" + package + ".untrusted"), std::string::npos) << log;
    // No copy is left.
    EXPECT_TRUE(fs::is_empty(settings.copies_folder));
    // Otherwise the next case would find this file and pass its rename check without any rename.
    fs::remove(package + ".untrusted");
  }
}

TEST_F(DebianUpgradeTest, AnUnreadableKeyringSaysNothingAgainstThePackage) {
  // Nothing creates this file. A keyring that can't be read gives kNotStarted, not kRefused, and
  // the download keeps its name.
  settings.debian.keyring = (root / "missing.gpg").string();
  const std::string package = Offer("accepted-xz.deb");
  EXPECT_EQ(InstallUpgradePackage(package, kMainWindow, settings), UpgradeResult::kNotStarted);
  EXPECT_TRUE(fake::Platform::Get().debian_installs.empty());
  EXPECT_TRUE(FailureBoxShown());
  EXPECT_TRUE(fs::exists(package));
  EXPECT_FALSE(fs::exists(package + ".untrusted"));
}

}  // namespace
