#include "platform/linux/dialog_units.h"

#include <climits>

#include <gtest/gtest.h>

#include "dialog_template.h"

namespace quorvel_error {
namespace {

using platform::BaseUnits;
using platform::BaseUnitsFromFont;
using platform::DialogRect;
using platform::kFallbackBaseUnits;
using platform::MulDiv;
using platform::PixelRect;
using platform::ToPixels;

// The notice's rectangles, as its template gives them.
const platform::DialogTemplate kNotice = NoticeTemplate("4008201688");
const DialogRect kDialogRect{0, 0, kNotice.width, kNotice.height};
DialogRect ControlRect(int id) {
  for (const platform::DialogControl& c : kNotice.controls)
    if (c.id == id) return {c.x, c.y, c.width, c.height};
  return {};  // fails every comparison below
}
const DialogRect kOkButtonRect = ControlRect(IDOK);
const DialogRect kFirstLineRect = ControlRect(kFirstLineId);
const DialogRect kSecondLineRect = ControlRect(kSecondLineId);

TEST(MulDivTest, RoundsToNearestWithHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  const Case cases[] = {
      {3, 1, 2, 2},     // 1.5
      {-3, 1, 2, -2},   // -1.5
      {5, 1, 3, 2},     // 1.67
      {4, 1, 3, 1},     // 1.33
      {-4, 1, 3, -1},   // -1.33
      {0, 7, 4, 0},
      {INT_MAX, 2, 2, INT_MAX},  // the product needs 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

TEST(MulDivTest, ReportsZeroDivisorAndOverflowAsMinusOne) {
  EXPECT_EQ(MulDiv(10, 3, 0), -1);
  EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
  EXPECT_EQ(MulDiv(INT_MIN, 1, 1), -1);
}

TEST(BaseUnitsFromFontTest, AveragesTheAlphabetLikeWindows) {
  struct Case {
    int alphabet_width, height;
    BaseUnits expected;
  };
  const Case cases[] = {
      {364, 15, {7, 15}},  // 364 / 26 = 14 -> 7
      {350, 15, {7, 15}},  // 13 rounds up to 7
      {337, 14, {6, 14}},  // 12 -> 6
      {728, 30, {14, 30}},
      {10, 5, {1, 5}},     // never a zero width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseUnitsFromFont(c.alphabet_width, c.height), c.expected)
        << c.alphabet_width << " x " << c.height;
  }
}

TEST(BaseUnitsFromFontTest, FallsBackWhenTheFontCannotBeMeasured) {
  EXPECT_EQ(BaseUnitsFromFont(0, 15), kFallbackBaseUnits);
  EXPECT_EQ(BaseUnitsFromFont(364, 0), kFallbackBaseUnits);
  EXPECT_EQ(BaseUnitsFromFont(-1, -1), kFallbackBaseUnits);
}

// The template's rectangles at 96 DPI (7 x 15) and at 192 DPI (14 x 30),
// where many values land on exactly .5 pixel.
TEST(ToPixelsTest, ConvertsTheDialogTemplate) {
  struct Case {
    const char* name;
    DialogRect rect;
    BaseUnits units;
    PixelRect expected;
  };
  const Case cases[] = {
      {"dialog", kDialogRect, {7, 15}, {0, 0, 362, 206}},
      {"ok button", kOkButtonRect, {7, 15}, {226, 137, 88, 26}},
      {"first line", kFirstLineRect, {7, 15}, {40, 41, 305, 15}},
      {"second line", kSecondLineRect, {7, 15}, {40, 92, 305, 15}},
      {"dialog", kDialogRect, {14, 30}, {0, 0, 725, 413}},
      {"ok button", kOkButtonRect, {14, 30}, {452, 274, 175, 53}},
      {"first line", kFirstLineRect, {14, 30}, {81, 83, 609, 30}},
      {"second line", kSecondLineRect, {14, 30}, {81, 184, 609, 30}},
  };
  for (const Case& c : cases) {
    const PixelRect got = ToPixels(c.rect, c.units);
    EXPECT_EQ(got, c.expected) << c.name << " at " << c.units.char_width << "x"
                               << c.units.char_height << ": got " << got.x << ","
                               << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(ToPixelsTest, ControlsStayInsideTheDialog) {
  for (const BaseUnits units : {BaseUnits{6, 13}, BaseUnits{7, 15}, BaseUnits{14, 30}}) {
    const PixelRect dialog = ToPixels(kDialogRect, units);
    for (const DialogRect& rect : {kOkButtonRect, kFirstLineRect, kSecondLineRect}) {
      const PixelRect px = ToPixels(rect, units);
      EXPECT_LE(px.x + px.width, dialog.width);
      EXPECT_LE(px.y + px.height, dialog.height);
    }
  }
}

}  // namespace
}  // namespace quorvel_error
