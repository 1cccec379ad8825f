// The Linux backend's answer to "is this folder the user's own?".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Root writes anywhere, so only ownership tells an installed folder from a
// root-built tree; an ordinary user is refused a root-owned folder either way.
TEST(DataPlaces, OnlyAWritableFolderOfTheUsersOwnCounts) {
  char tmpl[] = "/tmp/quorvel-places-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  const fs::path others = root / "others", file = root / "file";
  fs::create_directory(others);
  std::ofstream(file) << "x";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }

  EXPECT_TRUE(platform::IsOwnWritableDirectory(root.string()));
  EXPECT_FALSE(platform::IsOwnWritableDirectory(geteuid() == 0 ? others.string() : "/"));
  EXPECT_FALSE(platform::IsOwnWritableDirectory(file.string()));
  EXPECT_FALSE(platform::IsOwnWritableDirectory((root / "missing").string()));
  if (geteuid() != 0) {
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(platform::IsOwnWritableDirectory(root.string()));
    fs::permissions(root, fs::perms::owner_all);
  }
  fs::remove_all(root);
}

}  // namespace
