#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/places.h"

namespace {

using platform::JoinPath;

TEST(DataPlaces, BesideAnOwnProgramFolderElseInTheUsersFolders) {
  DataPlaces own = ChooseDataPlaces("/home/ann/quorvel/build", true, "/home/ann/.local/state", "/home/ann/.config");
  EXPECT_TRUE(own.beside_program);
  EXPECT_EQ(own.log_folder, JoinPath(JoinPath("/home/ann/quorvel/build", "log"), ""));
  EXPECT_EQ(own.ini_path, JoinPath("/home/ann/quorvel/build", "qvdesk.ini"));

  DataPlaces installed = ChooseDataPlaces("/opt/quorvel", false, "/home/ann/.local/state", "/home/ann/.config");
  EXPECT_FALSE(installed.beside_program);
  EXPECT_EQ(installed.log_folder, JoinPath(JoinPath(JoinPath("/home/ann/.local/state", "quorvel"), "log"), ""));
  EXPECT_EQ(installed.ini_path, JoinPath(JoinPath("/home/ann/.config", "quorvel"), "qvdesk.ini"));
}

}  // namespace
