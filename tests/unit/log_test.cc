/*
 * Checks the daily text logs: the file name made from a date, entries appended as lines, and old
 * files purged by age. The fixture gives each of its tests a temporary folder, and dates and the
 * current time are passed in as arguments, so results do not hang on the clock. Expected log
 * contents go through StoredText, because line ends on disk differ between systems.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "support/log.h"
#include "tests/support/os.h"

namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::MakeTempFolder("quorvel-log");
    ASSERT_FALSE(root.empty());
    // Joining an empty name leaves a separator at the end, which the tests need: they append file
    // names directly.
    folder = platform::JoinPath(platform::JoinPath(root, "log"), "");
    fs::create_directory(folder);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Takes Unix seconds and converts them to the file clock, whose epoch depends on the standard
  // library, so a raw count would give a wrong age.
  void Touch(const std::string& name, int64_t mtime) {
    std::ofstream(folder + name) << "x";
    const std::chrono::sys_seconds when{std::chrono::seconds(mtime)};
    fs::last_write_time(folder + name, std::chrono::file_clock::from_sys(when));
  }
  std::string root, folder;
};

// Month and day are padded to two digits but the year is not: year 999 gives "log9991001.txt".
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
  // An empty entry still writes its line end, which is the blank line expected below.
  AppendLogLineIn(folder, jan5, "");
  AppendLogLineIn(folder, jan5, "two\nlines");
  AppendLogLineIn(folder, jan6, "next day");
  // Stored as text: with the system's line ends.
  EXPECT_EQ(Read(folder + "log20270105.txt"), test_support::StoredText("first\n\ntwo\nlines\n"));
  EXPECT_EQ(Read(folder + "log20270106.txt"), test_support::StoredText("next day\n"));
}

TEST_F(LogTest, EntryEndsAtFirstNul) {
  // The explicit length 12 (4 + 1 + 7) keeps the NUL and the text after it; without it the string
  // would already end at "kept".
  AppendLogLineIn(folder, {2027, 3, 1}, std::string("kept\0dropped", 12));
  EXPECT_EQ(Read(folder + "log20270301.txt"), test_support::StoredText("kept\n"));
}

TEST_F(LogTest, MissingOrUnusableFolderLosesTheEntryQuietly) {
  const std::string absent = platform::JoinPath(root, "absent"), blocked = platform::JoinPath(root, "blocked");
  AppendLogLineIn(platform::JoinPath(absent, ""), {2027, 1, 1}, "lost");
  EXPECT_FALSE(fs::exists(absent));
  // A file standing where the folder should be: nothing can be created in it
  // (running as root, permissions alone would not stop the write).
  std::ofstream(blocked) << "file";
  AppendLogLineIn(platform::JoinPath(blocked, ""), {2027, 1, 1}, "lost");
  EXPECT_EQ(Read(blocked), "file");
  // A purge of a folder that does not exist has to return without throwing.
  PurgeOldLogsIn(platform::JoinPath(absent, ""), 30, 1'000'000'000);
}

// With a limit of 30 days the cutoff is 2,000,000,000 - 2,592,000 = 1,997,408,000. A file from
// that very second stays and one a second older goes. The ".txt" ending decides, not a "log"
// prefix: other31.txt is deleted, keep31.log is kept.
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
