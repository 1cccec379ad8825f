#include "platform/linux/dialog_units.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CenterInWorkAreaTest, CentresInsideTheWorkArea) {
  struct Case {
    const char* name;
    PixelRect work_area;
    int width, height;
    PixelPoint expected;
  };
  const Case cases[] = {
      {"whole screen", {0, 0, 1280, 800}, 362, 206, {459, 297}},
      {"odd leftover rounds down", {0, 0, 1281, 801}, 362, 206, {459, 297}},
      {"panel at the top", {0, 27, 1920, 1053}, 362, 206, {779, 450}},
      {"monitor left of the primary", {-1920, 0, 1920, 1080}, 362, 206, {-1141, 437}},
      {"wider than the work area", {100, 50, 300, 800}, 362, 206, {100, 347}},
      {"larger than the work area", {0, 0, 300, 200}, 362, 206, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenterInWorkArea(c.work_area, c.width, c.height), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace platform
