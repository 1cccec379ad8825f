// The firewall flag in qvdesk.ini, read and written through the platform's
// profile functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/firewall.h"
#include "tests/support/os.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder per test.
class FirewallFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::MakeTempFolder("quorvel-firewall");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(FirewallFlag, RegistersWhileTheFlagIsMissingOrZero) {
  struct Case {
    const char* name;
    const char* ini;  // null: no file
    bool registers;
    int flag_after;
  };
  const std::vector<Case> cases = {
      {"no file", nullptr, true, 1},
      {"no section", "[other]\nkey=v\n", true, 1},
      {"zero", "[addFirewall]\nisAdd=0\n", true, 1},
      {"one", "[addFirewall]\nisAdd=1\n", false, 1},
      {"other non-zero", "[addFirewall]\nisAdd=7\n", false, 7},
      {"not a number", "[addFirewall]\nisAdd=yes\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = dir_ / c.name;
    fs::create_directories(folder);
    if (c.ini) Write(folder / "qvdesk.ini", c.ini);
    int calls = 0;
    EXPECT_EQ(CheckFirewallFlagIn(folder.string(), [&] { ++calls; }), c.registers);
    EXPECT_EQ(calls, c.registers ? 1 : 0);
    EXPECT_EQ(platform::GetPrivateProfileInt("addFirewall", "isAdd", -1, (folder / "qvdesk.ini").string()), c.flag_after);
  }
}

TEST_F(FirewallFlag, WritingKeepsTheRestOfTheFile) {
  const std::string ini = (dir_ / "qvdesk.ini").string();
  Write(ini, "# kept comment\n[other]\nkey=value\n\n[addFirewall]\nisAdd=0\nnote=x\n");
  EXPECT_TRUE(CheckFirewallFlagIn(dir_.string(), [] {}));
  std::string text = Read(ini);
  for (const char* part : {"# kept comment", "[other]", "key=value", "note=x", "isAdd=1"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  EXPECT_EQ(text.find("isAdd=0"), std::string::npos);
  EXPECT_FALSE(CheckFirewallFlagIn(dir_.string(), [] {}));
}

// Root writes through any permission bits, so the folder is made a plain
// file: nothing can be created beneath it, whoever asks.
TEST_F(FirewallFlag, UnwritableFolderRegistersAtEveryStart) {
  fs::path not_a_folder = dir_ / "program";
  Write(not_a_folder, "");
  int calls = 0;
  EXPECT_TRUE(CheckFirewallFlagIn(not_a_folder.string(), [&] { ++calls; }));
  EXPECT_TRUE(CheckFirewallFlagIn(not_a_folder.string(), [&] { ++calls; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(platform::WritePrivateProfileString("addFirewall", "isAdd", "1", (not_a_folder / "qvdesk.ini").string()));
}

TEST_F(FirewallFlag, ProfileReadsLeadingDigits) {
  const std::string ini = (dir_ / "a.ini").string();
  // An empty value is left to each backend's test: Windows' own function
  // (under Wine) answers the default for it, the Linux one 0.
  Write(ini, "[s]\nplain=42\nsigned=-3\ntrailing=12abc\nletter=B12\n");
  for (auto [key, want] : std::vector<std::pair<const char*, int>>{
           {"plain", 42}, {"signed", -3}, {"trailing", 12}, {"letter", 0}, {"missing", 99}})
    EXPECT_EQ(platform::GetPrivateProfileInt("s", key, 99, ini), want) << key;
  EXPECT_EQ(platform::GetPrivateProfileInt("nosection", "plain", 99, ini), 99);
}

}  // namespace
