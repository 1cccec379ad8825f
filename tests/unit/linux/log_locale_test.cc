// The Linux backend's log text: the locale's character set.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/log.h"
#include "tests/support/os.h"

namespace {

namespace fs = std::filesystem;

class LogLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::MakeTempFolder("quorvel-log");
    ASSERT_FALSE(root.empty());
    // Ends in a slash because the tests append file names straight to it.
    folder = root + "/log/";
    fs::create_directory(folder);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string root, folder;
};

TEST_F(LogLocaleTest, TextIsStoredInTheLocaleCharset) {
  // A null second argument only asks for the current locale. The name is copied into a string
  // because a later setlocale call may overwrite the buffer it came from.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // UTF-8 locale: text stays as it is.
  if (std::setlocale(LC_ALL, "C.UTF-8")) {
    AppendLogLineIn(folder, {2027, 2, 1}, "价格 ok");
    EXPECT_EQ(Read(folder + "log20270201.txt"), "价格 ok\n");
  }
  // An 8-bit locale: characters it cannot hold become '?'.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  AppendLogLineIn(folder, {2027, 2, 2}, "价格 ok");
  std::string stored = Read(folder + "log20270202.txt");
  // The last four bytes are the ASCII tail with its line end. How many '?' replace one character
  // is left open: the checks below ask for at least one.
  EXPECT_EQ(stored.substr(stored.size() - 4), " ok\n");
  EXPECT_EQ(stored.find("价"), std::string::npos);
  EXPECT_NE(stored.find('?'), std::string::npos);
  // The locale belongs to the whole process, so later tests would otherwise run under "C".
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
