#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/log.h"

namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quorvel-log-XXXXXX";
    root = mkdtemp(tmpl);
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
  void Touch(const std::string& name, int64_t mtime) {
    std::ofstream(folder + name) << "x";
    struct utimbuf t{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    utime((folder + name).c_str(), &t);
  }
  std::string root, folder;
};

TEST(LogName, YearAndTwoDigitMonthAndDay) {
  struct Case {
    platform::LocalDate date;
    const char* name;
  } cases[] = {{{2026, 1, 5}, "log20260105.txt"}, {{2026, 12, 31}, "log20261231.txt"}, {{999, 10, 1}, "log9991001.txt"}};
  for (const Case& c : cases) EXPECT_EQ(LogFileName(c.date), c.name);
}

TEST_F(LogTest, EntriesAppendAsLinesOfTheDaysFile) {
  platform::LocalDate jan5{2027, 1, 5}, jan6{2027, 1, 6};
  AppendLogLineIn(folder, jan5, "first");
  AppendLogLineIn(folder, jan5, "");
  AppendLogLineIn(folder, jan5, "two\nlines");
  AppendLogLineIn(folder, jan6, "next day");
  EXPECT_EQ(Read(folder + "log20270105.txt"), "first\n\ntwo\nlines\n");
  EXPECT_EQ(Read(folder + "log20270106.txt"), "next day\n");
}

TEST_F(LogTest, TextIsStoredInTheLocaleCharset) {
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
  EXPECT_EQ(stored.substr(stored.size() - 4), " ok\n");
  EXPECT_EQ(stored.find("价"), std::string::npos);
  EXPECT_NE(stored.find('?'), std::string::npos);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(LogTest, EntryEndsAtFirstNul) {
  AppendLogLineIn(folder, {2027, 3, 1}, std::string("kept\0dropped", 12));
  EXPECT_EQ(Read(folder + "log20270301.txt"), "kept\n");
}

TEST_F(LogTest, MissingOrUnusableFolderLosesTheEntryQuietly) {
  AppendLogLineIn(root + "/absent/", {2027, 1, 1}, "lost");
  EXPECT_FALSE(fs::exists(root + "/absent"));
  // A file standing where the folder should be: nothing can be created in it
  // (running as root, permissions alone would not stop the write).
  std::ofstream(root + "/blocked") << "file";
  AppendLogLineIn(root + "/blocked/", {2027, 1, 1}, "lost");
  EXPECT_EQ(Read(root + "/blocked"), "file");
  PurgeOldLogsIn(root + "/absent/", 30, 1'000'000'000);
}

TEST_F(LogTest, PurgeDeletesTxtFilesOlderThanTheLimit) {
  const int64_t now = 2'000'000'000;
  const int64_t day = 86400;
  Touch("log29.txt", now - 29 * day);
  Touch("log30.txt", now - 30 * day);  // exactly the limit: stays
  Touch("log30plus.txt", now - 30 * day - 1);
  Touch("other31.txt", now - 31 * day);
  Touch("keep31.log", now - 31 * day);
  PurgeOldLogsIn(folder, 30, now);
  EXPECT_TRUE(fs::exists(folder + "log29.txt"));
  EXPECT_TRUE(fs::exists(folder + "log30.txt"));
  EXPECT_FALSE(fs::exists(folder + "log30plus.txt"));
  EXPECT_FALSE(fs::exists(folder + "other31.txt"));
  EXPECT_TRUE(fs::exists(folder + "keep31.log"));
}

}  // namespace
