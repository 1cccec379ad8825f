/*
 * Integer arithmetic that turns template rectangles into pixels and places a dialog on screen.
 * BaseUnitsFromFont makes the scale, ToPixels passes each coordinate with it through MulDiv, and
 * CenterInWorkArea takes the resulting pixel size and handles each axis separately through
 * CenterSpan.
 */
#include "platform/linux/dialog_units.h"

#include <climits>
#include <cstdint>

namespace platform {

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  std::int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Integer division truncates toward zero, so push half a divisor away
  // from zero first to round to nearest.
  const std::int64_t half = divisor / 2;
  // For 14 units at a character height of 15, the product is 210 and this gives (210 + 4) / 8 =
  // 26.
  const std::int64_t result =
      product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > INT_MAX || result < -INT_MAX) return -1;
  return static_cast<int>(result);
}

BaseUnits BaseUnitsFromFont(int alphabet_width_px, int char_height_px) {
  if (alphabet_width_px <= 0 || char_height_px <= 0) return kFallbackBaseUnits;
  // An alphabet 364 px wide gives 364 / 26 = 14, then (14 + 1) / 2 = 7. Below 26 px this comes to
  // 0, so the return raises it to 1.
  const int width = (alphabet_width_px / 26 + 1) / 2;
  return {width > 0 ? width : 1, char_height_px};
}

PixelRect ToPixels(const DialogRect& rect, BaseUnits units) {
  return {
      MulDiv(rect.x, units.char_width, 4),
      MulDiv(rect.y, units.char_height, 8),
      MulDiv(rect.width, units.char_width, 4),
      MulDiv(rect.height, units.char_height, 8),
  };
}

namespace {

int CenterSpan(int start, int length, int size) {
  if (size >= length) return start;
  return start + (length - size) / 2;
}

}  // namespace

PixelPoint CenterInWorkArea(const PixelRect& work_area, int width, int height) {
  return {CenterSpan(work_area.x, work_area.width, width), CenterSpan(work_area.y, work_area.height, height)};
}

}  // namespace platform
